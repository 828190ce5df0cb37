// orxscan host: what the library finds out about the host: its computer name,
// the processor count, the hardware addresses and the IPv4 settings of the
// adapter it prefers. Reads only; changes nothing.
#include <cstdio>
#include <string>

#include "Command.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/SystemInfo.h"

namespace orxscan {
namespace {

using orx::String;
using orx::SystemInfo;
using orx::utf8FromUtf16;

std::string text(const String& s) { return utf8FromUtf16(s.view()); }

// The colon joins the label before padding, so values line up from the 19th character. The longest
// label here, "network adapter", takes 16 with its colon; one of 18 or more would touch its value.
void line(const std::string& label, const std::string& value) {
  std::printf("%-18s%s\n", (label + ":").c_str(), value.c_str());
}

int runHost(std::span<const std::string_view> arguments) {
  const std::span<const std::string_view> args = operandsOf(arguments);
  // One leading "--" has already been dropped, so "host --" runs while "host -- x" is refused.
  if (!args.empty()) return usageError("host", "host: unexpected argument '" + std::string(args.front()) + "'");

  const SystemInfo info(true);
  line("computer name", text(info.getComputerName()));
  line("processors", std::to_string(info.getNumProcessors()));
  if (info.getNumMacAddresses() == 0) line("MAC address", "none found");
  for (int i = 0; i < info.getNumMacAddresses(); ++i) {
    // Each address is printed in both forms that the flag selects, the second in parentheses.
    line("MAC address", text(info.getMacAddressString(static_cast<std::size_t>(i), true)) + " (" +
                            text(info.getMacAddressString(static_cast<std::size_t>(i), false)) + ")");
  }
  const auto& settings = info.getNetTCPIP();
  // The null test must come first. An adapter with an empty connection name counts as none, which
  // is a result and not a failure, so the status stays EXIT_OK unless the output cannot be
  // written.
  if (!settings || settings->getConnectionName().length() == 0) {
    line("network adapter", "none found");
    return finishOutput(EXIT_OK);
  }
  line("network adapter",
       text(settings->getConnectionName()) + " (index " + std::to_string(settings->getAdapterIndex()) + ")");
  line("adapter MAC", text(settings->getMacAddress().asString(true)));
  line("IP address", text(settings->getIPAddressString()));
  line("mask", text(settings->getIPMaskString()));
  line("gateway", text(settings->getGateWayString()));
  line("name server", text(settings->getNameServerString()));
  line("DHCP", settings->isDHCPEnabled() ? "yes" : "no");
  return finishOutput(EXIT_OK);
}

std::string help() {
  return "usage: orxscan host\n"
         "\n"
         "Prints the computer name, the processor count, the hardware addresses and the\n"
         "IPv4 settings (address, mask, gateway, name server, DHCP) of the network adapter\n"
         "that the library prefers: a wired Ethernet device before a wireless one, a\n"
         "wireless one before a virtual one. Changes nothing.\n";
}

}  // namespace

// The extern declaration in Command.h gives this constant external linkage; without that include,
// a const at namespace scope would be private to its source file.
const Command hostCommand{"host", "print the host's name, processors, MAC addresses and network settings", help,
                          runHost};

}  // namespace orxscan
