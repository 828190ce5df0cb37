// The process-wide registry store, the places of the roots and the portable
// rules of paths and key file names.
#include "OrxBase/os/RegistryStore.h"

#include <atomic>
#include <cstdlib>

#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryStore_p.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {

RegistryStore::~RegistryStore() = default;

namespace {

std::atomic<RegistryStore*> installedStore{nullptr};

RegistryStore& defaultStore() {
  // Lives as long as the process: a static destructor may still read a
  // setting.
  static RegistryStore* const store = makeDirectoryRegistryStore(registryRootDirectoriesFromEnvironment()).release();
  return *store;
}

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

RegistryStore& registryStore() noexcept {
  RegistryStore* store = installedStore.load(std::memory_order_acquire);
  return store != nullptr ? *store : defaultStore();
}

RegistryStore* installRegistryStore(RegistryStore* store) noexcept {
  return installedStore.exchange(store, std::memory_order_acq_rel);
}

RegistryRootDirectories registryRootDirectories(const char* overrideBase, const char* xdgConfigHome,
                                                const char* home) {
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
  return registryRootDirectories(std::getenv("ORX_REGISTRY_ROOT"), std::getenv("XDG_CONFIG_HOME"),
                                 std::getenv("HOME"));
}

std::u16string_view registryRootName(HKEY root) noexcept {
  if (root == HKEY_CLASSES_ROOT) return u"HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return u"HKEY_USERS";
  return {};
}

namespace registry_detail {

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
}  // namespace ORXBASE_NAMESPACE
