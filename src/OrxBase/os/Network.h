// The network as the host information needs it: the adapters with their
// hardware and IPv4 settings, the table of IPv4 addresses, and running the
// system's configuration tools. One process-wide implementation serves the
// library; tests install a fake of their own, so that no test reads or
// changes the host's network.
//
// Addresses are 32-bit values in the form inet_addr gives them: the four
// octets in address order in memory (the first octet in the lowest byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// One network adapter (a network interface other than loopback).
struct NetworkAdapter {
  // What kind of device it is, in the order of preference.
  enum class Kind { WiredEthernet, Wireless, Virtual, Other };

  std::string name;         // the interface name (eth0)
  std::string description;  // contains "Ethernet" exactly for wired Ethernet devices
  Kind kind = Kind::Other;
  int index = -1;                             // the interface index
  int hardwareType = 0;                       // the link type (1 for Ethernet, ARPHRD_*)
  std::vector<std::uint8_t> hardwareAddress;  // empty when it has none
  // The first IPv4 address and its mask, the default gateway through this
  // adapter and the resolver's first name server as dotted quads; empty when
  // there is none.
  std::string ipAddress;
  std::string ipMask;
  std::string gateway;
  std::string nameServer;
  bool dhcp = false;  // the address is not permanent (it was leased)
};

// One row of the IPv4 address table.
struct IPAddressRow {
  std::uint32_t address = 0;
  int index = -1;
  std::uint32_t mask = 0;
};

class ORXBASE_API Network {
 public:
  Network() = default;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;
  virtual ~Network();

  // The adapters, most preferred first: wired Ethernet devices, then
  // wireless, then virtual ones (bridges, veth, dummy, tunnels ...), then
  // the rest, each kind in ascending interface index. false when the system
  // cannot tell.
  virtual bool getAdapters(std::vector<NetworkAdapter>& adapters) = 0;
  // Every IPv4 address of the host, loopback included, sorted by ascending
  // address (as a number, first octet most significant). false when the
  // system cannot tell.
  virtual bool getAddressTable(std::vector<IPAddressRow>& rows) = 0;
  // Runs a system tool with an argument vector (argv[0] looked up in PATH,
  // no shell) and waits for its end for up to the limit; a tool still running
  // then is left running. false when it cannot be started; its exit status is
  // not examined.
  virtual bool runCommand(const std::vector<std::string>& argv, int timeoutMilliseconds) = 0;
};

// The implementation from the kernel's interfaces: netlink for the links and
// addresses (the hardware type and address, the interface kind, whether an
// address is permanent), sysfs for telling wireless devices, the routing
// table (/proc/net/route) for the default gateway, the resolver
// configuration for the name server. A line of the routing table that does
// not read as one (a field that is no hexadecimal number) names no gateway.
class ORXBASE_API KernelNetwork final : public Network {
 public:
  explicit KernelNetwork(std::string resolverConfiguration = "/etc/resolv.conf",
                         std::string routingTable = "/proc/net/route");
  bool getAdapters(std::vector<NetworkAdapter>& adapters) override;
  bool getAddressTable(std::vector<IPAddressRow>& rows) override;
  bool runCommand(const std::vector<std::string>& argv, int timeoutMilliseconds) override;

 private:
  std::string resolverConfiguration_;
  std::string routingTable_;
};

// The process-wide implementation (a KernelNetwork unless one is installed).
ORXBASE_API Network& network();
// Makes `replacement` the process-wide implementation (null: the default)
// and returns the one it replaces, null for the default. The caller keeps
// ownership; not synchronised with concurrent users of network().
ORXBASE_API Network* installNetwork(Network* replacement) noexcept;

// inet_addr: the address of a dotted text (also its short and numeric
// forms); all ones (INADDR_NONE) for a malformed text, as for
// 255.255.255.255.
ORXBASE_API std::uint32_t addressFromText(const std::string& text) noexcept;
// The dotted-quad text of an address.
ORXBASE_API std::string textFromAddress(std::uint32_t address);

}  // namespace ORXBASE_NAMESPACE
