/*
 * Checks how network settings are chosen, read, changed and copied, and how hardware addresses are
 * parsed, printed and listed. Most tests fill the adapters and address table of a fake network,
 * call get or set on a settings node, and compare its getters or the recorded commands with
 * literal values. The fake belongs to the fixture and keeps each change until the test makes
 * another, so the order of steps within a test matters. The macAddressFiller hook is shared beyond
 * the fixture and is reset after each test. The routing table test uses the kernel reader, and the
 * processor test changes an environment variable and restores it.
 */
#include "OrxBase/platform/SystemInfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <string>
#include <vector>

#include "OrxBase/os/HostInfo.h"
#include "OrxBase/os/Network.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/FakeNetwork_test.h"
#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using Kind = NetworkAdapter::Kind;
using Bytes = std::vector<std::uint8_t>;

// In decimal the bytes are 0, 26, 43, 60, 77 and 94, so both text forms used in the tests below
// name this one address.
const MACAddress kSample(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E);

std::uint32_t addr(const char* text) { return addressFromText(text); }

// An empty ip also leaves the mask and the name server empty, so that one argument makes a card
// without any IPv4 configuration. The gateway and the lease flag stay independent of it.
NetworkAdapter adapter(const std::string& name, Kind kind, int index, Bytes mac, const std::string& ip,
                       const std::string& gateway = "", bool dhcp = false) {
  NetworkAdapter a;
  a.name = name;
  a.kind = kind;
  a.description = (kind == Kind::WiredEthernet ? "Ethernet adapter " : "Other adapter ") + name;
  a.index = index;
  // The wireless and virtual kinds get link type 1 as well. Only Other differs, which lets the MAC
  // discovery test rule out a tunnel by its type although it has a hardware address.
  a.hardwareType = kind == Kind::Other ? 772 : 1;
  a.hardwareAddress = std::move(mac);
  a.ipAddress = ip;
  a.ipMask = ip.empty() ? "" : "255.255.255.0";
  a.gateway = gateway;
  a.nameServer = ip.empty() ? "" : "10.0.0.53";
  a.dhcp = dhcp;
  return a;
}

// Only the last byte varies. Callers pass the adapter's index as that byte, so a MAC in a result
// tells which adapter it came from.
Bytes mac(std::uint8_t last) { return {0x02, 0x00, 0x00, 0x00, 0x00, last}; }

// --- MACAddress ---------------------------------------------------------------

TEST(MACAddress, TextForms) {
  EXPECT_EQ(textOf(kSample.asString(true)), u"001A2B3C4D5E");
  // The colon form prints unpadded decimal numbers, not hexadecimal ones: 0x1A appears as 26.
  EXPECT_EQ(textOf(kSample.asString(false)), u"0:26:43:60:77:94");
  EXPECT_EQ(textOf(MACAddress().asString(true)), u"000000000000");
  EXPECT_EQ(textOf(MACAddress(255, 1, 2, 3, 4, 160).asString(false)), u"255:1:2:3:4:160");
  EXPECT_EQ(kSample.size(), 6u);
  EXPECT_TRUE(kSample.isValid());
  EXPECT_FALSE(MACAddress().isValid());
  EXPECT_EQ(kSample[1], 0x1A);
}

// Each case starts from 9:9:9:9:9:9. A refused text therefore shows as that address unchanged,
// while a short list such as 1:2:3 shows as zeros in the missing bytes.
TEST(MACAddress, SetFromString) {
  const MACAddress start(9, 9, 9, 9, 9, 9);
  // With a colon in the text the fields are decimal and keep their low eight bits: 256 gives 0,
  // 257 gives 1 and 511 gives 255. Without one, twelve characters are read as hexadecimal pairs
  // and further ones are ignored. A character that is no hexadecimal digit does not make the text
  // fail: 0G gives 0, 1Z gives 1 and G0 gives 0.
  const struct {
    const char16_t* text;
    MACAddress expected;
  } cases[] = {
      {u"0:26:43:60:77:94", kSample},
      {u"001A2B3C4D5E", kSample},
      {u"001a2b3c4d5eFF", kSample},
      {u"001A2B3C4D", start},  // ten characters, no colon
      {u"", start},
      {u"1:2:3", MACAddress(1, 2, 3, 0, 0, 0)},
      {u"256:257:511:2:3:4", MACAddress(0, 1, 255, 2, 3, 4)},
      {u"1-2:3", MACAddress(1, 2, 3, 0, 0, 0)},  // any character separates
      {u"0G1Z2 3x4-5_", MACAddress(0, 1, 2, 3, 4, 5)},
      {u"G01A2B3C4D5E", MACAddress(0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E)},
  };
  for (const auto& c : cases) {
    MACAddress parsed = start;
    parsed.setFromString(c.text);
    EXPECT_EQ(parsed, c.expected) << utf8FromUtf16(c.text) << " gave " << utf8FromUtf16(parsed.asString(false).view());
  }
  MACAddress parsed = start;
  // A null string, like an empty one, leaves the address as it was.
  parsed.setFromString(String::NIL);
  EXPECT_EQ(parsed, start);
}

// --- NetTCPIP -----------------------------------------------------------------

class HostNetwork : public ::testing::Test {
 protected:
  // The hook outlives the fixture object. A filler left in place would replace the built-in MAC
  // discovery in the tests that run afterwards.
  void TearDown() override { macAddressFiller = nullptr; }
  // Reads in a separate step so that a failed get is reported here. Each call makes a new node, so
  // nothing from an earlier read can carry over into the result.
  SmartPtr<SystemInfo::NetTCPIP> read() {
    SmartPtr<SystemInfo::NetTCPIP> settings = makeNode<SystemInfo::NetTCPIP>(false);
    EXPECT_TRUE(settings->get());
    return settings;
  }
  // The settings nodes are not handed this object, yet get and set work on its fields. A test can
  // therefore change a field and call get again on the same node to see the effect.
  FakeNetwork fake_;
};

TEST_F(HostNetwork, GetPrefersWiredEthernetThenWirelessThenVirtual) {
  const NetworkAdapter wired = adapter("eth0", Kind::WiredEthernet, 2, mac(2), "192.168.1.10", "192.168.1.1");
  const NetworkAdapter wired2 = adapter("eth1", Kind::WiredEthernet, 6, mac(6), "192.168.2.10");
  const NetworkAdapter wiredNoIp = adapter("eth2", Kind::WiredEthernet, 7, mac(7), "");
  const NetworkAdapter wireless = adapter("wlan0", Kind::Wireless, 3, mac(3), "10.1.0.5", "10.1.0.1", true);
  const NetworkAdapter bridge = adapter("docker0", Kind::Virtual, 4, mac(4), "172.17.0.1");
  const NetworkAdapter noMac = adapter("tun0", Kind::Other, 5, {}, "10.8.0.2");
  // The kind decides first, then the interface index. A card must also have both an IP address and
  // a hardware address: eth2 lacks the first and tun0 the second, so the choice passes on to
  // another card.
  const struct {
    const char* what;
    std::vector<NetworkAdapter> list;
    const char* chosen;
  } cases[] = {
      {"wired over wireless and virtual", {wired, wireless, bridge}, "eth0"},
      {"wireless over virtual", {wireless, bridge}, "wlan0"},
      {"the lowest index of a kind", {wired, wired2, bridge}, "eth0"},
      {"a wired device without address does not stop the others", {wiredNoIp, wireless, bridge}, "wlan0"},
      {"no hardware address, no choice", {bridge, noMac}, "docker0"},
  };
  for (const auto& c : cases) {
    fake_.adapters = c.list;
    const auto settings = read();
    EXPECT_EQ(utf8FromUtf16(settings->getServiceName().view()), c.chosen) << c.what;
    EXPECT_EQ(utf8FromUtf16(settings->getConnectionName().view()), c.chosen) << c.what;
  }
  // The two cards differ in every value checked here except the mask and the name server. A lease
  // flag taken from wlan0 instead of eth0, for example, would turn isDHCPEnabled true.
  fake_.adapters = {wired, wireless};
  const auto settings = read();
  EXPECT_EQ(settings->inqIPAddress(), addr("192.168.1.10"));
  EXPECT_EQ(textOf(settings->getIPAddressString()), u"192.168.1.10");
  EXPECT_EQ(textOf(settings->getIPMaskString()), u"255.255.255.0");
  EXPECT_EQ(textOf(settings->getGateWayString()), u"192.168.1.1");
  EXPECT_EQ(textOf(settings->getNameServerString()), u"10.0.0.53");
  EXPECT_FALSE(settings->isDHCPEnabled());
  EXPECT_EQ(settings->getAdapterIndex(), 2);
  EXPECT_EQ(settings->getMacAddress(), MACAddress(2, 0, 0, 0, 0, 2));
  fake_.adapters = {wireless};
  EXPECT_TRUE(read()->isDHCPEnabled());
}

// Neither card has an IP or hardware address, so none can be preferred and the result is put
// together from two sources. The address, mask and adapter index come from a row of the address
// table, here the one for index 9. The names, gateway, name server and lease flag come from the
// card with the lowest index, here 2.
TEST_F(HostNetwork, GetFallsBackToTheAddressTable) {
  NetworkAdapter first = adapter("enp1s0", Kind::WiredEthernet, 2, {}, "");
  first.gateway = "10.9.0.1,10.9.0.254";
  first.nameServer = "10.0.0.2,10.0.0.3";
  first.dhcp = true;
  // Index 9 stands before index 2 in this list, so the order of the service names checked below
  // must come from the indices and not from the list.
  fake_.adapters = {adapter("enp9s0", Kind::WiredEthernet, 9, {}, ""), first};
  fake_.table = {{addr("10.9.0.7"), 2, addr("255.255.0.0")},
                 {addr("127.0.0.1"), 1, addr("255.0.0.0")},
                 {addr("192.168.5.5"), 9, addr("255.255.255.0")}};
  // The two vectors run in parallel: the MAC at a position belongs to the adapter index at the
  // same position. The settings take the MAC paired with the index of the chosen row, which is 9.
  macAddressFiller = [](std::vector<MACAddress>& macs, std::vector<int>& indices) {
    macs = {MACAddress(1, 1, 1, 1, 1, 1), MACAddress(9, 9, 9, 9, 9, 9)};
    indices = {2, 9};
  };
  const auto settings = read();
  // The last row that is not loopback.
  EXPECT_EQ(settings->inqIPAddress(), addr("192.168.5.5"));
  EXPECT_EQ(settings->inqIPMask(), addr("255.255.255.0"));
  EXPECT_EQ(settings->getAdapterIndex(), 9);
  EXPECT_EQ(settings->getMacAddress(), MACAddress(9, 9, 9, 9, 9, 9));
  // The service of the lowest-numbered card and its own values, the first of
  // each list.
  EXPECT_EQ(textOf(settings->getServiceName()), u"enp1s0");
  ASSERT_EQ(settings->getServiceNames().size(), 2u);
  EXPECT_EQ(textOf(settings->getServiceNames()[1]), u"enp9s0");
  EXPECT_EQ(textOf(settings->getConnectionName()), u"enp1s0");
  EXPECT_EQ(settings->inqGateWay(), addr("10.9.0.1"));
  EXPECT_EQ(settings->inqNameServer(), addr("10.0.0.2"));
  EXPECT_TRUE(settings->isDHCPEnabled());
  // Only the loopback row: it is taken as the first row.
  fake_.table = {{addr("127.0.0.1"), 1, addr("255.0.0.0")}};
  EXPECT_EQ(read()->inqIPAddress(), addr("127.0.0.1"));
}

// One node is read again after each change to the fake, so every step has to undo the previous
// cause of failure before it sets up the next one.
TEST_F(HostNetwork, GetFailures) {
  auto settings = makeNode<SystemInfo::NetTCPIP>(false);
  fake_.adaptersReadable = false;
  EXPECT_FALSE(settings->get());
  fake_.adaptersReadable = true;
  fake_.adapters = {adapter("eth0", Kind::WiredEthernet, 2, {}, "")};
  EXPECT_FALSE(settings->get());  // no adapter qualifies, empty address table
  fake_.table = {{addr("10.0.0.9"), 2, addr("255.0.0.0")}};
  fake_.tableReadable = false;
  EXPECT_FALSE(settings->get());
  fake_.tableReadable = true;
  fake_.adapters.clear();
  // The table is readable and has a row for index 2, so the missing adapter is the only cause of
  // failure. The check after it shows that the index from that row stays in the object even though
  // the read as a whole fails.
  EXPECT_FALSE(makeNode<SystemInfo::NetTCPIP>(false)->get());  // no service name
  // The constructor that reads ignores the result.
  EXPECT_EQ(makeNode<SystemInfo::NetTCPIP>(true)->getAdapterIndex(), 2);
}

TEST_F(HostNetwork, AddressTexts) {
  auto settings = makeNode<SystemInfo::NetTCPIP>(false);
  EXPECT_TRUE(settings->setIPAddressFromString(u"10.0.0.1"));
  EXPECT_EQ(settings->inqIPAddress(), addr("10.0.0.1"));
  EXPECT_FALSE(settings->setIPAddressFromString(u""));
  EXPECT_EQ(settings->inqIPAddress(), addr("10.0.0.1"));
  EXPECT_FALSE(settings->setIPAddressFromString(u"255.255.255.255"));
  EXPECT_EQ(settings->inqIPAddress(), 0xFFFFFFFFu);
  EXPECT_FALSE(settings->setGateWayFromString(u"not an address"));
  EXPECT_EQ(settings->inqGateWay(), 0xFFFFFFFFu);
}

TEST_F(HostNetwork, NetCompatibilityAndTheAddressTable) {
  const auto make = [](const char16_t* ip, const char16_t* mask) {
    auto settings = makeNode<SystemInfo::NetTCPIP>(false);
    EXPECT_TRUE(settings->setIPAddressFromString(ip));
    EXPECT_TRUE(settings->setIPMaskFromString(mask));
    return settings;
  };
  const auto a = make(u"192.168.1.10", u"255.255.255.0");
  EXPECT_TRUE(a->isNetCompatibleTo(*make(u"192.168.1.200", u"255.255.255.0")));
  EXPECT_FALSE(a->isNetCompatibleTo(*make(u"192.168.1.200", u"255.255.0.0")));
  EXPECT_FALSE(a->isNetCompatibleTo(*make(u"192.168.2.10", u"255.255.255.0")));

  // These getters answer from the host's address table, not from the address set in the object.
  // Positions count from 0, and one outside the table, such as 2 or -1 here, gives 0 instead of an
  // error.
  fake_.table = {{addr("10.0.0.1"), 2, 0}, {addr("10.0.0.2"), 3, 0}};
  EXPECT_EQ(a->getNumIPAddresses(), 2);
  EXPECT_EQ(a->getIPAddress(1), addr("10.0.0.2"));
  EXPECT_EQ(a->getIPAddress(2), 0u);
  EXPECT_EQ(a->getIPAddress(-1), 0u);
  // A table that cannot be read counts as an empty one.
  fake_.tableReadable = false;
  EXPECT_EQ(a->getNumIPAddresses(), 0);
  EXPECT_EQ(a->getNumNameServers(), 0);
  EXPECT_EQ(a->getNameServer(0), 0u);
}

// set on the adapter that get finds, whose connection name holds blanks and
// shell characters: every command sees it as one argument.
class NetworkSet : public HostNetwork {
 protected:
  void SetUp() override {
    fake_.adapters = {adapter("my net; rm -rf ~", Kind::WiredEthernet, 2, mac(2), "192.168.1.10", "192.168.1.1")};
  }
  // The node is filled by its setters alone and never calls get, so set has to find the adapter to
  // change by itself.
  SmartPtr<SystemInfo::NetTCPIP> wanted(const char16_t* ip, const char16_t* mask, const char16_t* gateway,
                                        const char16_t* server) {
    auto settings = makeNode<SystemInfo::NetTCPIP>(false);
    EXPECT_TRUE(settings->setIPAddressFromString(ip));
    EXPECT_TRUE(settings->setIPMaskFromString(mask));
    // An empty text is refused and leaves the address 0: none.
    EXPECT_EQ(settings->setGateWayFromString(gateway), *gateway != u'\0');
    EXPECT_EQ(settings->setNameServerFromString(server), *server != u'\0');
    return settings;
  }
};

TEST_F(NetworkSet, AppliesTheConfigurationWithArgumentVectors) {
  const auto settings = wanted(u"192.168.7.20", u"255.255.254.0", u"192.168.7.1", u"10.0.0.2");
  EXPECT_TRUE(settings->set());
  const std::string name = "my net; rm -rf ~";
  const std::vector<std::vector<std::string>> expected = {
      {"ip", "-4", "address", "flush", "dev", name},
      {"ip", "address", "add", "192.168.7.20/23", "dev", name},
      {"ip", "route", "replace", "default", "via", "192.168.7.1", "dev", name, "metric", "1"},
      {"resolvectl", "dns", name, "10.0.0.2"},
  };
  EXPECT_EQ(fake_.commands, expected);
  EXPECT_EQ(fake_.timeouts, std::vector<int>(4, 10000));
  // The node started without a name or an index, so both were filled in by set when it looked up
  // the adapter.
  EXPECT_EQ(textOf(settings->getConnectionName()), u"my net; rm -rf ~");
  EXPECT_EQ(settings->getAdapterIndex(), 2);
  // The object keeps the addresses as the caller set them.
  EXPECT_EQ(textOf(settings->getIPAddressString()), u"192.168.7.20");
}

TEST_F(NetworkSet, Refusals) {
  const auto current = read();
  EXPECT_TRUE(current->set());  // the values in effect: nothing to run
  EXPECT_TRUE(fake_.commands.empty());
  EXPECT_FALSE(wanted(u"192.168.0.255", u"255.255.255.0", u"192.168.0.1", u"10.0.0.2")->set());
  EXPECT_FALSE(wanted(u"192.168.3.4", u"255.0.255.0", u"192.168.0.1", u"10.0.0.2")->set());  // no prefix
  EXPECT_TRUE(fake_.commands.empty());
  // Without a gateway and a name server only the address is set.
  EXPECT_TRUE(wanted(u"192.168.4.4", u"255.255.255.0", u"", u"")->set());
  // The two commands are the flush and the add. Element 3 of the add is the address with its
  // prefix length.
  ASSERT_EQ(fake_.commands.size(), 2u);
  EXPECT_EQ(fake_.commands[1][3], "192.168.4.4/24");
}

TEST_F(NetworkSet, Failures) {
  const auto settings = wanted(u"192.168.7.20", u"255.255.255.0", u"192.168.7.1", u"10.0.0.2");
  // The address did not take: no name server command.
  fake_.applyCommands = false;
  EXPECT_FALSE(settings->set());
  // The flush, the add and the route were issued, but the adapter still reports 192.168.1.10.
  // Success is judged by the address in effect afterwards, not by the commands having run.
  EXPECT_EQ(fake_.commands.size(), 3u);
  fake_.commands.clear();
  fake_.startable = false;
  EXPECT_FALSE(settings->set());
  // When the first command cannot be started, the remaining ones are not tried.
  EXPECT_EQ(fake_.commands.size(), 1u);
  // Without a readable adapter list there is no adapter to apply the settings to.
  fake_.adaptersReadable = false;
  EXPECT_FALSE(settings->set());
}

// Copy construction takes over the addresses and the lease flag but nothing that ties the object
// to one card: the index is -1, the service name is empty and the MAC is not valid.
TEST_F(HostNetwork, NetTCPIPCopying) {
  fake_.adapters = {adapter("eth0", Kind::WiredEthernet, 2, mac(2), "192.168.1.10", "192.168.1.1", true)};
  const auto source = read();
  const auto copy = makeNode<SystemInfo::NetTCPIP>(*source);
  EXPECT_EQ(copy->inqIPAddress(), source->inqIPAddress());
  EXPECT_EQ(copy->inqGateWay(), source->inqGateWay());
  EXPECT_TRUE(copy->isDHCPEnabled());
  EXPECT_EQ(copy->getAdapterIndex(), -1);
  EXPECT_EQ(copy->getServiceName().length(), 0);
  EXPECT_FALSE(copy->getMacAddress().isValid());
  // An assigned object keeps its own names and MAC; its index becomes -1.
  fake_.adapters = {adapter("eth9", Kind::WiredEthernet, 9, mac(9), "10.0.0.9")};
  const auto target = read();
  *target = *source;
  EXPECT_EQ(target->inqIPAddress(), addr("192.168.1.10"));
  EXPECT_EQ(target->getAdapterIndex(), -1);
  EXPECT_EQ(textOf(target->getServiceName()), u"eth9");
  EXPECT_EQ(target->getMacAddress(), MACAddress(2, 0, 0, 0, 0, 9));
  *target = *target;
  EXPECT_EQ(target->inqIPAddress(), addr("192.168.1.10"));
}

// --- SystemInfo ---------------------------------------------------------------

TEST_F(HostNetwork, BuiltInMacDiscoveryTakesTheFirstEthernetTypeInterface) {
  // Discovery runs only while no filler is set, and it stops at the first match. Here eth0 drops
  // out because its MAC is all zeros and tun0 because of its link type, so wlan0 is taken and br0
  // is not added. The index stored with the MAC is 1, not the 4 of wlan0.
  NetworkAdapter tunnel = adapter("tun0", Kind::Other, 3, {0, 0, 0, 0, 0, 7}, "");
  fake_.adapters = {adapter("eth0", Kind::WiredEthernet, 2, {0, 0, 0, 0, 0, 0}, ""), tunnel,
                    adapter("wlan0", Kind::Wireless, 4, mac(4), ""), adapter("br0", Kind::Virtual, 5, mac(5), "")};
  SystemInfo info;
  info.setupMacAddress();
  ASSERT_EQ(info.getNumMacAddresses(), 1);
  EXPECT_EQ(info.getMacAddress(0), MACAddress(2, 0, 0, 0, 0, 4));
  EXPECT_EQ(info.getAdapterIndices(), std::vector<int>{1});
  EXPECT_TRUE(info.isValidMacAddress());
  // No such interface: both lists empty.
  fake_.adapters = {tunnel};
  // A further setup replaces the lists: the MAC found by the first call is gone.
  info.setupMacAddress();
  EXPECT_EQ(info.getNumMacAddresses(), 0);
  EXPECT_TRUE(info.getAdapterIndices().empty());
  EXPECT_EQ(info.getMacAddress(), MACAddress());
  EXPECT_FALSE(info.isValidMacAddress());
}

TEST_F(HostNetwork, MacListOperations) {
  const MACAddress a(1, 0, 0, 0, 0, 0);
  const MACAddress b(2, 0, 0, 0, 0, 0);
  macAddressFiller = [](std::vector<MACAddress>& macs, std::vector<int>& indices) {
    macs = {MACAddress(1, 0, 0, 0, 0, 0), MACAddress(2, 0, 0, 0, 0, 0), MACAddress(3, 0, 0, 0, 0, 0)};
    // Index 5 appears twice to show which entry a lookup returns: the last one, at position 2, and
    // not the one at position 0.
    indices = {5, 7, 5};
  };
  SystemInfo info;
  info.setupMacAddress();
  EXPECT_EQ(info.lookupIndexFromAdapterIndex(5), 2);
  EXPECT_EQ(info.lookupIndexFromAdapterIndex(7), 1);
  EXPECT_EQ(info.lookupIndexFromAdapterIndex(6), -1);
  EXPECT_EQ(textOf(info.getMacAddressString(1, true)), u"020000000000");
  // Position 3 is one past the end. The text getter then gives the empty string and the address
  // getter an all-zero address.
  EXPECT_EQ(info.getMacAddressString(3, true), String::EMPTY);
  EXPECT_EQ(info.getMacAddress(3), MACAddress());

  macAddressFiller = [](std::vector<MACAddress>& macs, std::vector<int>& indices) {
    macs = {MACAddress(1, 0, 0, 0, 0, 0), MACAddress(2, 0, 0, 0, 0, 0)};
    indices = {4, 6};
  };
  info.setupMacAddress();
  // The new address goes to the front, and the one it displaces moves to the end: a, b becomes
  // kSample, b, a. Afterwards adapter index 4, which belonged to the displaced address, is no
  // longer found.
  info.setMacAddressFromString(u"001A2B3C4D5E");
  EXPECT_EQ(info.getMacAddresses(), (std::vector<MACAddress>{kSample, b, a}));
  EXPECT_EQ(info.lookupIndexFromAdapterIndex(4), -1);
  SystemInfo empty;
  empty.setMacAddressFromString(u"0:26:43:60:77:94");
  EXPECT_EQ(empty.getMacAddresses(), std::vector<MACAddress>{kSample});
  // The lists need not be the same: one holds three addresses and the other only kSample, which is
  // first in both. Without an address nothing is equal, not even two empty objects.
  EXPECT_TRUE(info.isMacEqualTo(empty));
  EXPECT_FALSE(info.isMacEqualTo(SystemInfo()));
  EXPECT_FALSE(SystemInfo().isMacEqualTo(SystemInfo()));
}

TEST_F(HostNetwork, GetMacAddressPrefersTheNetworkSettings) {
  macAddressFiller = [](std::vector<MACAddress>& macs, std::vector<int>& indices) {
    macs = {MACAddress(1, 0, 0, 0, 0, 0)};
    indices = {1};
  };
  SystemInfo info;
  info.setupMacAddress();
  // With false the settings object is created but not read, so it has no valid MAC and
  // getMacAddress falls back to the first entry of the list. Once the settings have been read from
  // eth0, their MAC takes precedence.
  EXPECT_TRUE(info.setupNetTCPIP(false));
  EXPECT_EQ(info.getMacAddress(), MACAddress(1, 0, 0, 0, 0, 0));
  fake_.adapters = {adapter("eth0", Kind::WiredEthernet, 2, mac(2), "192.168.1.10")};
  EXPECT_TRUE(info.setupNetTCPIP(true));
  EXPECT_EQ(info.getMacAddress(), MACAddress(2, 0, 0, 0, 0, 2));
}

TEST_F(HostNetwork, Copying) {
  macAddressFiller = [](std::vector<MACAddress>& macs, std::vector<int>& indices) {
    macs = {MACAddress(1, 0, 0, 0, 0, 0), MACAddress(2, 0, 0, 0, 0, 0)};
    indices = {4, 6};
  };
  fake_.adapters = {adapter("eth0", Kind::WiredEthernet, 2, mac(2), "192.168.1.10")};
  SystemInfo source(true);
  const SystemInfo copy(source);  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
  EXPECT_EQ(copy.getMacAddresses(), source.getMacAddresses());
  // The adapter indices are not copied, so a copy has MACs but cannot look them up by adapter
  // index.
  EXPECT_TRUE(copy.getAdapterIndices().empty());
  EXPECT_EQ(copy.getComputerName(), source.getComputerName());
  EXPECT_EQ(copy.getNumProcessors(), source.getNumProcessors());
  EXPECT_EQ(copy.getNetTCPIP().get(), source.getNetTCPIP().get());  // shared: the copy had none
  // Assignment appends the MACs and assigns into the target's own settings.
  SystemInfo target;
  target.setMacAddressFromString(u"001A2B3C4D5E");
  target.setupNetTCPIP(false);
  // The address of the target's own settings object is kept to show that assignment writes into
  // that object and does not replace it with the source's.
  const SystemInfo::NetTCPIP* own = target.getNetTCPIP().get();
  target = source;
  // One address of its own plus the two of the source.
  EXPECT_EQ(target.getNumMacAddresses(), 3);
  EXPECT_EQ(target.getMacAddress(0), kSample);
  EXPECT_EQ(target.getNetTCPIP().get(), own);
  EXPECT_EQ(target.getNetTCPIP()->inqIPAddress(), addr("192.168.1.10"));
  // Assigning an object to itself has to change nothing. If it appended its own list, the three
  // addresses would become six.
  const SystemInfo& same = target;
  target = same;
  EXPECT_EQ(target.getNumMacAddresses(), 3);
}

TEST_F(HostNetwork, SetupNameAndProcessors) {
  const char* saved = std::getenv("NUMBER_OF_PROCESSORS");
  // The text is copied because a later setenv may invalidate the pointer that getenv returned.
  // Afterwards the pointer is only compared with null, to decide between restoring and unsetting
  // the variable.
  const std::string keep = saved != nullptr ? saved : "";
  const int available = availableProcessors();
  // The variable, if set, takes precedence over the detected number of processors. Leading blanks
  // and text after the number are accepted, so 12 cores gives 12. A value without a leading
  // number, or with one below 1, gives 1 and not the detected count.
  const struct {
    const char* value;  // null: unset
    int expected;
  } cases[] = {
      {nullptr, available}, {"0", 1}, {"abc", 1}, {"-3", 1}, {"", 1}, {"6", 6}, {"12 cores", 12}, {" 7", 7},
  };
  for (const auto& c : cases) {
    if (c.value != nullptr) {
      ::setenv("NUMBER_OF_PROCESSORS", c.value, 1);
    } else {
      ::unsetenv("NUMBER_OF_PROCESSORS");
    }
    EXPECT_EQ(SystemInfo(true).getNumProcessors(), c.expected) << (c.value ? c.value : "unset");
  }
  ::setenv("NUMBER_OF_PROCESSORS", std::string(256, '1').c_str(), 1);
  // A number of 256 digits, far beyond the range of an int, also gives 1.
  EXPECT_EQ(SystemInfo(true).getNumProcessors(), 1);
  if (saved != nullptr) {
    ::setenv("NUMBER_OF_PROCESSORS", keep.c_str(), 1);
  } else {
    ::unsetenv("NUMBER_OF_PROCESSORS");
  }
  // Without setup the object reports one processor and an empty name, whatever the host has.
  EXPECT_EQ(SystemInfo().getNumProcessors(), 1);
  EXPECT_EQ(SystemInfo().getComputerName(), String::EMPTY);
  const std::u16string host = utf16FromUtf8(hostName());
  // The computer name is cut to its first 15 UTF-16 units; a shorter host name is kept whole.
  EXPECT_EQ(textOf(SystemInfo(true).getComputerName()), host.substr(0, 15));
}

// A line of the routing table with a field that is no number names no
// gateway: reading the adapters goes on and throws nothing.
TEST(KernelNetwork, ARoutingTableLineThatIsNoNumberNamesNoGateway) {
  // The process id in the name keeps test processes that run at the same time from sharing the
  // file.
  const std::string table = ::testing::TempDir() + "orx-route-" + std::to_string(::getpid());
  // Both data lines describe a default route, so only the gateway field can rule them out. The
  // first one starts with letters that are no hexadecimal digits, and the second has ten digits
  // where an IPv4 address takes eight.
  std::ofstream(table) << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                       << "eth0\t00000000\tZZ00A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                       << "eth0\t00000000\t0100A8C0FF\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  KernelNetwork kernel("/nonexistent/resolv.conf", table);
  std::vector<NetworkAdapter> adapters;
  // The initial value matters: if getAdapters threw, the assignment would not happen, the test
  // would go on, and read has to be false then.
  bool read = false;
  EXPECT_NO_THROW(read = kernel.getAdapters(adapters));
  EXPECT_TRUE(read);
  // The adapters are those of the machine that runs the test, so the check covers whatever was
  // found and expects no particular names.
  for (const NetworkAdapter& adapter : adapters) EXPECT_EQ(adapter.gateway, "") << adapter.name;
  std::remove(table.c_str());
}

// Descriptors are compared by identity: an object must return the very descriptor that its class
// gives. The name of the nested class includes that of the enclosing one.
TEST(SystemInfoClasses, Descriptors) {
  EXPECT_EQ(std::u16string(SystemInfo::Class()->getClassName()), u"SystemInfo");
  EXPECT_EQ(SystemInfo::Class()->getBaseClass(), BaseNode::Class());
  EXPECT_EQ(SystemInfo().getClassType(), SystemInfo::Class());
  EXPECT_EQ(std::u16string(SystemInfo::NetTCPIP::Class()->getClassName()), u"SystemInfo::NetTCPIP");
  EXPECT_EQ(SystemInfo::NetTCPIP::Class()->getBaseClass(), BaseNode::Class());
  EXPECT_EQ(makeNode<SystemInfo::NetTCPIP>(false)->getClassType(), SystemInfo::NetTCPIP::Class());
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
