// A network of the test's own for the host information tests: adapters and
// an address table as the test sets them, and a record of the commands run,
// which it applies to its adapters as ip would, so that a configuration that
// was set can be read back. Installed for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "OrxBase/os/Network.h"

namespace ORXBASE_NAMESPACE {

class FakeNetwork final : public Network {
 public:
  FakeNetwork() : previous_(installNetwork(this)) {}
  ~FakeNetwork() override { installNetwork(previous_); }
  FakeNetwork(const FakeNetwork&) = delete;
  FakeNetwork& operator=(const FakeNetwork&) = delete;

  bool getAdapters(std::vector<NetworkAdapter>& out) override {
    out = adapters;
    return adaptersReadable;
  }
  bool getAddressTable(std::vector<IPAddressRow>& out) override {
    out = table;
    return tableReadable;
  }
  bool runCommand(const std::vector<std::string>& argv, int timeoutMilliseconds) override {
    commands.push_back(argv);
    timeouts.push_back(timeoutMilliseconds);
    if (!applyCommands || argv.size() < 6 || argv[0] != "ip") return startable;
    NetworkAdapter* adapter = find(argv[argv.size() - 1]);
    if (argv[1] == "address" && argv[2] == "add" && adapter != nullptr) {
      const std::string& address = argv[3];
      const std::size_t slash = address.find('/');
      const int prefix = std::stoi(address.substr(slash + 1));
      adapter->ipAddress = address.substr(0, slash);
      const std::uint32_t hostMask = prefix == 0 ? 0 : ~((1u << (32 - prefix)) - 1);
      adapter->ipMask = std::to_string(hostMask >> 24) + "." + std::to_string((hostMask >> 16) & 0xFF) + "." +
                        std::to_string((hostMask >> 8) & 0xFF) + "." + std::to_string(hostMask & 0xFF);
      adapter->dhcp = false;
    }
    if (argv[1] == "route" && argv.size() >= 8) {
      NetworkAdapter* target = find(argv[7]);
      if (target != nullptr) target->gateway = argv[5];
    }
    return startable;
  }

  NetworkAdapter* find(const std::string& name) {
    for (NetworkAdapter& adapter : adapters) {
      if (adapter.name == name) return &adapter;
    }
    return nullptr;
  }

  std::vector<NetworkAdapter> adapters;
  std::vector<IPAddressRow> table;
  bool adaptersReadable = true;
  bool tableReadable = true;
  bool startable = true;
  bool applyCommands = true;
  std::vector<std::vector<std::string>> commands;
  std::vector<int> timeouts;

 private:
  Network* previous_;
};

}  // namespace ORXBASE_NAMESPACE
