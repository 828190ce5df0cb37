/*
 * Runs the rights checks against made-up credentials, and once without them. A FakeCredentials
 * object installs itself as the source when built and puts the previous source back when
 * destroyed, so its scope decides which calls see it. The tests cover how users and groups map to
 * rights, the error texts of both failing reads, and a null sid.
 */
#include "OrxBase/platform/UserRights.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/Credentials.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Credentials of a made-up process, with a small group database.
class FakeCredentials final : public CredentialsSource {
 public:
  FakeCredentials(std::uint32_t user, std::vector<std::uint32_t> groups) : user_(user), groups_(std::move(groups)) {
    // The previous source is kept so that the destructor can restore it; objects that overlap must
    // therefore be destroyed in the reverse order of their making.
    previous_ = installCredentialsSource(this);
  }
  ~FakeCredentials() override { installCredentialsSource(previous_); }

  int readEffectiveUser(std::uint32_t& user) override {
    user = user_;
    return userError;
  }
  int readGroups(std::vector<std::uint32_t>& groups) override {
    groups = groups_;
    return groupsError;
  }
  bool lookupGroup(std::string_view name, std::uint32_t& group) override {
    auto it = database.find(std::string(name));
    if (it == database.end()) return false;
    group = it->second;
    return true;
  }

  int userError = 0;
  int groupsError = 0;
  // There is no "admin" here, so a plain user's check also passes through a name that the lookup
  // does not find.
  std::map<std::string, std::uint32_t> database{{"sudo", 27}, {"wheel", 10}, {"staff", 50}, {"users", 100}};

 private:
  std::uint32_t user_;
  std::vector<std::uint32_t> groups_;
  CredentialsSource* previous_ = nullptr;
};

TEST(UserRights, TheWellKnownGroupsMeanRootAndGroupStaff) {
  const struct {
    const char* who;
    std::uint32_t user;
    std::vector<std::uint32_t> groups;
    bool admin;
    bool power;
  } cases[] = {
      {"root", 0, {0}, true, false},
      {"root in staff", 0, {0, 50}, true, true},
      {"member of sudo, not elevated", 1000, {1000, 27}, false, false},
      {"member of wheel, not elevated", 1000, {10}, false, false},
      {"member of staff", 1000, {1000, 50, 100}, false, true},
      {"plain user", 1000, {100}, false, false},
  };
  for (const auto& c : cases) {
    FakeCredentials credentials(c.user, c.groups);
    EXPECT_EQ(isUserAdmin(), c.admin) << c.who;
    EXPECT_EQ(isPowerUser(), c.power) << c.who;
    EXPECT_EQ(inqLastRightsCheckError(), String::EMPTY) << c.who;
  }
}

TEST(UserRights, TheProcessGroupsAreEnabledUnixGroups) {
  FakeCredentials credentials(1000, {100, 1000});
  // Starting with text in error shows that a check that could be made clears it, whether the group
  // is found or not.
  String error(u"stale");
  const SecurityId users = unixGroupSid(100);
  const SecurityId other = unixGroupSid(101);
  EXPECT_TRUE(SearchTokenGroupsForSID(&users, &error));
  EXPECT_EQ(error, String::EMPTY);
  EXPECT_FALSE(SearchTokenGroupsForSID(&other, &error));
  EXPECT_EQ(error, String::EMPTY);
}

TEST(UserRights, FailuresGiveFalseWithTheErrorText) {
  const struct {
    int userError;
    int groupsError;
    const char16_t* text;
  } cases[] = {
      {13, 0, u"OpenProcessToken Error 13\n"},
      {0, 22, u"GetTokenInformation Error 22\n"},
  };
  for (const auto& c : cases) {
    // The user is root, who would otherwise pass the check, so a false result here comes from the
    // failed read.
    FakeCredentials credentials(0, {0});
    credentials.userError = c.userError;
    credentials.groupsError = c.groupsError;
    const SecurityId admins = administratorsGroupSid();
    String error;
    EXPECT_FALSE(SearchTokenGroupsForSID(&admins, &error));
    EXPECT_EQ(error, String(c.text));
    // Without a text of its own, the check leaves it in the process-wide one.
    EXPECT_FALSE(isUserAdmin());
    EXPECT_EQ(inqLastRightsCheckError(), String(c.text));
  }
  // After the failures, a check that succeeds must replace the process-wide text they left behind.
  FakeCredentials fine(0, {0});
  EXPECT_TRUE(isUserAdmin());
  EXPECT_EQ(inqLastRightsCheckError(), String::EMPTY);
}

TEST(UserRights, ANullSidIsFalse) {
  ContractViolationsReportOnly reportOnly;
  String error(u"stale");
  EXPECT_FALSE(SearchTokenGroupsForSID(nullptr, &error));
  EXPECT_EQ(error, String::EMPTY);
}

TEST(UserRights, TheSystemCredentialsAnswerForThisProcess) {
  // No fake is in scope here, so the answers come from the source that was in place before the
  // fakes, and they are compared with what the system calls report.
  EXPECT_EQ(isUserAdmin(), ::geteuid() == 0);
  const SecurityId ownGroup = unixGroupSid(static_cast<std::uint32_t>(::getegid()));
  EXPECT_TRUE(SearchTokenGroupsForSID(&ownGroup, nullptr));
  EXPECT_EQ(inqLastRightsCheckError(), String::EMPTY);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
