// A registry store of its own for a test: the directory store below a fresh
// temporary directory, installed as the process-wide store while the object
// lives and removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "OrxBase/os/RegistryStore.h"

namespace ORXBASE_NAMESPACE {

class TemporaryRegistry {
 public:
  TemporaryRegistry() : base_(makeBase()), store_(makeDirectoryRegistryStore(roots())), scope_(*store_) {}
  ~TemporaryRegistry() {
    // Permissions a test took away must not keep anything behind.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(base_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, error);
    }
    std::filesystem::remove_all(base_, error);
  }
  TemporaryRegistry(const TemporaryRegistry&) = delete;
  TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

  const std::string& base() const { return base_; }
  RegistryRootDirectories roots() const { return registryRootDirectories(base_.c_str(), nullptr, nullptr); }
  RegistryStore& store() { return *store_; }

 private:
  static std::string makeBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orx-registry-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
  }

  std::string base_;
  std::unique_ptr<RegistryStore> store_;
  ScopedRegistryStore scope_;
};

}  // namespace ORXBASE_NAMESPACE
