// The system side of the directory registry store: a key is a directory, a
// key's values one file in it. The store's own rules (the handle table, the
// edits of a value list, the listing caches, the answers to short buffers)
// are written over these few operations: open the keys below a key, list a
// key's subkeys, lock a key, read and replace its values file, and tell
// whether a file is still the one that was read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrxBase/base/Version.h"
#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/Mutex.h"
#include "OrxBase/os/RegistryStore.h"

namespace ORXBASE_NAMESPACE::registry_detail {

// What tells a file or directory and its state: every change of its entries
// or bytes moves its change time, which nobody can set back; the size and the
// link count check once more.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t links = 0;
  std::uint32_t mode = 0;      // the type and the permission bits
  std::int64_t changedAt = 0;  // nanoseconds of the real-time clock
  std::int64_t modifiedAt = 0;

  bool regularFile() const noexcept;
  std::uint32_t permissions() const noexcept { return mode & 07777; }
  // The same file or directory, whatever its state.
  bool sameObject(const FileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
  bool operator==(const FileIdentity&) const = default;
};

// A key's subkeys: each key name with the name of its directory, in
// compareRegistryNames order.
using Subkeys = std::vector<std::pair<std::u16string, std::string>>;

// A key's values file, open for reading.
class ValuesFile {
 public:
  ValuesFile() noexcept = default;
  explicit ValuesFile(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

  bool valid() const noexcept { return fd_.valid(); }
  RegStatus identity(FileIdentity& identity) const;
  // Up to `size` bytes from the start; fewer when the file ends sooner.
  RegStatus read(std::size_t size, std::string& text) const;

 private:
  UniqueFd fd_;
};

// An open key: its directory.
class KeyDirectory {
 public:
  KeyDirectory() noexcept = default;
  explicit KeyDirectory(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

  bool valid() const noexcept { return fd_.valid(); }
  RegStatus identity(FileIdentity& identity) const;
  // A second descriptor of the same directory.
  RegStatus duplicate(KeyDirectory& copy) const;
  // Whether the process's rights allow the access to the key and its values.
  RegStatus checkAccess(RegAccess access) const;

  // Opens the key of the components below this one (none: this key again,
  // opened for reading), each found in its own case first and otherwise
  // under compareRegistryNames; missing ones are made when `create` says so,
  // the last one open to every user with `openToEveryone`. The stored name
  // of each key is appended to `path`. A key that is a root needs no lock to
  // make a subkey in (`isRoot`), as no delete removes it.
  RegStatus openBelow(const std::vector<std::u16string_view>& components, bool create, bool openToEveryone, bool isRoot,
                      KeyDirectory& opened, std::u16string& path) const;
  // The values file of the key of the components below this one, in one
  // step when every name is in its stored case; any failure means "take
  // the careful way".
  RegStatus openValuesBelow(const std::vector<std::u16string_view>& components, ValuesFile& file) const;
  // The subkeys, read from the directory.
  RegStatus listSubkeys(Subkeys& keys) const;
  // The values file; Ok with no file when the key has none.
  RegStatus openValuesFile(ValuesFile& file) const;

  // Locks the key until `held` goes: exclusive for a change of its values or
  // its delete, shared while a subkey is made in it. Waits for the lock; the
  // system drops it when its holder dies, however it dies.
  RegStatus lock(bool exclusive, UniqueFd& held) const;
  // Replaces the values file with `text` as a whole, with the permissions
  // given, durably. The caller holds the key's exclusive lock.
  RegStatus replaceValuesFile(const std::string& text, std::uint32_t permissions) const;

  // Deletes the subkey `name`, which must hold nothing but its values.
  RegStatus deleteSubkey(std::u16string_view name) const;
  // Gives every user full access to the key and its values file.
  RegStatus openToEveryone() const;

 private:
  UniqueFd fd_;
};

// The directories of the four predefined roots, each kept open from its first
// use, which saves the walk down its native path on every call.
class KeyDirectoryRoots {
 public:
  explicit KeyDirectoryRoots(const RegistryRootDirectories& roots) : roots_(roots) {}

  static bool isRoot(HKEY key) noexcept { return !registryRootName(key).empty(); }
  // The directory of a root, made when missing and `create` says so.
  RegStatus open(HKEY root, bool create, std::shared_ptr<const KeyDirectory>& directory);
  // Drops a root's open directory when its native path names another
  // directory now (or none); true when it did.
  bool forgetReplaced(HKEY root);

 private:
  const std::string* nativePath(HKEY root) const noexcept;

  struct Cache {
    Mutex mutex;
    std::shared_ptr<const KeyDirectory> directory ORX_GUARDED_BY(mutex);
  };
  const RegistryRootDirectories roots_;
  Cache caches_[4];
};

}  // namespace ORXBASE_NAMESPACE::registry_detail
