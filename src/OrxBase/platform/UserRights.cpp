#include "OrxBase/platform/UserRights.h"

#include <algorithm>
#include <vector>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/Credentials.h"
#include "OrxBase/os/Mutex.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr std::uint32_t SE_GROUP_ENABLED = 4;

struct TokenGroup {
  SecurityId sid;
  std::uint32_t attributes;
};

SecurityId makeSid(std::uint64_t authority, std::uint32_t first, std::uint32_t second) {
  SecurityId sid;
  sid.authority = authority;
  sid.subAuthorityCount = 2;
  sid.subAuthorities[0] = first;
  sid.subAuthorities[1] = second;
  return sid;
}

// Names are resolved to ids through the source on each call, and a name the lookup does not find
// is skipped. With groups {1000, 27} and "sudo" as 27, the first name already gives true.
bool hasAnyGroup(CredentialsSource& source, const std::vector<std::uint32_t>& groups,
                 std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::uint32_t id = 0;
    if (source.lookupGroup(name, id) && std::find(groups.begin(), groups.end(), id) != groups.end()) return true;
  }
  return false;
}

// The token's groups, as the head of UserRights.h describes them.
std::vector<TokenGroup> tokenGroups(CredentialsSource& source, std::uint32_t user,
                                    const std::vector<std::uint32_t>& groups) {
  std::vector<TokenGroup> token;
  // At most two entries join the process's own groups: one for Administrators, from either branch
  // below, and one for Power Users.
  token.reserve(groups.size() + 2);
  for (std::uint32_t id : groups) token.push_back(TokenGroup{unixGroupSid(id), SE_GROUP_ENABLED});
  if (user == 0) {
    token.push_back(TokenGroup{administratorsGroupSid(), SE_GROUP_ENABLED});
  } else if (hasAnyGroup(source, groups, {"sudo", "wheel", "admin"})) {
    token.push_back(TokenGroup{administratorsGroupSid(), 0});
  }
  if (hasAnyGroup(source, groups, {"staff"})) token.push_back(TokenGroup{powerUsersGroupSid(), SE_GROUP_ENABLED});
  return token;
}

// The process-wide error text; kept until the process ends.
struct LastError {
  Mutex lock;
  String text ORX_GUARDED_BY(lock) = String::EMPTY;
};
LastError& lastError() {
  static NoDestructor<LastError> error;
  return *error;
}

String errorText(const char16_t* call, int code) {
  String text(call);
  text += u" Error ";
  text += static_cast<unsigned>(code);
  text += u'\n';
  return text;
}

bool searchTokenGroups(const SecurityId& sid, String& error) {
  error = String::EMPTY;
  CredentialsSource& source = getCredentialsSource();
  std::uint32_t user = 0;
  // A code other than 0 is a failure: it goes into the text, so 13 gives "OpenProcessToken Error
  // 13\n", and the search ends before any group is looked at.
  if (int code = source.readEffectiveUser(user)) {
    error = errorText(u"OpenProcessToken", code);
    return false;
  }
  std::vector<std::uint32_t> groups;
  if (int code = source.readGroups(groups)) {
    error = errorText(u"GetTokenInformation", code);
    return false;
  }
  bool found = false;
  for (const TokenGroup& group : tokenGroups(source, user, groups)) {
    // A matching group without the enabled bit changes nothing.
    if (group.sid == sid && (group.attributes & SE_GROUP_ENABLED) != 0) found = true;
  }
  return found;
}

}  // namespace

SecurityId administratorsGroupSid() noexcept { return makeSid(5, 32, 544); }
SecurityId powerUsersGroupSid() noexcept { return makeSid(5, 32, 547); }
SecurityId unixGroupSid(std::uint32_t groupId) noexcept { return makeSid(22, 2, groupId); }

bool SearchTokenGroupsForSID(const SecurityId* sid, String* errorText) {
  String local;
  String& error = errorText ? *errorText : local;
  bool found = false;
  if (ORX_CHECK(sid != nullptr)) {
    found = searchTokenGroups(*sid, error);
  } else {
    error = String::EMPTY;
  }
  if (!errorText) {
    LastError& last = lastError();
    const LockGuard lock(last.lock);
    last.text = local;
  }
  return found;
}

String inqLastRightsCheckError() {
  LastError& last = lastError();
  const LockGuard lock(last.lock);
  return last.text;
}

bool isUserAdmin() {
  const SecurityId sid = administratorsGroupSid();
  return SearchTokenGroupsForSID(&sid, nullptr);
}

bool isPowerUser() {
  const SecurityId sid = powerUsersGroupSid();
  return SearchTokenGroupsForSID(&sid, nullptr);
}

}  // namespace ORXBASE_NAMESPACE
