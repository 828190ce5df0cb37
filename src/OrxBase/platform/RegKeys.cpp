/*
 * Reads and writes registry keys and values through the process-wide registry store. An object
 * pairs a root handle with a prefix path: reading and writing values, and creating or checking
 * keys, work below root and prefix, while enumeration, deleteKey and deleteValue start at the root
 * alone. The root is either owned, and then closed with the object and duplicated for copies, or
 * merely borrowed. RegKeysArray applies one query or write to a list of such objects in order.
 */
#include "OrxBase/platform/RegKeys.h"

#include <array>
#include <cstring>
#include <string>

#include "OrxBase/os/RegistryStore.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(RegKeys, BaseNode)

namespace {

constexpr std::uint32_t kExpandableText = 2;

std::u16string_view viewOf(const String& s) { return s.view(); }

// Opens and closes a key of the store for one operation.
class OpenedKey {
 public:
  OpenedKey() = default;
  // A copy would close the same handle a second time.
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  ~OpenedKey() {
    // A handle still at its initial value means that nothing was opened, so there is nothing to
    // close.
    if (key_ != HKEY{}) registryStore().closeKey(key_);
  }
  HKEY& handle() { return key_; }

 private:
  HKEY key_{};
};

}  // namespace

RegKeys::RegKeys(const String& prefix, HKEY root, bool ownsRoot) : prefix_(String::EMPTY) {
  setPrefix(prefix, root, ownsRoot);
}

RegKeys::RegKeys(const RegKeys& other) : BaseNode(other), prefix_(other.prefix_) { takeRootOf(other); }

RegKeys& RegKeys::operator=(const RegKeys& other) {
  if (this == &other) return *this;
  // The duplicate is made before the own root goes, so that assigning an
  // object that shares our handle without owning it stays valid.
  HKEY root = other.root_;
  bool owns = false;
  if (other.ownsRoot_) owns = registryStore().duplicateKey(other.root_, root) == RegStatus::Ok;
  // If the duplicate cannot be made, the object ends up with no root instead of sharing a handle
  // that the other object will close.
  if (other.ownsRoot_ && !owns) root = HKEY{};
  closeOwnedRoot();
  root_ = root;
  ownsRoot_ = owns;
  prefix_ = other.prefix_;
  return *this;
}

RegKeys::~RegKeys() { closeOwnedRoot(); }

void RegKeys::closeOwnedRoot() noexcept {
  if (ownsRoot_) registryStore().closeKey(root_);
  ownsRoot_ = false;
}

// Overwrites root_ without closing it, so it suits only an object that does not own a root yet, as
// in the copy constructor. A borrowed root is simply shared.
void RegKeys::takeRootOf(const RegKeys& other) {
  root_ = other.root_;
  ownsRoot_ = false;
  if (!other.ownsRoot_) return;
  if (registryStore().duplicateKey(other.root_, root_) == RegStatus::Ok) {
    ownsRoot_ = true;
  } else {
    root_ = HKEY{};
  }
}

// NIL becomes an empty text here, so the path helpers can append to the prefix without a special
// case.
void RegKeys::setPrefix(const String& prefix) { prefix_ = prefix.isNil() ? String::EMPTY : prefix; }

void RegKeys::setPrefix(const String& prefix, HKEY root, bool ownsRoot) {
  // Giving an object its own root again must not close it.
  if (ownsRoot_ && root_ != root) closeOwnedRoot();
  root_ = root;
  ownsRoot_ = ownsRoot;
  if (prefix.length() != 0) {
    OpenedKey created;
    // The key is created so that later calls find it, and its handle is closed again at the end of
    // the block. The status is not passed on, and the prefix is set in either case.
    registryStore().createKey(root_, viewOf(prefix), false, created.handle());
  }
  setPrefix(prefix);
}

// The new object has the opened key as its own root and an empty prefix. Since getSubKey and
// getSubValue look only at the root, this is the way to enumerate what lies below a prefix. A
// failed open gives a null pointer.
RegKeys* RegKeys::createFrom(bool writable) const {
  HKEY key{};
  if (registryStore().openKey(root_, viewOf(prefix_), writable ? RegAccess::ReadWrite : RegAccess::Read, key) !=
      RegStatus::Ok)
    return nullptr;
  return new RegKeys(String::EMPTY, key, true);
}

String RegKeys::getSubKey(int index) const {
  std::u16string name;
  // A negative index is refused before the cast, which would turn -1 into a huge unsigned index.
  if (index < 0 || registryStore().enumKey(root_, static_cast<std::uint32_t>(index), name) != RegStatus::Ok)
    return String::EMPTY;
  return String(name.c_str(), static_cast<int>(name.size()));
}

String RegKeys::getSubValue(int index) const {
  std::u16string name;
  if (index < 0 || registryStore().enumValue(root_, static_cast<std::uint32_t>(index), name) != RegStatus::Ok)
    return String::EMPTY;
  return String(name.c_str(), static_cast<int>(name.size()));
}

// The size goes in as the buffer's capacity in bytes and comes back as the length of the value. A
// failed query gives NIL, so it stays distinct from a stored empty text.
String RegKeys::queryKey(const String& valueName) const {
  std::array<char16_t, TEXT_BUFFER_BYTES / 2> buffer{};
  std::uint32_t size = TEXT_BUFFER_BYTES;
  std::uint32_t type = 0;
  if (registryStore().queryValue(root_, viewOf(prefix_), viewOf(valueName), &type,
                                 reinterpret_cast<std::uint8_t*>(buffer.data()), &size) != RegStatus::Ok)
    return String::NIL;
  // The value need not end in a zero; the text stops at its last whole
  // character then.
  const std::u16string_view units(buffer.data(), size / 2);
  // With "ab" stored along with its zero, size is 6, units holds 3 characters and the text ends at
  // index 2. An odd size loses its last byte in the halving.
  const std::size_t end = units.find(u'\0');
  return String(buffer.data(), static_cast<int>(end == std::u16string_view::npos ? units.size() : end));
}

bool RegKeys::queryKey(const String& valueName, std::uint8_t* data, std::uint32_t* size, std::uint32_t* type) const {
  if (data == nullptr || size == nullptr || type == nullptr || *size == 0) return false;
  return registryStore().queryValue(root_, viewOf(prefix_), viewOf(valueName), type, data, size) == RegStatus::Ok;
}

bool RegKeys::setKey(const String& valueName, const String& text) const {
  // A NIL text is a request to delete: the null data sends the other overload down its deleting
  // branch.
  if (text.isNil()) return setKey(valueName, nullptr, 0, kExpandableText);
  // The terminating zero is stored as well, so "ab" takes (2 + 1) * 2 = 6 bytes.
  const auto bytes = static_cast<std::uint32_t>((text.length() + 1) * sizeof(char16_t));
  return setKey(valueName, reinterpret_cast<const std::uint8_t*>(text.str()), bytes, kExpandableText);
}

// Null data deletes the key of that name below the prefix, not a value; otherwise the bytes are
// written as a value of the prefix key.
bool RegKeys::setKey(const String& valueName, const std::uint8_t* data, std::uint32_t size, std::uint32_t type) const {
  if (data == nullptr) {
    // Deleting root\prefix itself through an empty name is refused.
    if (valueName.length() == 0) return false;
    return registryStore().deleteKey(root_, viewOf(pathBetweenParts(valueName))) == RegStatus::Ok;
  }
  return registryStore().setValue(root_, viewOf(prefix_), viewOf(valueName), type, data, size) == RegStatus::Ok;
}

bool RegKeys::createKey(const String& keyName, bool openToEveryone) const {
  OpenedKey created;
  return registryStore().createKey(root_, viewOf(pathBetweenParts(keyName)), openToEveryone, created.handle()) ==
         RegStatus::Ok;
}

bool RegKeys::checkKey(const String& keyName, bool writable) const {
  OpenedKey opened;
  return registryStore().openKey(root_, viewOf(pathAfterPrefix(keyName)), writable ? RegAccess::Write : RegAccess::Read,
                                 opened.handle()) == RegStatus::Ok;
}

// The name is taken relative to the root; the prefix is not put in front.
bool RegKeys::deleteKey(const String& keyName) const {
  return registryStore().deleteKey(root_, viewOf(keyName)) == RegStatus::Ok;
}

bool RegKeys::deleteValue(const String& valueName) const {
  return registryStore().deleteValue(root_, {}, viewOf(valueName)) == RegStatus::Ok;
}

// Changing permissions needs a key opened with that right, so plain read or write access would not
// do here.
bool RegKeys::setAccessToEveryOne(const String& keyName) const {
  OpenedKey opened;
  RegistryStore& store = registryStore();
  if (store.openKey(root_, viewOf(pathAfterPrefix(keyName)), RegAccess::ReadChangePermissions, opened.handle()) !=
      RegStatus::Ok)
    return false;
  return store.openToEveryone(opened.handle()) == RegStatus::Ok;
}

// Writes one text as a list with a single entry: the first zero ends the text, the second the
// list. "ab" needs (2 + 2) * 2 = 8 bytes, which is also the result. When the buffer is too small,
// 0 is returned and nothing is written.
int RegKeys::stringToMultiSZ(std::uint8_t* buffer, std::uint32_t bufferSize, const String& text) {
  if (buffer == nullptr || bufferSize == 0 || text.isNil()) return 0;
  const std::size_t length = static_cast<std::size_t>(text.length());
  const std::size_t needed = (length + 2) * sizeof(char16_t);
  if (needed > bufferSize) return 0;
  std::memcpy(buffer, text.str(), length * sizeof(char16_t));
  std::memset(buffer + length * sizeof(char16_t), 0, 2 * sizeof(char16_t));
  return static_cast<int>(needed);
}

// The separator goes in only between two non-empty parts, so prefix A with an empty name gives A,
// whereas pathAfterPrefix gives A with a trailing backslash.
String RegKeys::pathBetweenParts(const String& name) const {
  String path = prefix_;
  if (prefix_.length() != 0 && name.length() != 0) path += u"\\";
  path += name;
  return path;
}

String RegKeys::pathAfterPrefix(const String& name) const {
  String path = prefix_;
  if (prefix_.length() != 0) path += u"\\";
  path += name;
  return path;
}

// ---------------------------------------------------------------------------
// RegKeysArray

RegKeysArray::RegKeysArray() = default;
RegKeysArray::RegKeysArray(const RegKeysArray& other) = default;
RegKeysArray& RegKeysArray::operator=(const RegKeysArray& other) = default;
RegKeysArray::~RegKeysArray() = default;

void RegKeysArray::push_back(const RegKeys* keys) { entries_.emplace_back(keys); }

// The last entry that has the value wins: results a, NIL and c give c. Null entries are skipped.
String RegKeysArray::queryKey(const String& valueName) const {
  String result = String::NIL;
  for (const SmartPtr<const RegKeys>& entry : entries_) {
    if (!entry) continue;
    String text = entry->queryKey(valueName);
    if (!text.isNil()) result = std::move(text);
  }
  return result;
}

// A failure does not stop the loop, so the remaining entries are still written. An empty list
// gives true.
bool RegKeysArray::setKey(const String& valueName, const String& text) const {
  bool all = true;
  for (const SmartPtr<const RegKeys>& entry : entries_) {
    if (entry && !entry->setKey(valueName, text)) all = false;
  }
  return all;
}

}  // namespace ORXBASE_NAMESPACE
