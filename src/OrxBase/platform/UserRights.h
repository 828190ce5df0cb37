// The user's rights: whether the process runs with administrator or
// power-user rights, asked the way the platform's security model asks it,
// by looking for a well-known group among the enabled groups of the
// process's token.
//
// On POSIX the token is the process's credentials, and its groups are:
//   - every group of the process (the effective one and the supplementary
//     ones), as the Unix group S-1-22-2-<gid>, enabled;
//   - Administrators (S-1-5-32-544): enabled when the effective user is root
//     (uid 0), the one user that holds the rights. A member of one of the
//     system's administrator groups ("sudo", "wheel" or "admin") who is not
//     root has the group without the enabled bit, like an administrator's
//     token that has not been elevated: such a user may gain the rights, but
//     the process does not hold them;
//   - Power Users (S-1-5-32-547): enabled for a member of the group "staff",
//     whose members may change the local parts of the system (/usr/local)
//     without being root.
// So isUserAdmin means "runs as root", and isPowerUser "runs in group staff".
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// A security identifier: an identifier authority and up to eight
// sub-authorities, written S-1-<authority>-<sub>-<sub>...
struct SecurityId {
  std::uint64_t authority = 0;
  std::uint8_t subAuthorityCount = 0;
  std::uint32_t subAuthorities[8] = {};

  friend bool operator==(const SecurityId& a, const SecurityId& b) noexcept {
    if (a.authority != b.authority || a.subAuthorityCount != b.subAuthorityCount) return false;
    for (unsigned i = 0; i < a.subAuthorityCount && i < 8; ++i) {
      if (a.subAuthorities[i] != b.subAuthorities[i]) return false;
    }
    return true;
  }
};

// The well-known groups and the Unix group of a group id.
ORXBASE_API SecurityId administratorsGroupSid() noexcept;             // S-1-5-32-544
ORXBASE_API SecurityId powerUsersGroupSid() noexcept;                 // S-1-5-32-547
ORXBASE_API SecurityId unixGroupSid(std::uint32_t groupId) noexcept;  // S-1-22-2-<gid>

// Whether the token holds the group with the enabled bit. The error text
// goes to *errorText, or to the process-wide text when the pointer is null:
// EMPTY when the check could be made, otherwise "OpenProcessToken Error %u\n"
// or "GetTokenInformation Error %u\n" with the system's error code, and the
// result is false. A null sid gives false.
ORXBASE_API bool SearchTokenGroupsForSID(const SecurityId* sid, String* errorText);
// The error text of the last check made without a text of its own.
ORXBASE_API String inqLastRightsCheckError();

// The enabled Administrators group: the process runs as root.
ORXBASE_API bool isUserAdmin();
// The enabled Power Users group: the process runs in group "staff".
ORXBASE_API bool isPowerUser();

}  // namespace ORXBASE_NAMESPACE
