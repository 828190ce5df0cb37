// SystemInfo: the host the library runs on (its computer name, the number of
// processors, its hardware addresses with the adapter index of each, and the
// IPv4 settings of one network adapter); SystemInfo::NetTCPIP: those settings,
// read from the system (get) and applied back with the system's tools (set).
//
// A SystemInfo is a snapshot: nothing refreshes it but setup and the other
// setup calls. Everything comes from the OS seam (os/HostInfo.h and
// os/Network.h); tests install a fake network there.
//
// How the system's answers map here (Linux):
// - An adapter is a network interface other than loopback. The adapter list
//   that get walks runs from the least to the most preferred adapter:
//   virtual devices (bridges, veth, dummy, tunnels), then wireless, then
//   wired Ethernet devices, each kind from the highest interface index to
//   the lowest. Only wired Ethernet devices are "Ethernet" adapters. So the
//   rule that a later adapter replaces an earlier choice, and that once an
//   Ethernet adapter with a hardware address has been seen only Ethernet
//   adapters replace the choice, picks a wired Ethernet device with an
//   address before anything else, a wireless device before a virtual one,
//   and within a kind the lowest interface index.
// - The service name and the connection name are both the interface name
//   (eth0): Linux keeps no other name for an interface's settings, and the
//   tools take that one. The service names of the network cards are the
//   names of all adapters in ascending interface index; the first card is
//   the adapter with the lowest index.
// - The gateway is the default route through the adapter, the name server
//   the resolver configuration's first IPv4 name server, and DHCP means the
//   address is not permanent (it was leased).
// - The adapter index is the interface index; the address table lists every
//   IPv4 address of the host in ascending order.
// - Where the values are not in the adapter records (the Windows registry's
//   interface parameters), they come from the adapter of the service name
//   in the same list: its gateway, name server and DHCP flag. There is no
//   registry behind them.
// - The built-in MAC discovery takes the first Ethernet-type interface (link
//   type 1: wired, wireless and virtual Ethernet devices, in the order of
//   preference above) with a non-zero hardware address, as one entry with
//   adapter index 1.
// - The computer name is the host name cut to 15 characters, the room that
//   Windows gives a computer name.
// - set runs ip (address and default route) and resolvectl (name server)
//   with argument vectors, never through a shell.
//
// Not locked: one thread at a time per object.
#pragma once

#include <cstdint>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/platform/MACAddress.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// Replaces the built-in MAC discovery when set (null at load): fills the MAC
// list and the list of adapter indices, given empty.
ORXBASE_API extern void (*macAddressFiller)(std::vector<MACAddress>& macs, std::vector<int>& adapterIndices);

class ORXBASE_API SystemInfo {
 public:
  // Its descriptor names BaseNode as its parent, although a SystemInfo is a
  // plain value and not reference-counted.
  class ClassCreator final : public OrxClass {
   public:
    ClassCreator();
  };
  static const OrxClass* Class();
  virtual const OrxClass* getClassType() const;

  // The IPv4 settings of one adapter. Addresses are in the form inet_addr
  // gives them (first octet in the lowest byte), 0 when unknown.
  class ORXBASE_API NetTCPIP : public BaseNode {
    ORX_DECLARE_CLASS(NetTCPIP)

    // All empty, adapter index -1, MAC zero; with doGet, then get (its
    // result ignored).
    explicit NetTCPIP(bool doGet = false);
    // Copying takes the four addresses and the DHCP flag only and leaves the
    // adapter index -1; service names, connection name and MAC are not
    // copied (a copy has them empty, an assigned object keeps its own).
    NetTCPIP(const NetTCPIP& other);
    const NetTCPIP& operator=(const NetTCPIP& other);

    // Reads the settings of the preferred adapter (see the top of the file);
    // fields are filled as found, not reset first. false when the adapters
    // cannot be listed, when no adapter qualifies and the address table is
    // empty or unreadable, when there is no service name, or when the
    // service's own values cannot be found.
    [[nodiscard]] bool get();
    // Applies this object's address, mask and gateway as the static
    // configuration of the adapter that get finds now, then its name server.
    // Runs nothing and gives true when all values equal the current ones;
    // false, running nothing, when an octet of the address is 255 or the mask
    // is not a contiguous run of ones. Otherwise runs
    //   ip -4 address flush dev NAME
    //   ip address add A.B.C.D/PREFIX dev NAME
    //   ip route replace default via GATEWAY dev NAME metric 1  (gateway not 0)
    // and, once the address and mask are in effect,
    //   resolvectl dns NAME SERVER
    // (each waited for up to 10 s, its exit status not examined). false when
    // the current settings cannot be read, a tool cannot be started, or the
    // address and mask are not in effect afterwards.
    [[nodiscard]] bool set();

    String getIPAddressString() const { return getAddrString(ipAddress_); }
    String getIPMaskString() const { return getAddrString(ipMask_); }
    String getGateWayString() const { return getAddrString(gateway_); }
    String getNameServerString() const { return getAddrString(nameServer_); }
    // Store the address of a dotted text; false for a null target, an empty
    // text (nothing stored), or a text that does not read as an address or
    // reads as 255.255.255.255 (all ones stored).
    [[nodiscard]] bool setIPAddressFromString(const String& text) { return setAddrFromString(&ipAddress_, text); }
    [[nodiscard]] bool setIPMaskFromString(const String& text) { return setAddrFromString(&ipMask_, text); }
    [[nodiscard]] bool setGateWayFromString(const String& text) { return setAddrFromString(&gateway_, text); }
    [[nodiscard]] bool setNameServerFromString(const String& text) { return setAddrFromString(&nameServer_, text); }

    const MACAddress& getMacAddress() const noexcept { return mac_; }
    // The masks are equal and so are both addresses under the mask.
    bool isNetCompatibleTo(const NetTCPIP& other) const noexcept;
    // The rows of the host's address table (0 when it cannot be read), and
    // the address of row index of a fresh reading (0 out of range).
    int getNumIPAddresses() const;
    unsigned long getIPAddress(int index) const;
    // No list of name servers is kept: both always 0.
    int getNumNameServers() const noexcept { return 0; }
    unsigned long getNameServer(int /*index*/) const noexcept { return 0; }

    // The fields themselves.
    std::uint32_t inqIPAddress() const noexcept { return ipAddress_; }
    std::uint32_t inqIPMask() const noexcept { return ipMask_; }
    std::uint32_t inqGateWay() const noexcept { return gateway_; }
    std::uint32_t inqNameServer() const noexcept { return nameServer_; }
    bool isDHCPEnabled() const noexcept { return dhcp_; }
    void setDHCPEnabled(bool enabled) noexcept { dhcp_ = enabled; }
    const std::vector<String>& getServiceNames() const noexcept { return serviceNames_; }
    const String& getServiceName() const noexcept { return serviceName_; }
    const String& getConnectionName() const noexcept { return connectionName_; }
    int getAdapterIndex() const noexcept { return adapterIndex_; }

   protected:
    ~NetTCPIP() override;
    void init(const NetTCPIP* other);
    static String getAddrString(unsigned long address);
    static bool setAddrFromString(std::uint32_t* target, const String& text);
    // The service name of the first network card, the list of all of them.
    bool setupNetServiceName();
    // The connection name of the service name.
    bool setupConnectionName();

   private:
    bool readServiceParameters();

    std::uint32_t ipAddress_ = 0;
    std::uint32_t ipMask_ = 0;
    std::uint32_t gateway_ = 0;
    std::uint32_t nameServer_ = 0;
    bool dhcp_ = false;
    std::vector<String> serviceNames_;
    String serviceName_;
    String connectionName_;
    int adapterIndex_ = -1;
    MACAddress mac_;
  };

  // Empty lists, no network settings, empty name, one processor; with
  // doSetup, then setup.
  explicit SystemInfo(bool doSetup = false);
  // Copying appends the source's MACs to the target's list (a new copy
  // therefore has the source's list), takes its computer name and processor
  // count and not its adapter indices. Network settings: when both hold
  // some, the source's addresses and DHCP flag are assigned to the target's
  // own; otherwise the target shares the source's.
  SystemInfo(const SystemInfo& other);
  SystemInfo& operator=(const SystemInfo& other);
  virtual ~SystemInfo();

  // MACs, computer name, fresh network settings (read), and the processor
  // count: without NUMBER_OF_PROCESSORS the processors this process may run
  // on; with it, its number when that is above 0 (it is read as far as it is
  // a number), and 1 for any other value (0, negative, not a number, more
  // than 255 characters).
  void setup();
  // The host name, cut to 15 characters.
  void setupComputerName();
  // Clears both lists, then fills them by macAddressFiller when set, else by
  // the built-in discovery.
  void setupMacAddress();
  // Fresh network settings, read when doGet (the result of get), else true.
  bool setupNetTCPIP(bool doGet);

  int getNumProcessors() const noexcept { return numProcessors_; }
  int getNumMacAddresses() const noexcept { return static_cast<int>(macs_.size()); }
  // The network settings' MAC when they have a valid one, else the first of
  // the list, else all zero.
  MACAddress getMacAddress() const;
  // Entry index, all zero out of range.
  MACAddress getMacAddress(std::size_t index) const;
  // Entry index in the chosen text form; EMPTY out of range.
  String getMacAddressString(std::size_t index, bool hex) const;
  // Parses the text into a MAC that starts all zero. The MAC list gets it
  // appended when it is empty; otherwise the old first entry moves to the
  // end and the new MAC takes its place. The adapter indices stay as they
  // are.
  void setMacAddressFromString(const String& text);
  bool isValidMacAddress() const noexcept;
  // Both lists are not empty and their first entries are equal.
  bool isMacEqualTo(const SystemInfo& other) const noexcept;
  // The last position of adapterIndex in the index list; -1 when it is
  // absent or the two lists are empty or of different lengths.
  int lookupIndexFromAdapterIndex(int adapterIndex) const noexcept;

  const String& getComputerName() const noexcept { return computerName_; }
  const SmartPtr<NetTCPIP>& getNetTCPIP() const noexcept { return netTCPIP_; }
  const std::vector<MACAddress>& getMacAddresses() const noexcept { return macs_; }
  const std::vector<int>& getAdapterIndices() const noexcept { return adapterIndices_; }

 protected:
  void init(const SystemInfo& other);

 private:
  std::vector<MACAddress> macs_;
  std::vector<int> adapterIndices_;
  SmartPtr<NetTCPIP> netTCPIP_;
  String computerName_ = String::EMPTY;
  int numProcessors_ = 1;
};

}  // namespace ORXBASE_NAMESPACE
