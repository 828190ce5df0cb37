// The registry store's keys in directories: a root is a directory, a key a
// directory below it, a key's values one file in it.
//
// Every name is looked up one component at a time relative to the directory
// above it (openat with O_NOFOLLOW), after the portable rules have refused
// "." and ".." and NUL and written '/' as "%2F", so nothing reaches outside a
// root and no symbolic link is followed. A name is found in its own case
// first and otherwise by a scan of the directory under compareRegistryNames.
// When every name is in its stored case, openat2 with RESOLVE_BENEATH opens
// the whole path in one step.
//
// A change of values holds flock on the key's directory (the kernel drops it
// when its holder dies, however it dies) and writes the new file to
// "%values.tmp", flushes it, renames it over "%values.reg" and flushes the
// directory. Only the holder of the lock writes the temporary file, so one
// that a dead writer left behind is simply written over. Readers take no
// lock: the rename shows them the old file or the new one. Making a subkey
// holds a shared flock on the key above it, which deleting that key holds
// exclusively: a delete sees the subkey and fails, or the make finds the key
// gone and makes it anew, and a failed delete has removed nothing.
//
// Files are opened O_NONBLOCK and must be regular: a FIFO or a device in a
// key is a damaged values file, never a wait. A key made open to every user
// is opened before its rights change (fchmod on the descriptor), so that a
// name swapped for a symbolic link meanwhile changes nothing outside.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/KeyDirectory_p.h"
#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryStore.h"
#include "OrxBase/os/RegistryStore_p.h"

namespace ORXBASE_NAMESPACE::registry_detail {
namespace {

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

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

RegStatus identityOf(int fd, FileIdentity& identity) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return statusFromErrno(errno);
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.links = st.st_nlink;
  identity.mode = st.st_mode;
  identity.changedAt = nanoseconds(st.st_ctim);
  identity.modifiedAt = nanoseconds(st.st_mtim);
  return RegStatus::Ok;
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

// The directory entries of an open directory that are keys, by name.
RegStatus listSubkeysOf(int dirFd, Subkeys& keys) {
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
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return compareRegistryNames(a.first, b.first) < 0; });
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
  Subkeys keys;
  const RegStatus status = listSubkeysOf(dirFd, keys);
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

// The status of a values file that did not open: none at all is no values;
// a symbolic link in its place is a damaged file.
RegStatus valuesFileOpenStatus(int error) {
  if (error == ENOENT) return RegStatus::Ok;
  if (error == ELOOP) return RegStatus::Malformed;
  return statusFromErrno(error);
}

// Opens a key's values file for reading: never follows a symbolic link and
// never waits (a FIFO opens at once and is then refused as no regular file).
int openValuesFileAt(int keyFd) {
  return ::openat(keyFd, valuesFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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

// The key at the end of a path is opened for reading (to list it, lock it
// and flush it); the keys on the way are only passed through, which needs
// no more than the search right, as in the registry.
int directoryFlags(bool isTarget) { return (isTarget ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC; }

// Makes the subkey `component` of the key open at dirFd, holding the
// key's lock shared so that no delete removes the key meanwhile (a root,
// which no delete removes, needs none). `made` tells whether this call
// made it; NotFound when the key above was deleted before.
RegStatus makeSubkey(int dirFd, bool aboveIsRoot, std::u16string_view component, std::string& directory,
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

bool makeDirectories(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash), mode)) return false;
  return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace

bool FileIdentity::regularFile() const noexcept { return S_ISREG(mode); }

RegStatus ValuesFile::identity(FileIdentity& identity) const { return identityOf(fd_.get(), identity); }

RegStatus ValuesFile::read(std::size_t size, std::string& text) const {
  text.assign(size, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd_.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return statusFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return RegStatus::Ok;
}

RegStatus KeyDirectory::identity(FileIdentity& identity) const { return identityOf(fd_.get(), identity); }

RegStatus KeyDirectory::duplicate(KeyDirectory& copy) const {
  copy.fd_ = UniqueFd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  return copy.fd_.valid() ? RegStatus::Ok : statusFromErrno(errno);
}

RegStatus KeyDirectory::checkAccess(RegAccess access) const {
  const int fd = fd_.get();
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

RegStatus KeyDirectory::openBelow(const std::vector<std::u16string_view>& components, bool create, bool openToEveryone,
                                  bool isRoot, KeyDirectory& opened, std::u16string& path) const {
  if (components.empty()) {
    opened.fd_ = UniqueFd(::openat(fd_.get(), ".", directoryFlags(true)));
    return opened.fd_.valid() ? RegStatus::Ok : statusFromErrno(errno);
  }
  opened.fd_ = UniqueFd(openBeneath(fd_.get(), relativePath(components), directoryFlags(true)));
  if (opened.fd_.valid()) {
    for (const std::u16string_view component : components) path = joinKeyPath(path, component);
    return RegStatus::Ok;
  }
  // One component at a time: names in another case, keys to make.
  UniqueFd current;
  int currentFd = fd_.get();
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::u16string_view component = components[i];
    const bool last = i + 1 == components.size();
    std::string directory;
    std::u16string storedName;
    RegStatus status = findSubkey(currentFd, component, directory, storedName);
    bool made = false;
    if (status == RegStatus::NotFound && create) {
      status = makeSubkey(currentFd, i == 0 && isRoot, component, directory, storedName, made);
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
    path = joinKeyPath(path, storedName);
  }
  opened.fd_ = std::move(current);
  return RegStatus::Ok;
}

RegStatus KeyDirectory::openValuesBelow(const std::vector<std::u16string_view>& components, ValuesFile& file) const {
  UniqueFd fd(openBeneath(fd_.get(), relativePath(components) + "/" + valuesFileName,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return RegStatus::NotFound;
  file = ValuesFile(std::move(fd));
  return RegStatus::Ok;
}

RegStatus KeyDirectory::listSubkeys(Subkeys& keys) const { return listSubkeysOf(fd_.get(), keys); }

RegStatus KeyDirectory::openValuesFile(ValuesFile& file) const {
  UniqueFd fd(openValuesFileAt(fd_.get()));
  if (!fd.valid()) return valuesFileOpenStatus(errno);
  file = ValuesFile(std::move(fd));
  return RegStatus::Ok;
}

RegStatus KeyDirectory::lock(bool exclusive, UniqueFd& held) const {
  // A descriptor of its own: flock on the key's descriptor would not keep
  // out another thread that holds the same handle.
  held = UniqueFd(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held.valid() || !lockDirectory(held.get(), exclusive ? LOCK_EX : LOCK_SH)) return statusFromErrno(errno);
  return RegStatus::Ok;
}

RegStatus KeyDirectory::replaceValuesFile(const std::string& text, std::uint32_t permissions) const {
  const int keyFd = fd_.get();
  ::unlinkat(keyFd, temporaryValuesFileName, 0);
  UniqueFd file(::openat(keyFd, temporaryValuesFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return statusFromErrno(errno);
  RegStatus status =
      writeAllToFileDescriptor(file.get(), text.data(), text.size()) ? RegStatus::Ok : statusFromErrno(errno);
  if (status == RegStatus::Ok && ::fchmod(file.get(), static_cast<mode_t>(permissions)) != 0)
    status = statusFromErrno(errno);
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

RegStatus KeyDirectory::deleteSubkey(std::u16string_view name) const {
  const int aboveFd = fd_.get();
  std::string directory;
  std::u16string storedName;
  RegStatus status = findSubkey(aboveFd, name, directory, storedName);
  if (status != RegStatus::Ok) return status;
  const UniqueFd key(::openat(aboveFd, directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!key.valid()) return statusFromErrno(errno);
  // Held exclusively, the lock keeps out the making of subkeys (which
  // holds it shared) as well as changes of the values.
  if (!lockDirectory(key.get(), LOCK_EX)) return statusFromErrno(errno);
  // Subkeys, and files that a person put there, keep the key: nothing is
  // removed before it is sure that the directory can go.
  status = holdsOnlyItsValues(key.get());
  if (status != RegStatus::Ok) return status;
  if (!hasAccess(aboveFd, ".", W_OK | X_OK)) return RegStatus::AccessDenied;
  if (::unlinkat(key.get(), valuesFileName, 0) != 0 && errno != ENOENT) return statusFromErrno(errno);
  ::unlinkat(key.get(), temporaryValuesFileName, 0);
  if (::unlinkat(aboveFd, directory.c_str(), AT_REMOVEDIR) != 0) return statusFromErrno(errno);
  return RegStatus::Ok;
}

RegStatus KeyDirectory::openToEveryone() const {
  // The values file is changed through its own descriptor, and only when
  // it is a regular file: a symbolic link or a FIFO put in its place is
  // neither followed nor waited for.
  const UniqueFd file(openValuesFileAt(fd_.get()));
  if (!file.valid()) {
    const RegStatus status = valuesFileOpenStatus(errno);
    if (status != RegStatus::Ok) return status;
  } else {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return statusFromErrno(errno);
    if (!S_ISREG(st.st_mode)) return RegStatus::Malformed;
  }
  if (::fchmod(fd_.get(), 0777) != 0) return statusFromErrno(errno);
  if (file.valid() && ::fchmod(file.get(), 0666) != 0) return statusFromErrno(errno);
  return RegStatus::Ok;
}

const std::string* KeyDirectoryRoots::nativePath(HKEY root) const noexcept {
  if (root == HKEY_CLASSES_ROOT) return &roots_.classesRoot;
  if (root == HKEY_CURRENT_USER) return &roots_.currentUser;
  if (root == HKEY_LOCAL_MACHINE) return &roots_.localMachine;
  if (root == HKEY_USERS) return &roots_.users;
  return nullptr;
}

RegStatus KeyDirectoryRoots::open(HKEY root, bool create, std::shared_ptr<const KeyDirectory>& directory) {
  directory.reset();
  const std::string* path = nativePath(root);
  if (path == nullptr) return RegStatus::InvalidHandle;
  Cache& cache = caches_[root.value - HKEY_CLASSES_ROOT.value];
  const LockGuard guard(cache.mutex);
  if (!cache.directory) {
    UniqueFd fd(::open(path->c_str(), directoryFlags(false)));
    if (!fd.valid() && errno == ENOENT && create) {
      makeDirectories(*path, root == HKEY_CURRENT_USER ? 0700 : 0755);
      fd = UniqueFd(::open(path->c_str(), directoryFlags(false)));
    }
    if (!fd.valid()) return statusFromErrno(errno);
    cache.directory = std::make_shared<const KeyDirectory>(std::move(fd));
  }
  directory = cache.directory;
  return RegStatus::Ok;
}

bool KeyDirectoryRoots::forgetReplaced(HKEY root) {
  const std::string* path = nativePath(root);
  if (path == nullptr) return false;
  Cache& cache = caches_[root.value - HKEY_CLASSES_ROOT.value];
  const LockGuard guard(cache.mutex);
  if (!cache.directory) return false;
  struct stat now {};
  FileIdentity held;
  if (::stat(path->c_str(), &now) == 0 && cache.directory->identity(held) == RegStatus::Ok &&
      now.st_dev == held.device && now.st_ino == held.inode)
    return false;
  cache.directory.reset();
  return true;
}

}  // namespace ORXBASE_NAMESPACE::registry_detail
