// The network on Linux: rtnetlink dumps of the links and IPv4 addresses, the
// routing table in /proc/net/route, the resolver configuration, and the
// configuration tools run as child processes.
#include "OrxBase/os/Network.h"

#include <arpa/inet.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/route.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "OrxBase/os/ChildProcess.h"
#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/FileSystem.h"

namespace ORXBASE_NAMESPACE {

namespace {

// Sends one dump request on a fresh rtnetlink socket and hands every answer
// message to the visitor; false when the kernel cannot be asked.
bool netlinkDump(std::uint16_t type, std::uint8_t family, const std::function<void(const nlmsghdr&)>& visit) {
  const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!socket.valid()) return false;
  const int sock = socket.get();
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.rtgen_family = family;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(sock, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof(kernel)) < 0) {
    return false;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::recv(sock, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    auto length = static_cast<unsigned>(got);
    for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
      if (message->nlmsg_type == NLMSG_DONE) return true;
      if (message->nlmsg_type == NLMSG_ERROR) return false;
      visit(*message);
    }
  }
}

std::string attributeText(const rtattr* attribute) {
  const auto* text = static_cast<const char*>(RTA_DATA(attribute));
  const std::size_t size = RTA_PAYLOAD(attribute);
  return std::string(text, strnlen(text, size));
}

std::string dotted(std::uint32_t address) {
  std::array<char, INET_ADDRSTRLEN> text{};
  in_addr value{};
  value.s_addr = address;
  return ::inet_ntop(AF_INET, &value, text.data(), text.size()) != nullptr ? std::string(text.data()) : std::string();
}

std::uint32_t maskOfPrefix(unsigned prefix) {
  const std::uint32_t hostOrder = prefix == 0 ? 0 : (prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1));
  return htonl(hostOrder);
}

struct Address {
  int index;
  std::uint32_t address;
  std::uint32_t mask;
  bool permanent;
  bool secondary;
};

bool readAddresses(std::vector<Address>& addresses) {
  return netlinkDump(RTM_GETADDR, AF_INET, [&](const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWADDR) return;
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
    if (info->ifa_family != AF_INET) return;
    std::uint32_t flags = info->ifa_flags;
    std::uint32_t local = 0;
    std::uint32_t address = 0;
    bool hasLocal = false;
    bool hasAddress = false;
    int length = static_cast<int>(IFA_PAYLOAD(&message));
    for (const rtattr* attribute = IFA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
      if (attribute->rta_type == IFA_LOCAL && RTA_PAYLOAD(attribute) >= 4) {
        std::memcpy(&local, RTA_DATA(attribute), 4);
        hasLocal = true;
      } else if (attribute->rta_type == IFA_ADDRESS && RTA_PAYLOAD(attribute) >= 4) {
        std::memcpy(&address, RTA_DATA(attribute), 4);
        hasAddress = true;
      } else if (attribute->rta_type == IFA_FLAGS && RTA_PAYLOAD(attribute) >= 4) {
        std::memcpy(&flags, RTA_DATA(attribute), 4);
      }
    }
    if (!hasLocal && !hasAddress) return;
    addresses.push_back({static_cast<int>(info->ifa_index), hasLocal ? local : address,
                         maskOfPrefix(info->ifa_prefixlen), (flags & IFA_F_PERMANENT) != 0,
                         (flags & IFA_F_SECONDARY) != 0});
  });
}

// The default gateway of each interface: the default route of the lowest
// metric through it.
std::map<std::string, std::string> readGateways(const std::string& table) {
  std::map<std::string, std::pair<unsigned long, std::string>> best;
  std::ifstream routes(table);
  std::string line;
  std::getline(routes, line);  // the column names
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name;
    std::string destination;
    std::string gateway;
    std::string mask;
    unsigned long flags = 0;
    unsigned long refCount = 0;
    unsigned long use = 0;
    unsigned long metric = 0;
    fields >> name >> destination >> gateway >> std::hex >> flags >> std::dec >> refCount >> use >> metric >> mask;
    if (!fields || destination != "00000000" || mask != "00000000" || (flags & RTF_GATEWAY) == 0) continue;
    // The table writes each address as the hexadecimal number of its stored
    // 32 bits, which is the inet_addr value.
    std::uint32_t value = 0;
    const char* const end = gateway.data() + gateway.size();
    const auto [stop, error] = std::from_chars(gateway.data(), end, value, 16);
    if (error != std::errc() || stop != end) continue;
    const auto found = best.find(name);
    if (found == best.end() || metric < found->second.first) best[name] = {metric, dotted(value)};
  }
  std::map<std::string, std::string> gateways;
  for (const auto& [name, choice] : best) gateways[name] = choice.second;
  return gateways;
}

std::string readNameServer(const std::string& configuration) {
  std::ifstream file(configuration);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string keyword;
    std::string server;
    fields >> keyword >> server;
    in_addr value{};
    if (keyword == "nameserver" && ::inet_pton(AF_INET, server.c_str(), &value) == 1) return server;
  }
  return {};
}

std::string describe(NetworkAdapter::Kind kind, const std::string& name, const std::string& linkKind) {
  switch (kind) {
    case NetworkAdapter::Kind::WiredEthernet:
      return "Ethernet adapter " + name;
    case NetworkAdapter::Kind::Wireless:
      return "Wireless adapter " + name;
    case NetworkAdapter::Kind::Virtual:
      return "Virtual adapter " + name + " (" + linkKind + ")";
    case NetworkAdapter::Kind::Other:
      break;
  }
  return "Network adapter " + name;
}

std::atomic<Network*> installed{nullptr};

}  // namespace

Network::~Network() = default;

KernelNetwork::KernelNetwork(std::string resolverConfiguration, std::string routingTable)
    : resolverConfiguration_(std::move(resolverConfiguration)), routingTable_(std::move(routingTable)) {}

bool KernelNetwork::getAdapters(std::vector<NetworkAdapter>& adapters) {
  adapters.clear();
  std::vector<NetworkAdapter> found;
  const bool linksRead = netlinkDump(RTM_GETLINK, AF_PACKET, [&](const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWLINK) return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
    if ((info->ifi_flags & IFF_LOOPBACK) != 0) return;
    NetworkAdapter adapter;
    adapter.index = info->ifi_index;
    adapter.hardwareType = info->ifi_type;
    std::string linkKind;
    int length = static_cast<int>(IFLA_PAYLOAD(&message));
    for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
      if (attribute->rta_type == IFLA_IFNAME) {
        adapter.name = attributeText(attribute);
      } else if (attribute->rta_type == IFLA_ADDRESS) {
        const auto* bytes = static_cast<const std::uint8_t*>(RTA_DATA(attribute));
        adapter.hardwareAddress.assign(bytes, bytes + RTA_PAYLOAD(attribute));
      } else if (attribute->rta_type == IFLA_LINKINFO) {
        int nestedLength = static_cast<int>(RTA_PAYLOAD(attribute));
        for (const auto* nested = static_cast<const rtattr*>(RTA_DATA(attribute)); RTA_OK(nested, nestedLength);
             nested = RTA_NEXT(nested, nestedLength)) {
          if (nested->rta_type == IFLA_INFO_KIND) linkKind = attributeText(nested);
        }
      }
    }
    if (!linkKind.empty()) {
      adapter.kind = NetworkAdapter::Kind::Virtual;
    } else if (adapter.hardwareType == ARPHRD_ETHER) {
      const std::string device = "/sys/class/net/" + adapter.name;
      adapter.kind = pathExists(device + "/wireless") || pathExists(device + "/phy80211")
                         ? NetworkAdapter::Kind::Wireless
                         : NetworkAdapter::Kind::WiredEthernet;
    }
    adapter.description = describe(adapter.kind, adapter.name, linkKind);
    found.push_back(std::move(adapter));
  });
  if (!linksRead) return false;

  std::vector<Address> addresses;
  readAddresses(addresses);
  const std::map<std::string, std::string> gateways = readGateways(routingTable_);
  const std::string nameServer = readNameServer(resolverConfiguration_);
  for (NetworkAdapter& adapter : found) {
    for (const Address& address : addresses) {
      if (address.index != adapter.index || address.secondary) continue;
      adapter.ipAddress = dotted(address.address);
      adapter.ipMask = dotted(address.mask);
      adapter.dhcp = !address.permanent;
      break;
    }
    const auto gateway = gateways.find(adapter.name);
    if (gateway != gateways.end()) adapter.gateway = gateway->second;
    adapter.nameServer = nameServer;
  }
  std::stable_sort(found.begin(), found.end(), [](const NetworkAdapter& a, const NetworkAdapter& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
  });
  adapters = std::move(found);
  return true;
}

bool KernelNetwork::getAddressTable(std::vector<IPAddressRow>& rows) {
  rows.clear();
  std::vector<Address> addresses;
  if (!readAddresses(addresses)) return false;
  for (const Address& address : addresses) rows.push_back({address.address, address.index, address.mask});
  std::stable_sort(rows.begin(), rows.end(),
                   [](const IPAddressRow& a, const IPAddressRow& b) { return ntohl(a.address) < ntohl(b.address); });
  return true;
}

bool KernelNetwork::runCommand(const std::vector<std::string>& argv, int timeoutMilliseconds) {
  if (argv.empty()) return false;
  const std::shared_ptr<ChildProcess> child = ChildProcess::spawn(argv[0], argv, true);
  if (!child) return false;
  child->waitForEnd(timeoutMilliseconds);
  return true;
}

Network& network() {
  Network* replacement = installed.load(std::memory_order_acquire);
  if (replacement != nullptr) return *replacement;
  static KernelNetwork kernel;
  return kernel;
}

Network* installNetwork(Network* replacement) noexcept { return installed.exchange(replacement); }

std::uint32_t addressFromText(const std::string& text) noexcept { return ::inet_addr(text.c_str()); }

std::string textFromAddress(std::uint32_t address) { return dotted(address); }

}  // namespace ORXBASE_NAMESPACE
