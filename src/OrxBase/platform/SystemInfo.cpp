#include "OrxBase/platform/SystemInfo.h"

#include <algorithm>
#include <optional>
#include <string>

#include "OrxBase/os/HostInfo.h"
#include "OrxBase/os/Network.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {

// When set, it replaces the adapter search in setupMacAddress() and receives two empty lists. It
// must fill both to the same length, since lookupIndexFromAdapterIndex() pairs them by position
// and gives -1 otherwise.
void (*macAddressFiller)(std::vector<MACAddress>& macs, std::vector<int>& adapterIndices) = nullptr;

namespace {

// The room of a Windows computer name, without its terminating NUL.
constexpr int kComputerNameLength = 15;
// Environment values of more characters do not fit the buffer they are read
// into and are ignored.
constexpr std::size_t kEnvironmentValueLength = 255;
// Applies to each command separately, so set() may wait several times this long.
constexpr int kCommandTimeoutMilliseconds = 10000;
constexpr int kEthernetHardwareType = 1;
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1

// Guards macOf(), which reads the bytes without checking their number. An address of only zeros
// counts as none.
bool isUsableMac(const std::vector<std::uint8_t>& address) {
  return address.size() >= MACAddress::SIZE &&
         std::any_of(address.begin(), address.begin() + MACAddress::SIZE, [](std::uint8_t b) { return b != 0; });
}

MACAddress macOf(const std::vector<std::uint8_t>& address) {
  return MACAddress(address[0], address[1], address[2], address[3], address[4], address[5]);
}

// Goes through c_str(), so text after an embedded NUL is lost.
String stringOf(const std::string& text) { return String(text.c_str()); }

// The text before the first comma at position 1 or later, as lists of
// addresses in settings are written.
std::string firstOfList(const std::string& text) {
  // Searching from position 1 means that a leading comma does not yield an empty first entry:
  // "a,b" gives "a", while ",a" is returned whole. An empty text stays empty.
  const std::size_t comma = text.find(',', 1);
  return comma == std::string::npos ? text : text.substr(0, comma);
}

// The prefix length of a contiguous mask; -1 for any other.
int prefixOfMask(std::uint32_t mask) {
  const std::uint32_t hostOrder =
      (mask & 0xFF) << 24 | ((mask >> 8) & 0xFF) << 16 | ((mask >> 16) & 0xFF) << 8 | (mask >> 24);
  const std::uint32_t inverted = ~hostOrder;
  if ((inverted & (inverted + 1)) != 0) return -1;
  int prefix = 0;
  for (std::uint32_t bit = 0x80000000u; bit != 0 && (hostOrder & bit) != 0; bit >>= 1) ++prefix;
  return prefix;
}

// The result points into the given vector and is valid only as long as that vector is unchanged;
// null when no name matches exactly.
const NetworkAdapter* findAdapter(const std::vector<NetworkAdapter>& adapters, const String& name) {
  const std::string wanted = utf8FromUtf16(name.view());
  for (const NetworkAdapter& adapter : adapters) {
    if (adapter.name == wanted) return &adapter;
  }
  return nullptr;
}

}  // namespace

// --- SystemInfo::NetTCPIP -----------------------------------------------------

ORX_DEFINE_CLASS(SystemInfo::NetTCPIP, BaseNode)

// What get could not find stays as it was made.
SystemInfo::NetTCPIP::NetTCPIP(bool doGet) {
  if (doGet) static_cast<void>(get());
}

SystemInfo::NetTCPIP::NetTCPIP(const NetTCPIP& other) : BaseNode(other) { init(&other); }

const SystemInfo::NetTCPIP& SystemInfo::NetTCPIP::operator=(const NetTCPIP& other) {
  init(&other);
  return *this;
}

SystemInfo::NetTCPIP::~NetTCPIP() = default;

void SystemInfo::NetTCPIP::init(const NetTCPIP* other) {
  // Assigning an object to itself would clear what it is to copy.
  if (other == this) return;
  // A copy takes the settings but not the adapter they came from; set() looks that up again. A
  // null other just resets the values.
  adapterIndex_ = -1;
  ipAddress_ = ipMask_ = gateway_ = nameServer_ = 0;
  dhcp_ = false;
  if (other == nullptr) return;
  ipAddress_ = other->ipAddress_;
  ipMask_ = other->ipMask_;
  gateway_ = other->gateway_;
  nameServer_ = other->nameServer_;
  dhcp_ = other->dhcp_;
}

String SystemInfo::NetTCPIP::getAddrString(unsigned long address) {
  const std::string text = textFromAddress(static_cast<std::uint32_t>(address));
  return text.empty() ? String::EMPTY : stringOf(text);
}

bool SystemInfo::NetTCPIP::setAddrFromString(std::uint32_t* target, const String& text) {
  if (target == nullptr || text.length() == 0) return false;
  *target = addressFromText(utf8FromUtf16(text.view()));
  return *target != 0xFFFFFFFFu;
}

bool SystemInfo::NetTCPIP::isNetCompatibleTo(const NetTCPIP& other) const noexcept {
  return ipMask_ == other.ipMask_ && (ipAddress_ & ipMask_) == (other.ipAddress_ & other.ipMask_);
}

int SystemInfo::NetTCPIP::getNumIPAddresses() const {
  std::vector<IPAddressRow> rows;
  // A table that cannot be read looks the same as an empty one: 0.
  if (!network().getAddressTable(rows)) return 0;
  return static_cast<int>(rows.size());
}

unsigned long SystemInfo::NetTCPIP::getIPAddress(int index) const {
  std::vector<IPAddressRow> rows;
  // The table is read anew on each call, so an index can mean another row once addresses have
  // changed. An index out of range gives 0.
  if (index < 0 || !network().getAddressTable(rows) || static_cast<std::size_t>(index) >= rows.size()) return 0;
  return rows[static_cast<std::size_t>(index)].address;
}

bool SystemInfo::NetTCPIP::get() {
  std::vector<NetworkAdapter> adapters;
  if (!network().getAdapters(adapters)) return false;

  // The seam lists the most preferred adapter first; the walk goes the other
  // way, so that a later adapter replacing an earlier choice picks the most
  // preferred one.
  bool found = false;
  // Lets a usable Ethernet adapter hold its place against other kinds that the seam prefers.
  bool ethernetSeen = false;
  for (auto adapter = adapters.rbegin(); adapter != adapters.rend(); ++adapter) {
    const bool usable = isUsableMac(adapter->hardwareAddress);
    if (adapter->description.find("Ethernet") != std::string::npos) {
      if (!usable) continue;
      ethernetSeen = true;
    } else if ((ethernetSeen && adapterIndex_ >= 0) || !usable) {
      continue;
    }
    const std::uint32_t address = adapter->ipAddress.empty() ? 0 : addressFromText(adapter->ipAddress);
    // An adapter without an address does not disturb an earlier choice.
    if (address == 0) continue;
    ipAddress_ = address;
    if (!adapter->ipMask.empty()) ipMask_ = addressFromText(adapter->ipMask);
    if (!adapter->gateway.empty()) gateway_ = addressFromText(adapter->gateway);
    if (!adapter->nameServer.empty()) nameServer_ = addressFromText(adapter->nameServer);
    dhcp_ = adapter->dhcp;
    adapterIndex_ = adapter->index;
    mac_ = macOf(adapter->hardwareAddress);
    serviceName_ = stringOf(adapter->name);
    // Must follow the line above, as it searches by serviceName_.
    setupConnectionName();
    found = true;
  }

  // No adapter qualified, so the address table decides. The last row after the first one that is
  // not loopback wins, and the first row is used only when there is no such row: for loopback, a,
  // b the choice is b.
  if (!found) {
    std::vector<IPAddressRow> rows;
    if (!network().getAddressTable(rows) || rows.empty()) return false;
    const IPAddressRow* chosen = &rows.front();
    for (const IPAddressRow& row : rows) {
      if (&row != &rows.front() && row.address != kLoopback) chosen = &row;
    }
    ipAddress_ = chosen->address;
    ipMask_ = chosen->mask;
    adapterIndex_ = chosen->index;
    // A temporary object supplies the MAC list. If the chosen adapter's index is not in it, mac_
    // stays as it is.
    SystemInfo macs;
    macs.setupMacAddress();
    const int position = macs.lookupIndexFromAdapterIndex(adapterIndex_);
    if (position >= 0) mac_ = macs.getMacAddress(static_cast<std::size_t>(position));
  }

  if (serviceName_.length() == 0 && !setupNetServiceName()) return false;
  // A row of the address table carries no gateway, name server or DHCP state, so only that path
  // has to read them by service name.
  if (found) return true;
  return readServiceParameters();
}

// Relies on serviceName_ being set. Gateway and name server may be lists, of which only the first
// entry is stored.
bool SystemInfo::NetTCPIP::readServiceParameters() {
  std::vector<NetworkAdapter> adapters;
  if (!network().getAdapters(adapters)) return false;
  const NetworkAdapter* adapter = findAdapter(adapters, serviceName_);
  if (adapter == nullptr) return false;
  // An interface without a gateway or name server leaves the field as it is
  // rather than storing the all-ones address of an empty text.
  const std::string gateway = firstOfList(adapter->gateway);
  if (!gateway.empty()) gateway_ = addressFromText(gateway);
  const std::string nameServer = firstOfList(adapter->nameServer);
  if (!nameServer.empty()) nameServer_ = addressFromText(nameServer);
  dhcp_ = adapter->dhcp;
  return true;
}

bool SystemInfo::NetTCPIP::setupNetServiceName() {
  serviceNames_.clear();
  std::vector<NetworkAdapter> adapters;
  if (!network().getAdapters(adapters) || adapters.empty()) return false;
  // The lowest index comes first and becomes the service name; equal indices keep the order of the
  // seam.
  std::stable_sort(adapters.begin(), adapters.end(),
                   [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.index < b.index; });
  for (const NetworkAdapter& adapter : adapters) serviceNames_.push_back(stringOf(adapter.name));
  serviceName_ = serviceNames_.front();
  setupConnectionName();
  return true;
}

// Also confirms that the adapter still exists. On failure connectionName_ keeps its earlier value.
bool SystemInfo::NetTCPIP::setupConnectionName() {
  if (serviceName_.length() == 0) return false;
  std::vector<NetworkAdapter> adapters;
  if (!network().getAdapters(adapters)) return false;
  const NetworkAdapter* adapter = findAdapter(adapters, serviceName_);
  if (adapter == nullptr || adapter->name.empty()) return false;
  connectionName_ = stringOf(adapter->name);
  return true;
}

bool SystemInfo::NetTCPIP::set() {
  const SmartPtr<NetTCPIP> current = makeNode<NetTCPIP>(false);
  if (!current->get()) return false;
  adapterIndex_ = current->adapterIndex_;
  serviceName_ = current->serviceName_;
  connectionName_ = current->connectionName_;
  if (ipAddress_ == current->ipAddress_ && ipMask_ == current->ipMask_ && gateway_ == current->gateway_ &&
      nameServer_ == current->nameServer_ && dhcp_ == current->dhcp_) {
    return true;
  }
  for (int shift = 0; shift < 32; shift += 8) {
    if (((ipAddress_ >> shift) & 0xFF) == 0xFF) return false;
  }
  if (serviceName_.length() == 0 && !setupNetServiceName()) return false;
  const int prefix = prefixOfMask(ipMask_);
  if (prefix < 0 || connectionName_.length() == 0) return false;

  // The connection name is one argument whatever it holds: no shell and no
  // splitting ever sees it.
  const std::string name = utf8FromUtf16(connectionName_.view());
  const std::string address = textFromAddress(ipAddress_) + "/" + std::to_string(prefix);
  Network& system = network();
  if (!system.runCommand({"ip", "-4", "address", "flush", "dev", name}, kCommandTimeoutMilliseconds) ||
      !system.runCommand({"ip", "address", "add", address, "dev", name}, kCommandTimeoutMilliseconds)) {
    return false;
  }
  if (gateway_ != 0 && !system.runCommand({"ip", "route", "replace", "default", "via", textFromAddress(gateway_), "dev",
                                           name, "metric", "1"},
                                          kCommandTimeoutMilliseconds)) {
    return false;
  }

  const SmartPtr<NetTCPIP> applied = makeNode<NetTCPIP>(false);
  // Whatever get finds of the adapter, the address and mask must be in it.
  static_cast<void>(applied->get());
  if (applied->ipAddress_ != ipAddress_ || applied->ipMask_ != ipMask_) return false;
  // Without a name server there is nothing to set: 0.0.0.0 names none.
  if (nameServer_ == 0) return true;
  return system.runCommand({"resolvectl", "dns", name, textFromAddress(nameServer_)}, kCommandTimeoutMilliseconds);
}

// --- SystemInfo ---------------------------------------------------------------

SystemInfo::ClassCreator::ClassCreator() : OrxClass(u"SystemInfo", BaseNode::Class(), thisModule()) {}

const OrxClass* SystemInfo::Class() {
  // Built on the first call and shared by all later ones, so the returned pointer stays the same.
  static const ClassCreator descriptor;
  return &descriptor;
}

const OrxClass* SystemInfo::getClassType() const { return Class(); }

SystemInfo::SystemInfo(bool doSetup) {
  if (doSetup) setup();
}

SystemInfo::SystemInfo(const SystemInfo& other) { init(other); }

SystemInfo& SystemInfo::operator=(const SystemInfo& other) {
  if (this != &other) init(other);
  return *this;
}

SystemInfo::~SystemInfo() = default;

void SystemInfo::init(const SystemInfo& other) {
  macs_.insert(macs_.end(), other.macs_.begin(), other.macs_.end());
  computerName_ = other.computerName_;
  numProcessors_ = other.numProcessors_;
  // With a node on both sides the values are copied into this object's own node. Otherwise the
  // other's pointer is taken over, which may be null.
  if (netTCPIP_ && other.netTCPIP_) {
    *netTCPIP_ = *other.netTCPIP_;
  } else {
    netTCPIP_ = other.netTCPIP_;
  }
}

void SystemInfo::setup() {
  setupMacAddress();
  setupComputerName();
  setupNetTCPIP(true);
  // Unset, the variable leaves the count to the processors this process may
  // use. Set, it is the count when it reads as a number above 0, and 1
  // otherwise (0, negative, not a number, or longer than the environment
  // buffer holds).
  const std::optional<std::string> value = environmentVariable("NUMBER_OF_PROCESSORS");
  if (!value) {
    numProcessors_ = availableProcessors();
    return;
  }
  numProcessors_ = 1;
  if (value->size() <= kEnvironmentValueLength) {
    String text = stringOf(*value);
    int count = 0;
    text >> count;
    if (count > 0) numProcessors_ = count;
  }
}

void SystemInfo::setupComputerName() {
  const String name = stringOf(hostName());
  computerName_ = name.length() > kComputerNameLength ? name.substr(0, kComputerNameLength) : name;
  if (computerName_.isNil()) computerName_ = String::EMPTY;
}

void SystemInfo::setupMacAddress() {
  // Both lists are cleared together because they are read in parallel.
  macs_.clear();
  adapterIndices_.clear();
  if (macAddressFiller != nullptr) {
    macAddressFiller(macs_, adapterIndices_);
    return;
  }
  std::vector<NetworkAdapter> adapters;
  if (!network().getAdapters(adapters)) return;
  for (const NetworkAdapter& adapter : adapters) {
    if (adapter.hardwareType != kEthernetHardwareType || !isUsableMac(adapter.hardwareAddress)) continue;
    macs_.push_back(macOf(adapter.hardwareAddress));
    adapterIndices_.push_back(1);
    // The first suitable adapter is enough, so this path stores at most one address.
    return;
  }
}

bool SystemInfo::setupNetTCPIP(bool doGet) {
  // The node is replaced before reading, so netTCPIP_ is set even when get() fails and false is
  // returned.
  netTCPIP_ = makeNode<NetTCPIP>(false);
  return doGet ? netTCPIP_->get() : true;
}

MACAddress SystemInfo::getMacAddress() const {
  // The MAC of the adapter that carries the IPv4 settings goes before the general list. Without
  // either, the result is a default MACAddress.
  if (netTCPIP_ && netTCPIP_->getMacAddress().isValid()) return netTCPIP_->getMacAddress();
  return macs_.empty() ? MACAddress() : macs_.front();
}

MACAddress SystemInfo::getMacAddress(std::size_t index) const {
  return index < macs_.size() ? macs_[index] : MACAddress();
}

String SystemInfo::getMacAddressString(std::size_t index, bool hex) const {
  return index < macs_.size() ? macs_[index].asString(hex) : String::EMPTY;
}

void SystemInfo::setMacAddressFromString(const String& text) {
  MACAddress mac;
  mac.setFromString(text);
  if (macs_.empty()) {
    macs_.push_back(mac);
    return;
  }
  // The new address becomes the first, which is the one that isValidMacAddress() and
  // isMacEqualTo() look at, and the former first moves to the end: A, B with X gives X, B, A. The
  // index list does not grow along, so lookupIndexFromAdapterIndex() gives -1 until the lists are
  // set up again.
  macs_.push_back(macs_.front());
  macs_.front() = mac;
}

bool SystemInfo::isValidMacAddress() const noexcept { return !macs_.empty() && macs_.front().isValid(); }

bool SystemInfo::isMacEqualTo(const SystemInfo& other) const noexcept {
  // Compares the first addresses only. Two objects without any address are not equal.
  return !macs_.empty() && !other.macs_.empty() && macs_.front() == other.macs_.front();
}

int SystemInfo::lookupIndexFromAdapterIndex(int adapterIndex) const noexcept {
  if (macs_.size() != adapterIndices_.size() || macs_.empty()) return -1;
  // Runs from the end, so of several equal indices the last position is returned. The decrement
  // sits in the condition because an unsigned i cannot go below 0.
  for (std::size_t i = adapterIndices_.size(); i-- > 0;) {
    if (adapterIndices_[i] == adapterIndex) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace ORXBASE_NAMESPACE
