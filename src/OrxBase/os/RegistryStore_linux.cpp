// The registry store in directories: a root is a directory, a key a
// directory below it, a key's values one file in it.
//
// Every name is looked up one component at a time relative to the directory
// above it (openat with O_NOFOLLOW), after the portable rules have refused
// "." and ".." and NUL and written '/' as "%2F", so nothing reaches outside a
// root and no symbolic
// link is followed. A name is found in its own case first and otherwise by a
// scan of the directory under compareRegistryNames.
//
// A change of values holds flock on the key's directory (the kernel drops it
// when its holder dies, however it dies), reads the values file, writes the
// new one to "%values.tmp", flushes it, renames it over "%values.reg" and
// flushes the directory. Only the holder of the lock writes the temporary
// file, so one that a dead writer left behind is simply written over.
// Readers take no lock: the rename shows them the old file or the new one.
// Making a subkey holds a shared flock on the key above it, which deleting
// that key holds exclusively: a delete sees the subkey and fails, or the
// make finds the key gone and makes it anew, and a failed delete has
// removed nothing.
//
// Files are opened O_NONBLOCK and must be regular: a FIFO or a device in a
// key is a damaged values file, never a wait. A key made open to every user
// is opened before its rights change (fchmod on the descriptor), so that a
// name swapped for a symbolic link meanwhile changes nothing outside.
//
// Listings (a key's subkeys, a values file's parsed values) are kept while
// the directory or file is unchanged, which its identity and change time
// tell: enumerating n entries one index at a time costs one listing, not n.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/Mutex.h"
#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryStore.h"
#include "OrxBase/os/RegistryStore_p.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {
namespace {

using namespace registry_detail;

RegStatus statusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return RegStatus::NotFound;
    case EACCES:
    case EPERM:
      return RegStatus::AccessDenied;
    case ENAMETOOLONG:
      return RegStatus::InvalidName;
    case ENOTEMPTY:
    case EEXIST:
      return RegStatus::NotEmpty;
    default:
      return RegStatus::IoError;
  }
}

bool hasAccess(int dirFd, const char* name, int mode) {
  return ::faccessat(dirFd, name, mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// Takes flock on an open directory, waiting for it; false with errno.
bool lockDirectory(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Calls visit for each entry of an open directory (with a descriptor of the
// directory) until it returns false.
RegStatus visitEntries(int dirFd, const std::function<bool(const dirent&, int)>& visit) {
  UniqueFd opened(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.valid()) return statusFromErrno(errno);
  DIR* dir = ::fdopendir(opened.get());
  if (dir == nullptr) return statusFromErrno(errno);
  // The stream owns the descriptor now; closedir closes it.
  const int fd = opened.release();
  RegStatus status = RegStatus::Ok;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) status = statusFromErrno(errno);
      break;
    }
    if (!visit(*entry, fd)) break;
  }
  ::closedir(dir);
  return status;
}

// A listing kept for a file or directory while it stays as it was read.
// Every change of its entries or bytes (the store's own changes rename a new
// file into place) moves its change time, which nobody can set back; the
// identity, size and link count check once more. A change within the file
// system clock's granularity of the moment of reading may leave the change
// time as it was, so what was read while the file was that fresh is not
// kept (build tools treat "racily clean" files so).
template <class Listing>
class ListingCache {
 public:
  // The time to give keep() for a listing read after this call.
  static timespec now() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
  }

  std::shared_ptr<const Listing> find(const struct stat& st) {
    const LockGuard guard(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.listing && same(entry.st, st)) return entry.listing;
    }
    return nullptr;
  }

  void keep(const struct stat& st, const timespec& readFrom, std::shared_ptr<const Listing> listing) {
    if (!settledBefore(st.st_ctim, readFrom)) return;
    const LockGuard guard(mutex_);
    for (Entry& entry : entries_) {
      if (entry.listing && entry.st.st_dev == st.st_dev && entry.st.st_ino == st.st_ino) {
        entry = Entry{st, std::move(listing)};
        return;
      }
    }
    entries_[next_] = Entry{st, std::move(listing)};
    next_ = (next_ + 1) % entries_.size();
  }

 private:
  struct Entry {
    struct stat st {};
    std::shared_ptr<const Listing> listing;
  };

  static bool same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_nlink == b.st_nlink &&
           a.st_mode == b.st_mode && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
  }

  // Whether the change time lies well before the reading began: more than
  // the coarsest clock tick of file times (10 ms), with room to spare.
  static bool settledBefore(const timespec& changed, const timespec& readFrom) {
    constexpr long long kMarginNanoseconds = 50'000'000;
    const long long changedAt = static_cast<long long>(changed.tv_sec) * 1'000'000'000 + changed.tv_nsec;
    const long long readAt = static_cast<long long>(readFrom.tv_sec) * 1'000'000'000 + readFrom.tv_nsec;
    return changedAt + kMarginNanoseconds < readAt;
  }

  Mutex mutex_;
  std::array<Entry, 16> entries_ ORX_GUARDED_BY(mutex_) = {};
  std::size_t next_ ORX_GUARDED_BY(mutex_) = 0;
};

using Subkeys = std::vector<std::pair<std::u16string, std::string>>;
using Values = std::vector<RegistryValue>;

// The directory entries of an open directory that are keys, by name.
RegStatus listSubkeys(int dirFd, std::vector<std::pair<std::u16string, std::string>>& keys) {
  keys.clear();
  const RegStatus status = visitEntries(dirFd, [&keys](const dirent& entry, int fd) {
    std::optional<std::u16string> name = keyNameFromDirectoryName(entry.d_name);
    if (!name) return true;
    bool isDirectory = entry.d_type == DT_DIR;
    if (entry.d_type == DT_UNKNOWN) {
      struct stat st {};
      isDirectory = ::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDirectory) keys.emplace_back(std::move(*name), entry.d_name);
    return true;
  });
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return compareRegistryNames(a.first, b.first) < 0; });
  return status;
}

// Whether a key's directory holds nothing but the store's own files; NotEmpty
// when it holds anything else (a subkey or a foreign file).
RegStatus holdsOnlyItsValues(int dirFd) {
  bool foreign = false;
  const RegStatus status = visitEntries(dirFd, [&foreign](const dirent& entry, int) {
    const std::string_view name = entry.d_name;
    foreign = name != "." && name != ".." && name != valuesFileName && name != temporaryValuesFileName;
    return !foreign;
  });
  return status == RegStatus::Ok && foreign ? RegStatus::NotEmpty : status;
}

// The directory name of the subkey `name` of dirFd as it stands there, found
// in its own case first; empty when there is none.
RegStatus findSubkey(int dirFd, std::u16string_view name, std::string& found, std::u16string& storedName) {
  std::string exact = directoryNameFromKeyName(name);
  struct stat st {};
  if (::fstatat(dirFd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISDIR(st.st_mode)) return RegStatus::NotFound;
    found = std::move(exact);
    storedName = name;
    return RegStatus::Ok;
  }
  if (errno != ENOENT) return statusFromErrno(errno);
  std::vector<std::pair<std::u16string, std::string>> keys;
  const RegStatus status = listSubkeys(dirFd, keys);
  if (status != RegStatus::Ok) return status;
  for (auto& key : keys) {
    if (compareRegistryNames(key.first, name) == 0) {
      found = std::move(key.second);
      storedName = std::move(key.first);
      return RegStatus::Ok;
    }
  }
  return RegStatus::NotFound;
}

RegStatus writeAll(int fd, const std::string& text) {
  return writeAllToFileDescriptor(fd, text.data(), text.size()) ? RegStatus::Ok : statusFromErrno(errno);
}

// The values of an open values file, parsed or as kept from an earlier
// reading of the same file.
RegStatus readValuesFile(const UniqueFd& file, ListingCache<Values>& cache, std::shared_ptr<const Values>& values,
                         mode_t* fileMode) {
  values.reset();
  const timespec readFrom = ListingCache<Values>::now();
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return statusFromErrno(errno);
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > registryMaxFileBytes) return RegStatus::Malformed;
  if (fileMode != nullptr) *fileMode = st.st_mode & 07777;
  values = cache.find(st);
  if (values) return RegStatus::Ok;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return statusFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  auto parsed = std::make_shared<Values>();
  if (!parseRegistryValues(text, *parsed)) return RegStatus::Malformed;
  // A file that changed while it was read is not kept.
  struct stat after {};
  if (::fstat(file.get(), &after) == 0 && after.st_ctim.tv_sec == st.st_ctim.tv_sec &&
      after.st_ctim.tv_nsec == st.st_ctim.tv_nsec && static_cast<std::size_t>(after.st_size) == got)
    cache.keep(st, readFrom, parsed);
  values = std::move(parsed);
  return RegStatus::Ok;
}

// Opens a key's values file for reading: never follows a symbolic link and
// never waits (a FIFO opens at once and is then refused as no regular file).
int openValuesFile(int keyFd) {
  return ::openat(keyFd, valuesFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// The status of a values file that did not open: none at all is no values;
// a symbolic link in its place is a damaged file.
RegStatus valuesFileOpenStatus(int error) {
  if (error == ENOENT) return RegStatus::Ok;
  if (error == ELOOP) return RegStatus::Malformed;
  return statusFromErrno(error);
}

// The values of a key; none when it has no values file.
RegStatus readValues(int keyFd, ListingCache<Values>& cache, std::shared_ptr<const Values>& values,
                     mode_t* fileMode) {
  static const std::shared_ptr<const Values> none = std::make_shared<const Values>();
  values = none;
  const UniqueFd file(openValuesFile(keyFd));
  if (!file.valid()) return valuesFileOpenStatus(errno);
  return readValuesFile(file, cache, values, fileMode);
}

// Opens a path below dirFd in one step, refusing to pass any symbolic link
// or to leave dirFd; -1 with errno otherwise (ENOSYS on an old kernel). The
// components were checked, so this is only the quick way to what the walk
// one component at a time finds when every name is in its stored case.
int openBeneath(int dirFd, const std::string& relative, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof how));
}

std::string relativePath(const std::vector<std::u16string_view>& components) {
  std::string relative;
  for (const std::u16string_view component : components) {
    if (!relative.empty()) relative += '/';
    relative += directoryNameFromKeyName(component);
  }
  return relative;
}

// The values of the key as a change leaves them, replaced atomically under
// the key's lock. The change may refuse (its status is returned).
RegStatus replaceValues(int keyFd, std::u16string_view keyPath, ListingCache<Values>& cache,
                        const std::function<RegStatus(std::vector<RegistryValue>&)>& change) {
  const UniqueFd lock(::openat(keyFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock.valid() || !lockDirectory(lock.get(), LOCK_EX)) return statusFromErrno(errno);
  struct stat dirStat {};
  if (::fstat(keyFd, &dirStat) != 0) return statusFromErrno(errno);
  // A new file gets the key's permissions without the search bits.
  mode_t mode = dirStat.st_mode & 0666;
  std::shared_ptr<const Values> old;
  RegStatus status = readValues(keyFd, cache, old, &mode);
  if (status != RegStatus::Ok) return status;
  std::vector<RegistryValue> values = *old;
  status = change(values);
  if (status != RegStatus::Ok) return status;
  const std::string text = formatRegistryValues(keyPath, values);
  if (text.size() > registryMaxFileBytes) return RegStatus::TooLarge;

  ::unlinkat(keyFd, temporaryValuesFileName, 0);
  UniqueFd file(::openat(keyFd, temporaryValuesFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return statusFromErrno(errno);
  status = writeAll(file.get(), text);
  if (status == RegStatus::Ok && ::fchmod(file.get(), mode) != 0) status = statusFromErrno(errno);
  if (status == RegStatus::Ok && ::fsync(file.get()) != 0) status = statusFromErrno(errno);
  if (status == RegStatus::Ok && !file.close()) status = statusFromErrno(errno);
  if (status == RegStatus::Ok && ::renameat(keyFd, temporaryValuesFileName, keyFd, valuesFileName) != 0)
    status = statusFromErrno(errno);
  if (status != RegStatus::Ok) {
    ::unlinkat(keyFd, temporaryValuesFileName, 0);
    return status == RegStatus::NotEmpty ? RegStatus::IoError : status;
  }
  // The rename is durable only once the directory is.
  if (::fsync(keyFd) != 0) return statusFromErrno(errno);
  return RegStatus::Ok;
}

bool makeDirectories(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash), mode)) return false;
  return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

class DirectoryRegistryStore final : public RegistryStore {
 public:
  explicit DirectoryRegistryStore(const RegistryRootDirectories& roots) : roots_(roots) {}

  RegStatus openKey(HKEY parent, std::u16string_view path, RegAccess access, HKEY& key) override {
    key = HKEY{};
    Opened opened;
    RegStatus status = open(parent, path, false, false, opened);
    if (status != RegStatus::Ok) return status;
    status = checkAccess(opened.fd.get(), access);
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
    if (!registryRootName(key).empty()) {
      copy = key;
      return RegStatus::Ok;
    }
    const std::shared_ptr<const Handle> handle = find(key);
    if (!handle) return RegStatus::InvalidHandle;
    Opened opened;
    opened.fd = UniqueFd(::fcntl(handle->fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!opened.fd.valid()) return statusFromErrno(errno);
    opened.path = handle->path;
    copy = addHandle(std::move(opened), handle->access);
    return RegStatus::Ok;
  }

  RegStatus closeKey(HKEY key) override {
    if (!registryRootName(key).empty()) return RegStatus::Ok;
    const LockGuard guard(mutex_);
    return handles_.erase(key.value) == 1 ? RegStatus::Ok : RegStatus::InvalidHandle;
  }

  RegStatus enumKey(HKEY key, std::uint32_t index, std::u16string& name) override {
    name.clear();
    Opened opened;
    RegStatus status = open(key, {}, false, false, opened);
    if (status != RegStatus::Ok) return status;
    const timespec readFrom = ListingCache<Subkeys>::now();
    struct stat st {};
    if (::fstat(opened.fd.get(), &st) != 0) return statusFromErrno(errno);
    std::shared_ptr<const Subkeys> keys = subkeyCache_.find(st);
    if (!keys) {
      auto listed = std::make_shared<Subkeys>();
      status = listSubkeys(opened.fd.get(), *listed);
      if (status != RegStatus::Ok) return status;
      subkeyCache_.keep(st, readFrom, listed);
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
    status = readValues(opened.fd.get(), valuesCache_, values, nullptr);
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
      status = readValues(opened.fd.get(), valuesCache_, values, nullptr);
      if (status != RegStatus::Ok) return status;
    }
    // The reader gives the values sorted by name.
    const auto value = std::lower_bound(values->begin(), values->end(), name,
                                        [](const RegistryValue& v, std::u16string_view n) {
                                          return compareRegistryNames(v.name, n) < 0;
                                        });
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
    return replaceValues(opened.fd.get(), opened.path, valuesCache_, [&](std::vector<RegistryValue>& values) {
      const auto at = std::lower_bound(values.begin(), values.end(), name, [](const RegistryValue& v, std::u16string_view n) {
        return compareRegistryNames(v.name, n) < 0;
      });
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
    return replaceValues(opened.fd.get(), opened.path, valuesCache_, [&](std::vector<RegistryValue>& values) {
      const auto at = std::find_if(values.begin(), values.end(), [name](const RegistryValue& v) {
        return compareRegistryNames(v.name, name) == 0;
      });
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
    RegStatus status = open(parent, abovePath, false, false, above);
    if (status != RegStatus::Ok) return status;
    std::string directory;
    std::u16string storedName;
    status = findSubkey(above.fd.get(), last, directory, storedName);
    if (status != RegStatus::Ok) return status;
    const UniqueFd key(::openat(above.fd.get(), directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!key.valid()) return statusFromErrno(errno);
    // Held exclusively, the lock keeps out the making of subkeys (which
    // holds it shared) as well as changes of the values.
    if (!lockDirectory(key.get(), LOCK_EX)) return statusFromErrno(errno);
    // Subkeys, and files that a person put there, keep the key: nothing is
    // removed before it is sure that the directory can go.
    status = holdsOnlyItsValues(key.get());
    if (status != RegStatus::Ok) return status;
    if (!hasAccess(above.fd.get(), ".", W_OK | X_OK)) return RegStatus::AccessDenied;
    if (::unlinkat(key.get(), valuesFileName, 0) != 0 && errno != ENOENT) return statusFromErrno(errno);
    ::unlinkat(key.get(), temporaryValuesFileName, 0);
    if (::unlinkat(above.fd.get(), directory.c_str(), AT_REMOVEDIR) != 0) return statusFromErrno(errno);
    return RegStatus::Ok;
  }

  RegStatus openToEveryone(HKEY key) override {
    const std::shared_ptr<const Handle> handle = find(key);
    if (!handle) return registryRootName(key).empty() ? RegStatus::InvalidHandle : RegStatus::AccessDenied;
    if (handle->access != RegAccess::ReadChangePermissions) return RegStatus::AccessDenied;
    // The values file is changed through its own descriptor, and only when
    // it is a regular file: a symbolic link or a FIFO put in its place is
    // neither followed nor waited for.
    const UniqueFd file(openValuesFile(handle->fd.get()));
    if (!file.valid()) {
      const RegStatus status = valuesFileOpenStatus(errno);
      if (status != RegStatus::Ok) return status;
    } else {
      struct stat st {};
      if (::fstat(file.get(), &st) != 0) return statusFromErrno(errno);
      if (!S_ISREG(st.st_mode)) return RegStatus::Malformed;
    }
    if (::fchmod(handle->fd.get(), 0777) != 0) return statusFromErrno(errno);
    if (file.valid() && ::fchmod(file.get(), 0666) != 0) return statusFromErrno(errno);
    return RegStatus::Ok;
  }

 private:
  struct Handle {
    UniqueFd fd;
    std::u16string path;  // for the values file's section line
    RegAccess access = RegAccess::Read;
  };
  // A key opened for one call, or the key of a handle.
  struct Opened {
    UniqueFd fd;
    std::u16string path;
    RegAccess access = RegAccess::ReadWrite;
  };

  const std::string* rootDirectory(HKEY root) const {
    if (root == HKEY_CLASSES_ROOT) return &roots_.classesRoot;
    if (root == HKEY_CURRENT_USER) return &roots_.currentUser;
    if (root == HKEY_LOCAL_MACHINE) return &roots_.localMachine;
    if (root == HKEY_USERS) return &roots_.users;
    return nullptr;
  }

  std::shared_ptr<const Handle> find(HKEY key) {
    const LockGuard guard(mutex_);
    const auto at = handles_.find(key.value);
    return at == handles_.end() ? nullptr : at->second;
  }

  HKEY addHandle(Opened&& opened, RegAccess access) {
    auto handle = std::make_shared<Handle>();
    handle->fd = std::move(opened.fd);
    handle->path = std::move(opened.path);
    handle->access = access;
    const LockGuard guard(mutex_);
    // Handles are never reused, so a stale one finds nothing.
    const HKEY key{nextHandle_++};
    handles_.emplace(key.value, std::move(handle));
    return key;
  }

  static RegStatus checkAccess(int fd, RegAccess access) {
    const bool read = access != RegAccess::Write;
    const bool write = access == RegAccess::Write || access == RegAccess::ReadWrite;
    if (read) {
      if (!hasAccess(fd, ".", R_OK | X_OK)) return RegStatus::AccessDenied;
      if (!hasAccess(fd, valuesFileName, R_OK) && errno != ENOENT) return RegStatus::AccessDenied;
    }
    if (write && !hasAccess(fd, ".", R_OK | W_OK | X_OK)) return RegStatus::AccessDenied;
    if (access == RegAccess::ReadChangePermissions) {
      struct stat st {};
      if (::fstat(fd, &st) != 0) return statusFromErrno(errno);
      if (::geteuid() != 0 && st.st_uid != ::geteuid()) return RegStatus::AccessDenied;
    }
    return RegStatus::Ok;
  }

  // The key at the end of a path is opened for reading (to list it, lock it
  // and flush it); the keys on the way are only passed through, which needs
  // no more than the search right, as in the registry.
  static int directoryFlags(bool isTarget) {
    return (isTarget ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC;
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
      if (attempt == 0 && forgetReplacedRoot(parent)) continue;
      // A key on the way that a delete removed while this call made a
      // subkey in it is made anew.
      if (!create || attempt >= 3) return status;
    }
  }

  // Makes the subkey `component` of the key open at dirFd, holding the
  // key's lock shared so that no delete removes the key meanwhile (a root,
  // which no delete removes, needs none). `made` tells whether this call
  // made it; NotFound when the key above was deleted before.
  static RegStatus makeSubkey(int dirFd, bool aboveIsRoot, std::u16string_view component, std::string& directory,
                              std::u16string& storedName, bool& made) {
    made = false;
    UniqueFd lock;
    if (!aboveIsRoot) {
      lock = UniqueFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!lock.valid() || !lockDirectory(lock.get(), LOCK_SH)) return statusFromErrno(errno);
    }
    directory = directoryNameFromKeyName(component);
    storedName = component;
    if (::mkdirat(dirFd, directory.c_str(), 0777) == 0) {
      made = true;
      return RegStatus::Ok;
    }
    // Made meanwhile by another writer.
    if (errno == EEXIST) return findSubkey(dirFd, component, directory, storedName);
    return statusFromErrno(errno);
  }

  // The directory that a path starts from: a root's or a handle's.
  struct Start {
    std::shared_ptr<const UniqueFd> fd;
    std::u16string path;
    RegAccess access = RegAccess::ReadWrite;
  };

  RegStatus startOf(HKEY parent, bool create, Start& start) {
    if (const std::string* root = rootDirectory(parent)) {
      start.fd = rootFd(parent, *root, create);
      if (!start.fd) return statusFromErrno(errno);
      start.path = registryRootName(parent);
      start.access = RegAccess::ReadWrite;
      return RegStatus::Ok;
    }
    const std::shared_ptr<const Handle> handle = find(parent);
    if (!handle) return RegStatus::InvalidHandle;
    start.fd = std::shared_ptr<const UniqueFd>(handle, &handle->fd);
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
    const UniqueFd file(openBeneath(start.fd->get(), relativePath(*components) + "/" + valuesFileName,
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return RegStatus::NotFound;
    return readValuesFile(file, valuesCache_, values, nullptr);
  }

  RegStatus openOnce(HKEY parent, const std::vector<std::u16string_view>& components, bool create,
                     bool openToEveryone, Opened& opened) {
    Start start;
    const RegStatus started = startOf(parent, create, start);
    if (started != RegStatus::Ok) return started;
    opened.path = start.path;
    // The handle's own access counts only for its own key.
    opened.access = components.empty() ? start.access : RegAccess::ReadWrite;
    if (components.empty()) {
      opened.fd = UniqueFd(::openat(start.fd->get(), ".", directoryFlags(true)));
      return opened.fd.valid() ? RegStatus::Ok : statusFromErrno(errno);
    }
    opened.fd = UniqueFd(openBeneath(start.fd->get(), relativePath(components), directoryFlags(true)));
    if (opened.fd.valid()) {
      for (const std::u16string_view component : components) opened.path = joinKeyPath(opened.path, component);
      return RegStatus::Ok;
    }
    // One component at a time: names in another case, keys to make.
    UniqueFd current;
    int currentFd = start.fd->get();
    for (std::size_t i = 0; i < components.size(); ++i) {
      const std::u16string_view component = components[i];
      const bool last = i + 1 == components.size();
      std::string directory;
      std::u16string storedName;
      RegStatus status = findSubkey(currentFd, component, directory, storedName);
      bool made = false;
      if (status == RegStatus::NotFound && create) {
        status = makeSubkey(currentFd, i == 0 && rootDirectory(parent) != nullptr, component, directory, storedName, made);
      }
      if (status != RegStatus::Ok) return status;
      UniqueFd next(::openat(currentFd, directory.c_str(), directoryFlags(last) | O_NOFOLLOW));
      if (!next.valid()) return statusFromErrno(errno);
      // The rights change through the descriptor of what was opened: a
      // directory swapped for a symbolic link since it was made is not
      // followed.
      if (made && last && openToEveryone && ::fchmod(next.get(), 0777) != 0) return statusFromErrno(errno);
      current = std::move(next);
      currentFd = current.get();
      opened.path = joinKeyPath(opened.path, storedName);
    }
    opened.fd = std::move(current);
    return RegStatus::Ok;
  }

  // A root's directory stays open (for passing through only) from its first
  // use, which saves the walk down its native path on every call.
  std::shared_ptr<const UniqueFd> rootFd(HKEY root, const std::string& directory, bool create) {
    RootCache& cache = rootCaches_[root.value - HKEY_CLASSES_ROOT.value];
    const LockGuard guard(cache.mutex);
    if (cache.fd) return cache.fd;
    UniqueFd fd(::open(directory.c_str(), directoryFlags(false)));
    if (!fd.valid() && errno == ENOENT && create) {
      makeDirectories(directory, root == HKEY_CURRENT_USER ? 0700 : 0755);
      fd = UniqueFd(::open(directory.c_str(), directoryFlags(false)));
    }
    if (!fd.valid()) return nullptr;
    cache.fd = std::make_shared<const UniqueFd>(std::move(fd));
    return cache.fd;
  }

  // Drops a root's open directory when its native path names another
  // directory now (or none); true when it did.
  bool forgetReplacedRoot(HKEY root) {
    const std::string* directory = rootDirectory(root);
    if (directory == nullptr) return false;
    RootCache& cache = rootCaches_[root.value - HKEY_CLASSES_ROOT.value];
    const LockGuard guard(cache.mutex);
    if (!cache.fd) return false;
    struct stat now {};
    struct stat held {};
    if (::stat(directory->c_str(), &now) == 0 && ::fstat(cache.fd->get(), &held) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino)
      return false;
    cache.fd.reset();
    return true;
  }

  struct RootCache {
    Mutex mutex;
    std::shared_ptr<const UniqueFd> fd ORX_GUARDED_BY(mutex);
  };
  RootCache rootCaches_[4];

  ListingCache<Subkeys> subkeyCache_;
  ListingCache<Values> valuesCache_;

  const RegistryRootDirectories roots_;
  Mutex mutex_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<const Handle>> handles_ ORX_GUARDED_BY(mutex_);
  std::uintptr_t nextHandle_ ORX_GUARDED_BY(mutex_) = 0x1000;
};

}  // namespace

std::unique_ptr<RegistryStore> makeDirectoryRegistryStore(const RegistryRootDirectories& roots) {
  return std::make_unique<DirectoryRegistryStore>(roots);
}

}  // namespace ORXBASE_NAMESPACE
