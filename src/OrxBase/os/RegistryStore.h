// The registry store: a tree of keys, each holding named values of a type
// number and bytes, below four predefined roots. RegKeys reads and writes
// the registry through the one process-wide store that registryStore()
// gives; tests install a store of their own.
//
// Paths name keys below a parent key as components separated by '\'; one
// '\' at the end is allowed, as the registry allows it, and an empty path is
// the parent itself. A component must be a valid key name
// (isValidRegistryKeyName); any other path is refused with InvalidName, so
// no name can reach outside the store. '/' separates nothing: it is a
// character of a name ("media/types" is one key). Key and value names compare as
// compareRegistryNames says and keep the case they were created with.
//
// The store on this platform (makeDirectoryRegistryStore) keeps each root
// in a directory and each key in a directory below it; a key's values live
// in one file (RegistryFile.h) that every change replaces as a whole under a
// lock on the key, so that a crash never leaves a torn value and writers in
// other processes lose no change. Access rights are the directories' and
// files' permissions, which the operating system enforces.
//
// Every operation may be called from any thread; handles may be shared
// between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/WinTypes.h"

namespace ORXBASE_NAMESPACE {

enum class RegStatus {
  Ok,
  NotFound,       // no such key or value; the end of an enumeration
  AccessDenied,   // the permissions, or the handle's access, do not allow it
  InvalidName,    // a path or name that cannot be a key or value
  InvalidHandle,  // not a handle of this store, or one already closed
  MoreData,       // the caller's buffer is too small; the size says how large
  TooLarge,       // beyond the limits of the registry model
  NotEmpty,       // a key to delete still has subkeys
  Malformed,      // the key's values file is damaged; it is left as it is
  IoError,        // the file system failed (full, read-only, ...)
};

// What an opened handle may do with its key.
enum class RegAccess {
  Read,
  Write,
  ReadWrite,
  ReadChangePermissions,  // read, and change the key's access rights
};

class ORXBASE_API RegistryStore {
 public:
  RegistryStore() = default;
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;
  virtual ~RegistryStore();

  // Opens parent\path for the access; the handle must be closed.
  virtual RegStatus openKey(HKEY parent, std::u16string_view path, RegAccess access, HKEY& key) = 0;
  // Opens parent\path for reading and writing, creating the keys of the path
  // that are missing. A key that this call creates is open to every user
  // with openToEveryone, otherwise it has the rights that the process's
  // defaults (the umask) give; an existing key keeps its rights.
  virtual RegStatus createKey(HKEY parent, std::u16string_view path, bool openToEveryone, HKEY& key) = 0;
  // A second handle of the same key with the same access. A predefined root
  // duplicates to itself.
  virtual RegStatus duplicateKey(HKEY key, HKEY& copy) = 0;
  // Closing a predefined root does nothing and succeeds.
  virtual RegStatus closeKey(HKEY key) = 0;

  // The index-th subkey or value name of a key, in compareRegistryNames
  // order; NotFound past the last one.
  virtual RegStatus enumKey(HKEY key, std::uint32_t index, std::u16string& name) = 0;
  virtual RegStatus enumValue(HKEY key, std::uint32_t index, std::u16string& name) = 0;

  // Reads the value name of parent\path: its type, and its bytes into data
  // when size (in bytes, updated to the value's size) is large enough;
  // MoreData when it is not. A null data asks for type and size only.
  virtual RegStatus queryValue(HKEY parent, std::u16string_view path, std::u16string_view name, std::uint32_t* type,
                               std::uint8_t* data, std::uint32_t* size) = 0;
  // Sets the value name of parent\path, which must exist.
  virtual RegStatus setValue(HKEY parent, std::u16string_view path, std::u16string_view name, std::uint32_t type,
                             const std::uint8_t* data, std::uint32_t size) = 0;
  virtual RegStatus deleteValue(HKEY parent, std::u16string_view path, std::u16string_view name) = 0;
  // Deletes the key parent\path (not empty), which must have no subkeys.
  virtual RegStatus deleteKey(HKEY parent, std::u16string_view path) = 0;
  // Gives every user full access to the key of a handle opened with
  // ReadChangePermissions.
  virtual RegStatus openToEveryone(HKEY key) = 0;
};

// The process-wide store. Until a store is installed it is the directory
// store of the environment's roots (registryRootDirectories), made on first
// use.
ORXBASE_API RegistryStore& registryStore() noexcept;
// Makes `store` the process-wide store (null: the default one) and returns
// the store it replaces, null for the default. The caller keeps ownership and
// must not replace a store while other threads use it; handles of one store
// mean nothing to another.
ORXBASE_API RegistryStore* installRegistryStore(RegistryStore* store) noexcept;

// Restores the previous store when it goes, for tests.
class ScopedRegistryStore {
 public:
  explicit ScopedRegistryStore(RegistryStore& store) noexcept : previous_(installRegistryStore(&store)) {}
  ~ScopedRegistryStore() { installRegistryStore(previous_); }
  ScopedRegistryStore(const ScopedRegistryStore&) = delete;
  ScopedRegistryStore& operator=(const ScopedRegistryStore&) = delete;

 private:
  RegistryStore* previous_;
};

// The directories of the four roots, native paths. The environment variable
// ORX_REGISTRY_ROOT, when set and not empty, moves them all: each root is
// then the directory named after it below that base,
// $ORX_REGISTRY_ROOT/HKEY_CURRENT_USER and so on. Otherwise the current
// user's root is $XDG_CONFIG_HOME/orxbase/registry/HKEY_CURRENT_USER (with
// ~/.config for an unset or relative XDG_CONFIG_HOME) and the other roots lie
// in /var/lib/orxbase/registry/.
struct RegistryRootDirectories {
  std::string classesRoot;
  std::string currentUser;
  std::string localMachine;
  std::string users;
};
ORXBASE_API RegistryRootDirectories registryRootDirectories(const char* overrideBase, const char* xdgConfigHome,
                                                            const char* home);
// The same for this process's environment.
ORXBASE_API RegistryRootDirectories registryRootDirectoriesFromEnvironment();
// The name of a predefined root ("HKEY_CURRENT_USER"), empty for any other
// handle.
ORXBASE_API std::u16string_view registryRootName(HKEY root) noexcept;

// The store below the given root directories.
ORXBASE_API std::unique_ptr<RegistryStore> makeDirectoryRegistryStore(const RegistryRootDirectories& roots);

}  // namespace ORXBASE_NAMESPACE
