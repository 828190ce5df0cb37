// The kernel's side of the host network information, in a network namespace
// that the test makes for itself (root, unshare): two veth ends with
// addresses and a default route, read back through the netlink seam and then
// changed by NetTCPIP::set with the real ip tool. The host's own network is
// neither read nor changed: everything runs in a forked child inside the new
// namespace. Without the rights or kernel support for it the test says so
// and skips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "OrxBase/os/ChildProcess.h"
#include "OrxBase/os/Network.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/SystemInfo.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr int kSkipped = 77;

// Runs a tool of the system in the child's namespace; false unless it ran
// and exited with 0.
bool run(const std::vector<std::string>& argv) {
  const auto child = ChildProcess::spawn(argv[0], argv, true);
  if (!child || !child->waitForEnd(30000)) return false;
  int status = -1;
  return child->queryState(status) == ChildProcess::State::Exited && status == 0;
}

struct Outcome {
  bool skipped = false;
  std::string report;  // the failures, or why it skipped
};

// Forks, moves the child into a new network namespace and runs body there;
// body returns its failures as text (empty: none).
Outcome inOwnNetworkNamespace(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return {true, "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    std::string report;
    int code = 0;
    if (::unshare(CLONE_NEWNET) != 0) {
      report = "cannot create a network namespace (needs root or CAP_SYS_ADMIN)";
      code = kSkipped;
    } else if (!run({"ip", "link", "set", "lo", "up"}) ||
               !run({"ip", "link", "add", "orx0", "type", "veth", "peer", "name", "orx0p"})) {
      report = "cannot create a veth pair in the namespace (no ip tool or no veth support)";
      code = kSkipped;
    } else {
      report = body();
      code = report.empty() ? 0 : 1;
    }
    if (::write(channel[1], report.data(), report.size()) < 0) code = 1;
    ::_exit(code);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof(buffer))) > 0;) report.append(buffer, buffer + got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) return {true, report};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child status " + std::to_string(status) + ")";
  return {false, report};
}

// Collects failures as text in the child.
class Checks {
 public:
  template <class A, class B>
  void equal(const A& actual, const B& expected, const std::string& what) {
    if (actual == expected) return;
    std::ostringstream line;
    line << what << ": got " << actual << ", expected " << expected << "\n";
    report_ += line.str();
  }
  void that(bool condition, const std::string& what) {
    if (!condition) report_ += what + "\n";
  }
  const std::string& report() const { return report_; }

 private:
  std::string report_;
};

std::string text(const String& s) { return utf8FromUtf16(s.view()); }

TEST(NetworkNamespace, KernelAdaptersAndSetWithTheIpTool) {
  const std::string scratch = ::testing::TempDir() + "orx-netns-" + std::to_string(::getpid());
  std::filesystem::create_directories(scratch);
  const std::string resolver = scratch + "/resolv.conf";
  std::ofstream(resolver) << "# test resolver\nnameserver fe80::1\nnameserver 10.53.0.1\n";
  // A stand-in for the resolver's tool that records its arguments, one a line.
  const std::string tool = scratch + "/resolvectl";
  std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);

  const Outcome outcome = inOwnNetworkNamespace([&]() -> std::string {
    Checks check;
    KernelNetwork kernel(resolver);
    std::vector<NetworkAdapter> adapters;
    check.that(kernel.getAdapters(adapters), "adapters readable");
    check.equal(adapters.size(), 2u, "adapters (loopback is none)");
    if (adapters.size() != 2) return check.report();
    // Both ends are virtual, so the lower interface index comes first and is
    // the one that get prefers: it gets the address and the route.
    const std::string main = adapters[0].name;
    const std::string other = adapters[1].name;
    check.that(adapters[0].index < adapters[1].index, "ascending interface index");
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"ip", "link", "set", main, "address", "02:11:22:33:44:55"},
             {"ip", "link", "set", "orx0", "up"},
             {"ip", "link", "set", "orx0p", "up"},
             {"ip", "address", "add", "10.9.8.7/24", "dev", main},
             {"ip", "route", "add", "default", "via", "10.9.8.1", "dev", main},
             {"ip", "address", "add", "10.20.0.5/16", "dev", other, "valid_lft", "600", "preferred_lft", "600"}}) {
      if (!run(argv)) return "setting up failed at: " + argv[1] + " " + argv[2] + " " + argv[3];
    }
    check.that(kernel.getAdapters(adapters) && adapters.size() == 2, "adapters readable again");
    if (adapters.size() != 2) return check.report();
    const NetworkAdapter& first = adapters[0];
    check.equal(first.name, main, "first adapter");
    check.that(first.kind == NetworkAdapter::Kind::Virtual, "a veth end is virtual");
    check.equal(first.description.find("Ethernet"), std::string::npos, "a virtual device is no Ethernet adapter");
    check.equal(first.hardwareType, 1, "link type");
    check.that(first.hardwareAddress == std::vector<std::uint8_t>{2, 0x11, 0x22, 0x33, 0x44, 0x55}, "MAC");
    check.equal(first.ipAddress, "10.9.8.7", "address");
    check.equal(first.ipMask, "255.255.255.0", "mask");
    check.equal(first.gateway, "10.9.8.1", "gateway");
    check.equal(first.nameServer, "10.53.0.1", "name server");
    check.that(!first.dhcp, "a permanent address is no lease");
    check.that(adapters[1].dhcp, "an address with a lifetime is a lease");
    check.equal(adapters[1].gateway, "", "no gateway through the other end");

    std::vector<IPAddressRow> rows;
    check.that(kernel.getAddressTable(rows), "address table readable");
    std::vector<std::string> addresses;
    addresses.reserve(rows.size());
    for (const IPAddressRow& row : rows) addresses.push_back(textFromAddress(row.address));
    check.that(addresses == std::vector<std::string>{"10.9.8.7", "10.20.0.5", "127.0.0.1"},
               "address table in ascending order");

    installNetwork(&kernel);
    const auto settings = makeNode<SystemInfo::NetTCPIP>(false);
    check.that(settings->get(), "get");
    check.equal(text(settings->getConnectionName()), main, "connection (the lowest index of a kind)");
    check.equal(text(settings->getIPAddressString()), "10.9.8.7", "get address");
    check.equal(text(settings->getGateWayString()), "10.9.8.1", "get gateway");
    check.equal(text(settings->getNameServerString()), "10.53.0.1", "get name server");
    check.equal(settings->getAdapterIndex(), first.index, "get adapter index");

    const char* path = std::getenv("PATH");
    ::setenv("PATH", (scratch + ":" + std::string(path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin")).c_str(),
             1);
    check.that(settings->setIPAddressFromString(u"10.9.8.20"), "address given");
    check.that(settings->setIPMaskFromString(u"255.255.0.0"), "mask given");
    check.that(settings->set(), "set");
    const auto after = makeNode<SystemInfo::NetTCPIP>(false);
    check.that(after->get(), "get after set");
    check.equal(text(after->getIPAddressString()), "10.9.8.20", "address after set");
    check.equal(text(after->getIPMaskString()), "255.255.0.0", "mask after set");
    check.equal(text(after->getGateWayString()), "10.9.8.1", "gateway after set");
    std::ifstream recorded(tool + ".args");
    const std::string arguments((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
    check.equal(arguments, "dns\n" + main + "\n10.53.0.1\n", "resolver tool arguments");
    installNetwork(nullptr);
    return check.report();
  });
  std::filesystem::remove_all(scratch);
  if (outcome.skipped) GTEST_SKIP() << outcome.report;
  EXPECT_EQ(outcome.report, "");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
