// The process-wide registry store, the places of the roots, the portable
// rules of paths and key file names, and the directory store's own rules
// over its keys' directories (KeyDirectory_p.h): the handle table, the edits
// of a key's value list, the answers to a buffer too small, and the listings
// kept while a key's directory or values file stays unchanged.
#include "OrxBase/os/RegistryStore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/KeyDirectory_p.h"
#include "OrxBase/os/Mutex.h"
#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryStore_p.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {

// Defined here rather than in the header, so that the class's virtual table has one home.
RegistryStore::~RegistryStore() = default;

namespace {

// Not owned; null stands for the default store.
std::atomic<RegistryStore*> installedStore{nullptr};

RegistryStore& defaultStore() {
  // Lives as long as the process: a static destructor may still read a
  // setting.
  static NoDestructor<std::unique_ptr<RegistryStore>> store(
      makeDirectoryRegistryStore(registryRootDirectoriesFromEnvironment()));
  return **store;
}

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

// The default store is not even made while another one is installed. The acquire load pairs with
// the exchange in installRegistryStore, so a store's construction is visible before its use.
RegistryStore& registryStore() noexcept {
  RegistryStore* store = installedStore.load(std::memory_order_acquire);
  return store != nullptr ? *store : defaultStore();
}

RegistryStore* installRegistryStore(RegistryStore* store) noexcept {
  return installedStore.exchange(store, std::memory_order_acq_rel);
}

RegistryRootDirectories registryRootDirectories(const char* overrideBase, const char* xdgConfigHome, const char* home) {
  RegistryRootDirectories roots;
  std::string machineBase = "/var/lib/orxbase/registry";
  std::string userBase;
  if (isSet(overrideBase)) {
    machineBase = overrideBase;
    userBase = overrideBase;
  } else if (isSet(xdgConfigHome) && xdgConfigHome[0] == '/') {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    userBase = std::string(xdgConfigHome) + "/orxbase/registry";
  } else {
    userBase = std::string(isSet(home) ? home : "") + "/.config/orxbase/registry";
  }
  roots.classesRoot = machineBase + "/HKEY_CLASSES_ROOT";
  roots.currentUser = userBase + "/HKEY_CURRENT_USER";
  roots.localMachine = machineBase + "/HKEY_LOCAL_MACHINE";
  roots.users = machineBase + "/HKEY_USERS";
  return roots;
}

RegistryRootDirectories registryRootDirectoriesFromEnvironment() {
  return registryRootDirectories(std::getenv("ORX_REGISTRY_ROOT"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

// Callers also use an empty result as the test for "not a predefined root".
std::u16string_view registryRootName(HKEY root) noexcept {
  if (root == HKEY_CLASSES_ROOT) return u"HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return u"HKEY_USERS";
  return {};
}

namespace registry_detail {

// The views point into the caller's text, which must outlive them; deleteKey relies on this to
// work out where the last component starts. "A\B\" gives A and B, but a lone "\" or a doubled
// separator leaves an empty component and is refused.
std::optional<std::vector<std::u16string_view>> splitKeyPath(std::u16string_view path) {
  std::vector<std::u16string_view> components;
  if (path.size() > 1 && path.ends_with(u'\\')) path.remove_suffix(1);
  if (path.empty()) return components;
  for (;;) {
    const std::size_t separator = path.find(u'\\');
    const std::u16string_view component = path.substr(0, separator);
    if (!isValidRegistryKeyName(component)) return std::nullopt;
    components.push_back(component);
    if (separator == std::u16string_view::npos) return components;
    path.remove_prefix(separator + 1);
  }
}

std::string directoryNameFromKeyName(std::u16string_view name) {
  std::string out;
  for (const char c : utf8FromUtf16(name)) {
    if (c == '%') {
      out += "%25";
    } else if (c == '/') {
      out += "%2F";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::u16string> keyNameFromDirectoryName(std::string_view name) {
  std::string utf8;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%') {
      const std::string_view escape = name.substr(i, 3);
      if (escape == "%25") {
        utf8 += '%';
      } else if (escape == "%2F") {
        utf8 += '/';
      } else {
        return std::nullopt;
      }
      i += 2;
      continue;
    }
    utf8 += name[i];
  }
  std::u16string key = utf16FromUtf8(utf8);
  if (utf8FromUtf16(key) != utf8 || !isValidRegistryKeyName(key)) return std::nullopt;
  return key;
}

std::u16string joinKeyPath(std::u16string_view path, std::u16string_view component) {
  std::u16string joined(path);
  if (!joined.empty()) joined += u'\\';
  joined += component;
  return joined;
}

}  // namespace registry_detail

namespace {

using namespace registry_detail;

using Values = std::vector<RegistryValue>;

// Nanoseconds of the real-time clock, the clock that file times follow.
std::int64_t fileClockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A listing kept for a file or directory while it stays as it was read
// (FileIdentity says what moves with every change; the store's own changes
// rename a new file into place). A change within the file system clock's
// granularity of the moment of reading may leave the change time as it was,
// so what was read while the file was that fresh is not kept (build tools
// treat "racily clean" files so). Enumerating n entries one index at a time
// so costs one listing, not n.
template <class Listing>
class ListingCache {
 public:
  std::shared_ptr<const Listing> find(const FileIdentity& identity) {
    const LockGuard guard(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.listing && entry.identity == identity) return entry.listing;
    }
    return nullptr;
  }

  // `readFrom` is the clock (fileClockNow) from before the reading began.
  void keep(const FileIdentity& identity, std::int64_t readFrom, std::shared_ptr<const Listing> listing) {
    if (!settledBefore(identity.changedAt, readFrom)) return;
    const LockGuard guard(mutex_);
    for (Entry& entry : entries_) {
      if (entry.listing && entry.identity.sameObject(identity)) {
        entry = Entry{identity, std::move(listing)};
        return;
      }
    }
    entries_[next_] = Entry{identity, std::move(listing)};
    next_ = (next_ + 1) % entries_.size();
  }

 private:
  struct Entry {
    FileIdentity identity;
    std::shared_ptr<const Listing> listing;
  };

  // Whether the change time lies well before the reading began: more than
  // the coarsest clock tick of file times (10 ms), with room to spare.
  static bool settledBefore(std::int64_t changedAt, std::int64_t readFrom) {
    constexpr std::int64_t kMarginNanoseconds = 50'000'000;
    return changedAt + kMarginNanoseconds < readFrom;
  }

  Mutex mutex_;
  std::array<Entry, 16> entries_ ORX_GUARDED_BY(mutex_) = {};
  std::size_t next_ ORX_GUARDED_BY(mutex_) = 0;
};

// The values of an open values file, parsed or as kept from an earlier
// reading of the same file; its permissions into `permissions` when given.
RegStatus readValuesFile(const ValuesFile& file, ListingCache<Values>& cache, std::shared_ptr<const Values>& values,
                         std::uint32_t* permissions) {
  values.reset();
  const std::int64_t readFrom = fileClockNow();
  FileIdentity before;
  RegStatus status = file.identity(before);
  if (status != RegStatus::Ok) return status;
  if (!before.regularFile() || before.size > registryMaxFileBytes) return RegStatus::Malformed;
  if (permissions != nullptr) *permissions = before.permissions();
  values = cache.find(before);
  if (values) return RegStatus::Ok;
  std::string text;
  status = file.read(static_cast<std::size_t>(before.size), text);
  if (status != RegStatus::Ok) return status;
  auto parsed = std::make_shared<Values>();
  if (!parseRegistryValues(text, *parsed)) return RegStatus::Malformed;
  // A file that changed while it was read is not kept.
  FileIdentity after;
  if (file.identity(after) == RegStatus::Ok && after.changedAt == before.changedAt && after.size == text.size())
    cache.keep(before, readFrom, parsed);
  values = std::move(parsed);
  return RegStatus::Ok;
}

// The values of a key; none when it has no values file.
RegStatus readValues(const KeyDirectory& key, ListingCache<Values>& cache, std::shared_ptr<const Values>& values,
                     std::uint32_t* permissions) {
  static const std::shared_ptr<const Values> none = std::make_shared<const Values>();
  values = none;
  ValuesFile file;
  const RegStatus status = key.openValuesFile(file);
  if (status != RegStatus::Ok || !file.valid()) return status;
  return readValuesFile(file, cache, values, permissions);
}

// The values of the key as a change leaves them, replaced as a whole under
// the key's lock. The change may refuse (its status is returned).
RegStatus replaceValues(const KeyDirectory& key, std::u16string_view keyPath, ListingCache<Values>& cache,
                        const std::function<RegStatus(std::vector<RegistryValue>&)>& change) {
  UniqueFd lock;
  RegStatus status = key.lock(true, lock);
  if (status != RegStatus::Ok) return status;
  FileIdentity directory;
  status = key.identity(directory);
  if (status != RegStatus::Ok) return status;
  // A new file gets the key's permissions without the search bits.
  std::uint32_t permissions = directory.permissions() & 0666;
  std::shared_ptr<const Values> old;
  status = readValues(key, cache, old, &permissions);
  if (status != RegStatus::Ok) return status;
  std::vector<RegistryValue> values = *old;
  status = change(values);
  if (status != RegStatus::Ok) return status;
  const std::string text = formatRegistryValues(keyPath, values);
  if (text.size() > registryMaxFileBytes) return RegStatus::TooLarge;
  return key.replaceValuesFile(text, permissions);
}

// The value of a name in a list sorted by compareRegistryNames, or the place
// where it belongs.
template <class List>
auto lowerBoundByName(List& values, std::u16string_view name) {
  return std::lower_bound(values.begin(), values.end(), name, [](const RegistryValue& v, std::u16string_view n) {
    return compareRegistryNames(v.name, n) < 0;
  });
}

class DirectoryRegistryStore final : public RegistryStore {
 public:
  explicit DirectoryRegistryStore(const RegistryRootDirectories& roots) : roots_(roots) {}

  RegStatus openKey(HKEY parent, std::u16string_view path, RegAccess access, HKEY& key) override {
    key = HKEY{};
    Opened opened;
    RegStatus status = open(parent, path, false, false, opened);
    if (status != RegStatus::Ok) return status;
    status = opened.directory.checkAccess(access);
    if (status != RegStatus::Ok) return status;
    key = addHandle(std::move(opened), access);
    return RegStatus::Ok;
  }

  RegStatus createKey(HKEY parent, std::u16string_view path, bool openToEveryone, HKEY& key) override {
    key = HKEY{};
    Opened opened;
    const RegStatus status = open(parent, path, true, openToEveryone, opened);
    if (status != RegStatus::Ok) return status;
    key = addHandle(std::move(opened), RegAccess::ReadWrite);
    return RegStatus::Ok;
  }

  RegStatus duplicateKey(HKEY key, HKEY& copy) override {
    copy = HKEY{};
    if (KeyDirectoryRoots::isRoot(key)) {
      copy = key;
      return RegStatus::Ok;
    }
    const std::shared_ptr<const Handle> handle = find(key);
    if (!handle) return RegStatus::InvalidHandle;
    Opened opened;
    const RegStatus status = handle->directory.duplicate(opened.directory);
    if (status != RegStatus::Ok) return status;
    opened.path = handle->path;
    copy = addHandle(std::move(opened), handle->access);
    return RegStatus::Ok;
  }

  RegStatus closeKey(HKEY key) override {
    if (KeyDirectoryRoots::isRoot(key)) return RegStatus::Ok;
    const LockGuard guard(mutex_);
    return handles_.erase(key.value) == 1 ? RegStatus::Ok : RegStatus::InvalidHandle;
  }

  RegStatus enumKey(HKEY key, std::uint32_t index, std::u16string& name) override {
    name.clear();
    Opened opened;
    RegStatus status = open(key, {}, false, false, opened);
    if (status != RegStatus::Ok) return status;
    const std::int64_t readFrom = fileClockNow();
    FileIdentity identity;
    status = opened.directory.identity(identity);
    if (status != RegStatus::Ok) return status;
    std::shared_ptr<const Subkeys> keys = subkeyCache_.find(identity);
    if (!keys) {
      auto listed = std::make_shared<Subkeys>();
      status = opened.directory.listSubkeys(*listed);
      if (status != RegStatus::Ok) return status;
      subkeyCache_.keep(identity, readFrom, listed);
      keys = std::move(listed);
    }
    if (index >= keys->size()) return RegStatus::NotFound;
    name = (*keys)[index].first;
    return RegStatus::Ok;
  }

  RegStatus enumValue(HKEY key, std::uint32_t index, std::u16string& name) override {
    name.clear();
    Opened opened;
    RegStatus status = open(key, {}, false, false, opened);
    if (status != RegStatus::Ok) return status;
    std::shared_ptr<const Values> values;
    status = readValues(opened.directory, valuesCache_, values, nullptr);
    if (status != RegStatus::Ok) return status;
    if (index >= values->size()) return RegStatus::NotFound;
    name = (*values)[index].name;
    return RegStatus::Ok;
  }

  RegStatus queryValue(HKEY parent, std::u16string_view path, std::u16string_view name, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* size) override {
    if (!isValidRegistryValueName(name)) return RegStatus::InvalidName;
    std::shared_ptr<const Values> values;
    RegStatus status = readValuesQuickly(parent, path, values);
    if (status != RegStatus::Ok) {
      Opened opened;
      status = open(parent, path, false, false, opened);
      if (status != RegStatus::Ok) return status;
      if (opened.access == RegAccess::Write) return RegStatus::AccessDenied;
      status = readValues(opened.directory, valuesCache_, values, nullptr);
      if (status != RegStatus::Ok) return status;
    }
    // The reader gives the values sorted by name.
    const auto value = lowerBoundByName(*values, name);
    if (value == values->end() || compareRegistryNames(value->name, name) != 0) return RegStatus::NotFound;
    if (type != nullptr) *type = value->type;
    const auto needed = static_cast<std::uint32_t>(value->data.size());
    if (data != nullptr) {
      if (size == nullptr || *size < needed) {
        if (size != nullptr) *size = needed;
        return RegStatus::MoreData;
      }
      std::copy(value->data.begin(), value->data.end(), data);
    }
    if (size != nullptr) *size = needed;
    return RegStatus::Ok;
  }

  RegStatus setValue(HKEY parent, std::u16string_view path, std::u16string_view name, std::uint32_t type,
                     const std::uint8_t* data, std::uint32_t size) override {
    if (!isValidRegistryValueName(name)) return RegStatus::InvalidName;
    if (size > registryMaxValueBytes) return RegStatus::TooLarge;
    if (data == nullptr && size != 0) return RegStatus::InvalidName;
    Opened opened;
    const RegStatus status = openForChange(parent, path, opened);
    if (status != RegStatus::Ok) return status;
    return replaceValues(opened.directory, opened.path, valuesCache_, [&](std::vector<RegistryValue>& values) {
      const auto at = lowerBoundByName(values, name);
      if (at == values.end() || compareRegistryNames(at->name, name) != 0) {
        values.insert(at, RegistryValue{std::u16string(name), type, std::vector<std::uint8_t>(data, data + size)});
      } else {
        // The name keeps the case that it was created with.
        at->type = type;
        at->data.assign(data, data + size);
      }
      return RegStatus::Ok;
    });
  }

  RegStatus deleteValue(HKEY parent, std::u16string_view path, std::u16string_view name) override {
    if (!isValidRegistryValueName(name)) return RegStatus::InvalidName;
    Opened opened;
    const RegStatus status = openForChange(parent, path, opened);
    if (status != RegStatus::Ok) return status;
    return replaceValues(opened.directory, opened.path, valuesCache_, [&](std::vector<RegistryValue>& values) {
      const auto at = std::find_if(values.begin(), values.end(),
                                   [name](const RegistryValue& v) { return compareRegistryNames(v.name, name) == 0; });
      if (at == values.end()) return RegStatus::NotFound;
      values.erase(at);
      return RegStatus::Ok;
    });
  }

  RegStatus deleteKey(HKEY parent, std::u16string_view path) override {
    std::optional<std::vector<std::u16string_view>> components = splitKeyPath(path);
    if (!components) return RegStatus::InvalidName;
    // The key itself of a handle or a root cannot be deleted through an
    // empty path.
    if (components->empty()) return RegStatus::InvalidName;
    const std::u16string_view last = components->back();
    // The path of the key above: everything before the last component.
    const auto lastAt = static_cast<std::size_t>(last.data() - path.data());
    const std::u16string_view abovePath = path.substr(0, lastAt == 0 ? 0 : lastAt - 1);
    Opened above;
    const RegStatus status = open(parent, abovePath, false, false, above);
    if (status != RegStatus::Ok) return status;
    return above.directory.deleteSubkey(last);
  }

  RegStatus openToEveryone(HKEY key) override {
    const std::shared_ptr<const Handle> handle = find(key);
    if (!handle) return KeyDirectoryRoots::isRoot(key) ? RegStatus::AccessDenied : RegStatus::InvalidHandle;
    if (handle->access != RegAccess::ReadChangePermissions) return RegStatus::AccessDenied;
    return handle->directory.openToEveryone();
  }

 private:
  struct Handle {
    KeyDirectory directory;
    std::u16string path;  // for the values file's section line
    RegAccess access = RegAccess::Read;
  };
  // A key opened for one call, or the key of a handle.
  struct Opened {
    KeyDirectory directory;
    std::u16string path;
    RegAccess access = RegAccess::ReadWrite;
  };
  // The key that a path starts from: a root's or a handle's.
  struct Start {
    std::shared_ptr<const KeyDirectory> directory;
    std::u16string path;
    RegAccess access = RegAccess::ReadWrite;
  };

  std::shared_ptr<const Handle> find(HKEY key) {
    const LockGuard guard(mutex_);
    const auto at = handles_.find(key.value);
    return at == handles_.end() ? nullptr : at->second;
  }

  HKEY addHandle(Opened&& opened, RegAccess access) {
    auto handle = std::make_shared<Handle>();
    handle->directory = std::move(opened.directory);
    handle->path = std::move(opened.path);
    handle->access = access;
    const LockGuard guard(mutex_);
    // Handles are never reused, so a stale one finds nothing.
    const HKEY key{nextHandle_++};
    handles_.emplace(key.value, std::move(handle));
    return key;
  }

  RegStatus openForChange(HKEY parent, std::u16string_view path, Opened& opened) {
    const RegStatus status = open(parent, path, false, false, opened);
    if (status != RegStatus::Ok) return status;
    if (opened.access == RegAccess::Read || opened.access == RegAccess::ReadChangePermissions)
      return RegStatus::AccessDenied;
    return RegStatus::Ok;
  }

  // The key parent\path, opened for this call: its directory and its path;
  // missing keys are made when `create` says so. A root directory that was
  // replaced since it was opened is opened anew.
  RegStatus open(HKEY parent, std::u16string_view path, bool create, bool openToEveryone, Opened& opened) {
    const std::optional<std::vector<std::u16string_view>> components = splitKeyPath(path);
    if (!components) return RegStatus::InvalidName;
    for (int attempt = 0;; ++attempt) {
      const RegStatus status = openOnce(parent, *components, create, openToEveryone, opened);
      if (status != RegStatus::NotFound) return status;
      if (attempt == 0 && roots_.forgetReplaced(parent)) continue;
      // A key on the way that a delete removed while this call made a
      // subkey in it is made anew.
      if (!create || attempt >= 3) return status;
    }
  }

  RegStatus startOf(HKEY parent, bool create, Start& start) {
    if (KeyDirectoryRoots::isRoot(parent)) {
      const RegStatus status = roots_.open(parent, create, start.directory);
      if (status != RegStatus::Ok) return status;
      start.path = registryRootName(parent);
      start.access = RegAccess::ReadWrite;
      return RegStatus::Ok;
    }
    const std::shared_ptr<const Handle> handle = find(parent);
    if (!handle) return RegStatus::InvalidHandle;
    start.directory = std::shared_ptr<const KeyDirectory>(handle, &handle->directory);
    start.path = handle->path;
    start.access = handle->access;
    return RegStatus::Ok;
  }

  // The values of parent\path by the quick way: the values file opened in
  // one step. Anything but success sends the caller the careful way.
  RegStatus readValuesQuickly(HKEY parent, std::u16string_view path, std::shared_ptr<const Values>& values) {
    const std::optional<std::vector<std::u16string_view>> components = splitKeyPath(path);
    if (!components || components->empty()) return RegStatus::NotFound;
    Start start;
    if (startOf(parent, false, start) != RegStatus::Ok) return RegStatus::NotFound;
    ValuesFile file;
    if (start.directory->openValuesBelow(*components, file) != RegStatus::Ok) return RegStatus::NotFound;
    return readValuesFile(file, valuesCache_, values, nullptr);
  }

  RegStatus openOnce(HKEY parent, const std::vector<std::u16string_view>& components, bool create, bool openToEveryone,
                     Opened& opened) {
    Start start;
    const RegStatus started = startOf(parent, create, start);
    if (started != RegStatus::Ok) return started;
    opened.path = start.path;
    // The handle's own access counts only for its own key.
    opened.access = components.empty() ? start.access : RegAccess::ReadWrite;
    return start.directory->openBelow(components, create, openToEveryone, KeyDirectoryRoots::isRoot(parent),
                                      opened.directory, opened.path);
  }

  KeyDirectoryRoots roots_;
  ListingCache<Subkeys> subkeyCache_;
  ListingCache<Values> valuesCache_;

  Mutex mutex_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<const Handle>> handles_ ORX_GUARDED_BY(mutex_);
  std::uintptr_t nextHandle_ ORX_GUARDED_BY(mutex_) = 0x1000;
};

}  // namespace

std::unique_ptr<RegistryStore> makeDirectoryRegistryStore(const RegistryRootDirectories& roots) {
  return std::make_unique<DirectoryRegistryStore>(roots);
}

}  // namespace ORXBASE_NAMESPACE
