// Credentials on POSIX: geteuid, getegid and getgroups; the group database
// through getgrnam_r (files, LDAP, whatever the system's name service has).
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "OrxBase/os/Credentials.h"

namespace ORXBASE_NAMESPACE {
namespace {

class SystemCredentials final : public CredentialsSource {
 public:
  int readEffectiveUser(std::uint32_t& user) override {
    user = static_cast<std::uint32_t>(::geteuid());  // cannot fail
    return 0;
  }

  int readGroups(std::vector<std::uint32_t>& groups) override {
    // The list can grow between the two calls; then ask again.
    for (int attempt = 0; attempt < 4; ++attempt) {
      // A size of 0 asks for the number of groups and stores none.
      int count = ::getgroups(0, nullptr);
      if (count < 0) return errno;
      // The extra element keeps the size above 0 for a process without supplementary groups; a
      // size of 0 would just ask for the count again. It also absorbs one group added in between:
      // a count of 3 leaves room for 4, and a list of 5 gives EINVAL and another attempt.
      std::vector<gid_t> ids(static_cast<std::size_t>(count) + 1);
      count = ::getgroups(static_cast<int>(ids.size()), ids.data());
      if (count < 0) {
        if (errno == EINVAL) continue;
        return errno;
      }
      ids.resize(static_cast<std::size_t>(count));
      // POSIX leaves open whether getgroups includes the effective group, so it is added here and
      // a duplicate removed below: 20, 4 and 20 become 4 and 20.
      ids.push_back(::getegid());
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      groups.assign(ids.begin(), ids.end());
      return 0;
    }
    // Four attempts all met a list that had outgrown its buffer; groups is left untouched.
    return EINVAL;
  }

  bool lookupGroup(std::string_view name, std::uint32_t& group) override {
    // getgrnam_r needs a terminated string, which a string_view does not promise.
    const std::string key(name);
    std::vector<char> buffer(1024);
    for (;;) {
      struct group entry {};
      struct group* found = nullptr;
      int error = ::getgrnam_r(key.c_str(), &entry, buffer.data(), buffer.size(), &found);
      // Doubles from 1024 bytes up to 1 MiB; an entry too large even for that counts as not found.
      if (error == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
        continue;
      }
      // An unknown name can come back as error 0 with a null result, so both are tested.
      if (error != 0 || !found) return false;
      group = static_cast<std::uint32_t>(found->gr_gid);
      return true;
    }
  }
};

std::atomic<CredentialsSource*> installedSource{nullptr};

}  // namespace

CredentialsSource::~CredentialsSource() = default;

CredentialsSource& getCredentialsSource() {
  static SystemCredentials system;
  CredentialsSource* installed = installedSource.load();
  return installed ? *installed : system;
}

CredentialsSource* installCredentialsSource(CredentialsSource* source) noexcept {
  return installedSource.exchange(source);
}

}  // namespace ORXBASE_NAMESPACE
