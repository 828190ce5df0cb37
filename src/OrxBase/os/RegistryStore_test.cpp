/*
 * Runs the registry store against real directories and checks both what its calls return and what
 * they leave on disk. The fixture gives a test its own temporary store, and its short helpers
 * create keys and write or read text values, while free helpers look at the files beneath without
 * going through the store. Tests then damage, plant or chmod those files by hand and expect a
 * clear status with nothing else changed. Changes that a process cannot take back, and calls that
 * might hang, run in a forked child that reports through its exit status. The replaced mkdirat
 * takes its orders from one atomic pointer, which a test sets just before the call.
 */
#include "OrxBase/os/RegistryStore.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryTesting_test.h"

namespace {
// Set: what the next directory made through mkdirat is swapped for.
std::atomic<const char*> swapNextMadeDirectoryFor{nullptr};
}  // namespace

// The store makes keys with mkdirat; this definition, which the executable
// puts before the C library's, can swap the directory just made for a
// symbolic link before the store looks at it again, as a racing user can.
extern "C" int mkdirat(int dirFd, const char* path, mode_t mode) {
  // Goes straight to the kernel, since calling mkdirat by name would enter this function again.
  // syscall sets errno and returns -1 on failure just as the library function does, so the caller
  // notices no difference.
  const int made = static_cast<int>(::syscall(SYS_mkdirat, dirFd, path, mode));
  // Reading and clearing in one step limits a set pointer to one call: the next directory made is
  // left alone. The pointer is used up even when the mkdirat itself failed.
  const char* target = swapNextMadeDirectoryFor.exchange(nullptr);
  if (made == 0 && target != nullptr) {
    ::unlinkat(dirFd, path, AT_REMOVEDIR);
    // Without the link the name would be missing or still a directory, and the test would no
    // longer exercise the swap, so the process ends. A failed unlinkat ends here too, because
    // symlinkat refuses a name that exists.
    if (::symlinkat(target, dirFd, path) != 0) std::abort();
  }
  // Still reports the success of the real call, so the store goes on as if its own directory were
  // in place.
  return made;
}

namespace ORXBASE_NAMESPACE {
namespace {

// Lays text out as little-endian 16-bit units with a zero unit at the end. u"abc" becomes 61 00 62
// 00 63 00 00 00, eight bytes; empty text still gives two.
std::vector<std::uint8_t> textBytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Reads the bytes as they are. A file that cannot be opened gives an empty string, the same as an
// empty file, so a comparison needs expected content that is not empty.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// lstat looks at the entry itself, so a symbolic link counts as existing even when its target does
// not. Any failure of lstat counts as absent.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives the permission bits without the file type, and of a link itself rather than its target. 0
// stands both for mode 0 and for a failed lstat, so compare it with a mode that is not 0.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// GoogleTest builds a new fixture object for each test, so keys, handles and files of one test are
// not there in the next.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // Closes the new handle at once, for tests that only need the key to exist. `everyone` asks for
  // a key that every user may write to.
  RegStatus create(HKEY root, std::u16string_view path, bool everyone = false) {
    HKEY key{};
    const RegStatus status = store().createKey(root, path, everyone, key);
    if (status == RegStatus::Ok) store().closeKey(key);
    return status;
  }
  // Passes the size in bytes with the terminator included. Type 1 is the type that the values file
  // shows as quoted text.
  RegStatus set(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view text) {
    const std::vector<std::uint8_t> data = textBytes(text);
    return store().setValue(root, path, name, 1, data.data(), static_cast<std::uint32_t>(data.size()));
  }
  // Reads with a buffer of 4096 bytes, ample for the short texts used here. The text means
  // something only when the status is Ok.
  RegStatus get(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string& text) {
    std::vector<std::uint8_t> data(4096);
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    std::uint32_t type = 0;
    const RegStatus status = store().queryValue(root, path, name, &type, data.data(), &size);
    text.clear();
    // Leaves out the two bytes of the terminator: with size 8, i takes 0, 2 and 4, which gives
    // three characters. Adding to i, instead of subtracting from size, keeps the unsigned
    // arithmetic from wrapping when size is 0.
    for (std::uint32_t i = 0; i + 3 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    return status;
  }
  RegistryStore& store() { return registry_.store(); }
  std::string userRoot() const { return registry_.roots().currentUser; }
  std::string machineRoot() const { return registry_.roots().localMachine; }

  // Its destructor removes the directory also when an ASSERT leaves the test early.
  TemporaryRegistry registry_;
};

// The three arguments are tried in order: the base directory, then the XDG one, then the home
// directory. Passing them in keeps the test independent of the environment.
TEST(RegistryRoots, OneVariableMovesEveryRoot) {
  const RegistryRootDirectories moved = registryRootDirectories("/base", "/xdg", "/home/u");
  EXPECT_EQ(moved.currentUser, "/base/HKEY_CURRENT_USER");
  EXPECT_EQ(moved.localMachine, "/base/HKEY_LOCAL_MACHINE");
  EXPECT_EQ(moved.classesRoot, "/base/HKEY_CLASSES_ROOT");
  EXPECT_EQ(moved.users, "/base/HKEY_USERS");
  EXPECT_EQ(registryRootDirectories(nullptr, "/xdg", "/home/u").currentUser, "/xdg/orxbase/registry/HKEY_CURRENT_USER");
  // An XDG directory that is null, empty or relative is passed over in favour of .config below the
  // home directory, and an empty base counts as none. The machine root depends on neither of the
  // two.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative"}) {
    const RegistryRootDirectories roots = registryRootDirectories("", xdg, "/home/u");
    EXPECT_EQ(roots.currentUser, "/home/u/.config/orxbase/registry/HKEY_CURRENT_USER");
    EXPECT_EQ(roots.localMachine, "/var/lib/orxbase/registry/HKEY_LOCAL_MACHINE");
  }
  EXPECT_EQ(registryRootName(HKEY_USERS), u"HKEY_USERS");
  // A handle value that is not a known root has an empty name.
  EXPECT_TRUE(registryRootName(HKEY{0x80000004u}).empty());
}

// Guards the user's own settings: the suite has to be started with ORX_REGISTRY_ROOT set, and this
// fails when it is not.
TEST(RegistryRoots, TheTestSuiteNeverUsesTheRealSettings) {
  const char* base = std::getenv("ORX_REGISTRY_ROOT");
  // Must end the test here, because building a std::string from a null pointer below is undefined.
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(registryRootDirectoriesFromEnvironment().currentUser, std::string(base) + "/HKEY_CURRENT_USER");
}

TEST_F(RegistryStoreTest, KeysAreDirectoriesAndValuesOneReadableFile) {
  // Setting a value does not make the key; a create has to come first.
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"Software\\X", u"v", u"abc"), RegStatus::NotFound);
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\X"), RegStatus::Ok);
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"Software\\X", u"v", u"abc"), RegStatus::Ok);
  // Pins the file format byte for byte: header, blank line, the full key path in brackets, then
  // one line for each value.
  EXPECT_EQ(readFile(userRoot() + "/Software/X/%values.reg"),
            std::string(registryFileHeader) + "\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"v\"=\"abc\"\n");
  EXPECT_FALSE(exists(userRoot() + "/Software/X/%values.tmp"));
}

TEST_F(RegistryStoreTest, NoNameReachesOutsideTheStore) {
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Inside"), RegStatus::Ok);
  // Stays empty if all goes well. The rmdir at the end removes only empty directories, so its
  // success shows that no key was made in here.
  const std::string outside = registry_.base() + "/outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  // Covers "." and ".." as whole components, empty components, a NUL, a name of 256 characters and
  // half of a surrogate pair. The name with the NUL needs its length of 3, or the string would end
  // after "a".
  const std::u16string hostile[] = {u"..",
                                    u"..\\..\\outside",
                                    u"Inside\\..\\..",
                                    u".",
                                    u"Inside\\.\\x",
                                    u"a/b\\..",
                                    u"a\\..\\b",
                                    u"\\Inside",
                                    u"Inside\\\\x",
                                    u"\\",
                                    u"Inside\\\\",
                                    u"x\\",
                                    std::u16string(u"a\0b", 3),
                                    std::u16string(256, u'k'),
                                    std::u16string(1, u'\xDC00')};
  for (const std::u16string& path : hostile) {
    HKEY key{};
    if (path == u"x\\") {
      // One '\' at the end is allowed.
      EXPECT_EQ(store().createKey(HKEY_CURRENT_USER, path, false, key), RegStatus::Ok);
      store().closeKey(key);
      continue;
    }
    // The failure message prints only the length, since some of these names cannot be printed.
    EXPECT_EQ(store().createKey(HKEY_CURRENT_USER, path, false, key), RegStatus::InvalidName) << path.size();
    EXPECT_EQ(store().openKey(HKEY_CURRENT_USER, path, RegAccess::Read, key), RegStatus::InvalidName);
    EXPECT_EQ(store().deleteKey(HKEY_CURRENT_USER, path), RegStatus::InvalidName);
    EXPECT_EQ(set(HKEY_CURRENT_USER, path, u"v", u"x"), RegStatus::InvalidName);
  }
  // A symbolic link placed in the store is not a key and is not followed.
  ASSERT_EQ(::symlink(outside.c_str(), (userRoot() + "/Link").c_str()), 0);
  // Create does not go through the link to make Deeper, nor does it replace the link with a
  // directory.
  EXPECT_EQ(create(HKEY_CURRENT_USER, u"Link\\Deeper"), RegStatus::NotFound);
  EXPECT_EQ(set(HKEY_CURRENT_USER, u"Link", u"v", u"x"), RegStatus::NotFound);
  std::u16string name;
  EXPECT_EQ(store().enumKey(HKEY_CURRENT_USER, 0, name), RegStatus::Ok);
  EXPECT_EQ(name, u"Inside");
  // The loop left two keys, Inside at index 0 and x, from the allowed "x\", at index 1. An entry
  // at index 2 would be the link showing up as a key.
  EXPECT_EQ(store().enumKey(HKEY_CURRENT_USER, 2, name), RegStatus::NotFound);
  // Nothing was made outside.
  EXPECT_EQ(::rmdir(outside.c_str()), 0);
}

// Only '\' separates: a name with '/' is one key, whose directory writes
// each '/' as %2F, so names that look like native paths stay in the store.
TEST_F(RegistryStoreTest, NamesWithASlashAreKeysInsideTheStore) {
  const std::string outside = registry_.base() + "/outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  // Pairs a key name with the directory expected for it. '%' has to be escaped as well, as %25: in
  // "a//b%2F" the slashes become %2F%2F and the literal "%2F" becomes %252F, so decoding gives
  // back the same name and not a third slash.
  const struct {
    std::u16string name;
    std::string directory;
  } cases[] = {
      {u"media/types", "media%2Ftypes"},
      {u"/etc", "%2Fetc"},
      {u"../outside", "..%2Foutside"},
      {u"./x", ".%2Fx"},
      {u"/", "%2F"},
      {u"a//b%2F", "a%2F%2Fb%252F"},
      {u"x/", "x%2F"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(create(HKEY_CURRENT_USER, c.name), RegStatus::Ok) << c.directory;
    EXPECT_TRUE(exists(userRoot() + "/" + c.directory)) << c.directory;
    ASSERT_EQ(set(HKEY_CURRENT_USER, c.name, u"v", u"x"), RegStatus::Ok);
    std::u16string text;
    EXPECT_EQ(get(HKEY_CURRENT_USER, c.name, u"v", text), RegStatus::Ok);
    EXPECT_EQ(text, u"x");
  }
  // Below another key, and in a path with '\'.
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\application/json\\Sub"), RegStatus::Ok);
  EXPECT_TRUE(exists(userRoot() + "/Software/application%2Fjson/Sub"));
  HKEY key{};
  // Names are matched without regard to case, also when the directory holds an escape:
  // Application/JSON finds application%2Fjson.
  ASSERT_EQ(store().openKey(HKEY_CURRENT_USER, u"SOFTWARE\\Application/JSON", RegAccess::Read, key), RegStatus::Ok);
  std::u16string name;
  EXPECT_EQ(store().enumKey(key, 0, name), RegStatus::Ok);
  EXPECT_EQ(name, u"Sub");
  store().closeKey(key);
  std::vector<std::u16string> listed;
  for (std::uint32_t i = 0; store().enumKey(HKEY_CURRENT_USER, i, name) == RegStatus::Ok; ++i) listed.push_back(name);
  // The order follows the decoded names, not the directories: "../outside" comes before "/"
  // because '.' sorts before '/', although the directory %2F would sort before ..%2Foutside.
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"../outside", u"./x", u"/", u"/etc", u"a//b%2F", u"media/types",
                                                 u"Software", u"x/"}));
  EXPECT_EQ(store().deleteKey(HKEY_CURRENT_USER, u"media/types"), RegStatus::Ok);
  EXPECT_FALSE(exists(userRoot() + "/media%2Ftypes"));
  // Nothing was made outside.
  EXPECT_EQ(::rmdir(outside.c_str()), 0);
}

// A directory name with an escape that the store does not write is no key.
TEST_F(RegistryStoreTest, OnlyTheStoresOwnEscapesNameKeys) {
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"b"), RegStatus::Ok);
  // Made by hand: an escape in lower case, one cut short, one for a letter that needs none, and
  // one as the store writes it. Accepting the first as well would give two directories the one
  // name a/b.
  for (const char* directory : {"a%2fb", "a%2", "%41", "a%2Fb"}) {
    ASSERT_EQ(::mkdir((userRoot() + "/" + directory).c_str(), 0755), 0) << directory;
  }
  std::vector<std::u16string> listed;
  std::u16string name;
  for (std::uint32_t i = 0; store().enumKey(HKEY_CURRENT_USER, i, name) == RegStatus::Ok; ++i) listed.push_back(name);
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"a/b", u"b"}));
}

// The store keeps its values file in the same directory as the subkeys, so a key called
// %values.reg would collide with it if '%' were not escaped.
TEST_F(RegistryStoreTest, KeyNamesLikeTheStoresOwnFilesStayKeys) {
  const std::u16string names[] = {u"%values.reg", u"%values.tmp", u"100%", u"%25", u".hidden"};
  for (const std::u16string& n : names) ASSERT_EQ(create(HKEY_CURRENT_USER, n), RegStatus::Ok);
  // The empty path means the root itself, so this writes %values.reg right beside the directories
  // of the keys above.
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"", u"v", u"root value"), RegStatus::Ok);
  std::vector<std::u16string> listed;
  std::u16string name;
  for (std::uint32_t i = 0; store().enumKey(HKEY_CURRENT_USER, i, name) == RegStatus::Ok; ++i) listed.push_back(name);
  // Plain character order: '%' comes before '.', and '.' before '1'.
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"%25", u"%values.reg", u"%values.tmp", u".hidden", u"100%"}));
  EXPECT_TRUE(exists(userRoot() + "/%25values.reg"));
  std::u16string text;
  EXPECT_EQ(get(HKEY_CURRENT_USER, u"", u"v", text), RegStatus::Ok);
  EXPECT_EQ(text, u"root value");
}

TEST_F(RegistryStoreTest, EnumerationIsInCaseInsensitiveNameOrder) {
  for (const char16_t* n : {u"delta", u"Alpha", u"charlie", u"Bravo"}) {
    ASSERT_EQ(create(HKEY_CURRENT_USER, n), RegStatus::Ok);
    // Gives the root values with the same names as its subkeys, so one expected list serves both
    // listings. Keys and values are numbered separately, each from 0.
    ASSERT_EQ(set(HKEY_CURRENT_USER, u"", n, u"x"), RegStatus::Ok);
  }
  const std::vector<std::u16string> expected = {u"Alpha", u"Bravo", u"charlie", u"delta"};
  std::vector<std::u16string> keys;
  std::vector<std::u16string> values;
  std::u16string name;
  // An index past the last entry returns something other than Ok, which ends the loop. An error
  // would end it too, and shows up as a list that is too short.
  for (std::uint32_t i = 0; store().enumKey(HKEY_CURRENT_USER, i, name) == RegStatus::Ok; ++i) keys.push_back(name);
  for (std::uint32_t i = 0; store().enumValue(HKEY_CURRENT_USER, i, name) == RegStatus::Ok; ++i) values.push_back(name);
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(values, expected);
}

TEST_F(RegistryStoreTest, AMalformedValuesFileFailsAndIsLeftAsItIs) {
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"K"), RegStatus::Ok);
  const std::string path = userRoot() + "/K/%values.reg";
  // The first value is well formed and only the second is not. The whole file is refused all the
  // same, so even "v" cannot be read.
  const std::string garbage = std::string(registryFileHeader) + "\n\"v\"=\"ok\"\n\"w\"=hex:zz\n";
  std::ofstream(path, std::ios::binary) << garbage;
  std::u16string text;
  EXPECT_EQ(get(HKEY_CURRENT_USER, u"K", u"v", text), RegStatus::Malformed);
  // Writing has to fail as well: a file rewritten from what could be parsed would lose the lines
  // that could not.
  EXPECT_EQ(set(HKEY_CURRENT_USER, u"K", u"new", u"x"), RegStatus::Malformed);
  EXPECT_EQ(store().deleteValue(HKEY_CURRENT_USER, u"K", u"v"), RegStatus::Malformed);
  HKEY key{};
  // A damaged values file does not stop the key from being opened; only the calls that need the
  // values fail.
  ASSERT_EQ(store().openKey(HKEY_CURRENT_USER, u"K", RegAccess::Read, key), RegStatus::Ok);
  std::u16string name;
  EXPECT_EQ(store().enumValue(key, 0, name), RegStatus::Malformed);
  store().closeKey(key);
  EXPECT_EQ(readFile(path), garbage);
}

TEST_F(RegistryStoreTest, AMissingRootReadsNothingAndIsMadeByTheFirstCreate) {
  std::u16string text;
  std::u16string name;
  EXPECT_EQ(get(HKEY_USERS, u"", u"v", text), RegStatus::NotFound);
  EXPECT_EQ(store().enumKey(HKEY_USERS, 0, name), RegStatus::NotFound);
  // Like any other key, a root is not made by setting a value in it.
  EXPECT_EQ(set(HKEY_USERS, u"", u"v", u"x"), RegStatus::NotFound);
  EXPECT_EQ(create(HKEY_USERS, u"S-1-5-18"), RegStatus::Ok);
  // Checks only the owner's bits, since the others depend on the umask of whoever runs the tests.
  EXPECT_EQ(modeOf(registry_.roots().users) & 0700, 0700);
  EXPECT_EQ(store().enumKey(HKEY_USERS, 0, name), RegStatus::Ok);
  EXPECT_EQ(name, u"S-1-5-18");
}

TEST_F(RegistryStoreTest, HandlesKeepTheirAccessAndDieOnce) {
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"K"), RegStatus::Ok);
  HKEY reader{};
  ASSERT_EQ(store().openKey(HKEY_CURRENT_USER, u"k", RegAccess::Read, reader), RegStatus::Ok);
  // The refusal comes from the access the handle was opened with, as the directory itself is
  // writable for this process.
  EXPECT_EQ(set(reader, u"", u"v", u"x"), RegStatus::AccessDenied);
  // A subkey opened below a read handle is a key of its own.
  EXPECT_EQ(create(reader, u"Sub"), RegStatus::Ok);
  // The read access belongs to K alone: a path below the handle is checked as a key of its own.
  EXPECT_EQ(set(reader, u"Sub", u"v", u"x"), RegStatus::Ok);
  HKEY copy{};
  // The copy has a life of its own, so it still works after the original is closed.
  ASSERT_EQ(store().duplicateKey(reader, copy), RegStatus::Ok);
  EXPECT_NE(copy, reader);
  EXPECT_EQ(store().closeKey(reader), RegStatus::Ok);
  // A closed handle stays invalid, and closing it twice is reported rather than accepted.
  EXPECT_EQ(store().closeKey(reader), RegStatus::InvalidHandle);
  std::u16string text;
  EXPECT_EQ(get(reader, u"Sub", u"v", text), RegStatus::InvalidHandle);
  EXPECT_EQ(get(copy, u"Sub", u"v", text), RegStatus::Ok);
  EXPECT_EQ(store().closeKey(copy), RegStatus::Ok);
  EXPECT_EQ(store().closeKey(HKEY_CURRENT_USER), RegStatus::Ok);
  HKEY root{};
  // Duplicating a root gives the same root back, unlike an opened key, whose copy differs. Closing
  // a root, as above, returns Ok.
  EXPECT_EQ(store().duplicateKey(HKEY_LOCAL_MACHINE, root), RegStatus::Ok);
  EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
}

TEST_F(RegistryStoreTest, QueryReportsTheSizeThatABufferNeeds) {
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"K"), RegStatus::Ok);
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"K", u"v", u"abc"), RegStatus::Ok);
  // Too small on purpose: "abc" takes three units of two bytes plus the terminator, so 8 bytes are
  // needed.
  std::uint8_t data[4];
  std::uint32_t size = sizeof data;
  std::uint32_t type = 0;
  EXPECT_EQ(store().queryValue(HKEY_CURRENT_USER, u"K", u"v", &type, data, &size), RegStatus::MoreData);
  EXPECT_EQ(size, 8u);
  // With no buffer the call only asks for the size and type, which is Ok and not MoreData.
  EXPECT_EQ(store().queryValue(HKEY_CURRENT_USER, u"K", u"v", &type, nullptr, &size), RegStatus::Ok);
  EXPECT_EQ(type, 1u);
}

// Runs `checks` in a child process that has given up root for an
// unprivileged user, so that the permissions hold for it; its exit status
// is the result. Skips when this process cannot change its user.
int asAnotherUser(const std::function<int()>& checks) {
  const pid_t child = ::fork();
  // Both ways out use _exit, which runs no destructors and no exit handlers. Otherwise the child
  // would remove the temporary registry that the parent is still using.
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups, so the user goes last. 200 reports that the change failed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(200);
    ::_exit(checks());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // 255 stands for a child that was ended by a signal, so a crash does not pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(RegistryStoreTest, RightsAreThePermissionsThatTheSystemEnforces) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // mkdtemp makes the base directory with mode 0700. Left so, the other user could not reach any
  // key, and the refusals below would say nothing about the keys' own modes.
  ASSERT_EQ(::chmod(registry_.base().c_str(), 0755), 0);
  // Fixes the modes expected below: an ordinary key gets 0777 without 022, which is 0755. The mask
  // belongs to the whole process, so it is put back afterwards.
  const mode_t oldMask = ::umask(022);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Private"), RegStatus::Ok);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Shared", true), RegStatus::Ok);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Opened"), RegStatus::Ok);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Closed"), RegStatus::Ok);
  ::umask(oldMask);
  ASSERT_EQ(set(HKEY_LOCAL_MACHINE, u"Private", u"v", u"mine"), RegStatus::Ok);
  ASSERT_EQ(set(HKEY_LOCAL_MACHINE, u"Shared", u"v", u"ours"), RegStatus::Ok);
  EXPECT_EQ(modeOf(machineRoot() + "/Private"), 0755);
  // Still 0777 although the mask takes away 022, so the store sets this mode beyond what mkdirat
  // alone would give.
  EXPECT_EQ(modeOf(machineRoot() + "/Shared"), 0777);
  EXPECT_EQ(modeOf(machineRoot() + "/Shared/%values.reg"), 0666);
  ASSERT_EQ(::chmod((machineRoot() + "/Closed").c_str(), 0700), 0);
  HKEY opened{};
  ASSERT_EQ(store().openKey(HKEY_LOCAL_MACHINE, u"Opened", RegAccess::ReadChangePermissions, opened), RegStatus::Ok);
  // Made like Private and opened up only now, which is the other way to a key that everyone may
  // write to.
  EXPECT_EQ(store().openToEveryone(opened), RegStatus::Ok);
  store().closeKey(opened);

  const int failed = asAnotherUser([this] {
    int bad = 0;
    HKEY key{};
    std::u16string text;
    auto expect = [&bad](bool ok, int bit) { bad |= ok ? 0 : bit; };
    expect(store().openKey(HKEY_LOCAL_MACHINE, u"Private", RegAccess::Read, key) == RegStatus::Ok, 1);
    store().closeKey(key);
    // Refused already when the key is opened, not just at the first write.
    expect(store().openKey(HKEY_LOCAL_MACHINE, u"Private", RegAccess::Write, key) == RegStatus::AccessDenied, 2);
    expect(get(HKEY_LOCAL_MACHINE, u"Private", u"v", text) == RegStatus::Ok && text == u"mine", 4);
    expect(set(HKEY_LOCAL_MACHINE, u"Private", u"v", u"theirs") == RegStatus::AccessDenied, 8);
    expect(set(HKEY_LOCAL_MACHINE, u"Shared", u"w", u"theirs") == RegStatus::Ok, 16);
    expect(set(HKEY_LOCAL_MACHINE, u"Opened", u"w", u"theirs") == RegStatus::Ok, 32);
    expect(store().openKey(HKEY_LOCAL_MACHINE, u"Closed", RegAccess::Read, key) == RegStatus::AccessDenied, 64);
    expect(get(HKEY_LOCAL_MACHINE, u"Closed", u"v", text) == RegStatus::AccessDenied, 128);
    // Only the owner may open a key up.
    expect(store().openKey(HKEY_LOCAL_MACHINE, u"Private", RegAccess::ReadChangePermissions, key) ==
               RegStatus::AccessDenied,
           256);
    return bad;
  });
  EXPECT_EQ(failed, 0) << "bit mask of the failed checks";
  std::u16string text;
  EXPECT_EQ(get(HKEY_LOCAL_MACHINE, u"Private", u"v", text), RegStatus::Ok);
  EXPECT_EQ(text, u"mine");
  // Written by the child, a separate process, so the value reached this one through the file.
  EXPECT_EQ(get(HKEY_LOCAL_MACHINE, u"Shared", u"w", text), RegStatus::Ok);
}

// The same rules for the process's own keys, which it can only lose the
// rights to when it is not root.
TEST_F(RegistryStoreTest, KeysWithoutRightsRefuseTheirOwner) {
  if (::geteuid() == 0) GTEST_SKIP() << "root has every right; see the test above";
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"ReadOnly"), RegStatus::Ok);
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Closed"), RegStatus::Ok);
  // Has to come before the chmod, after which the store refuses the write.
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"ReadOnly", u"v", u"kept"), RegStatus::Ok);
  ASSERT_EQ(::chmod((userRoot() + "/ReadOnly").c_str(), 0555), 0);
  // The owner cannot enter the directory any more. The destructor of TemporaryRegistry gives the
  // owner's rights back before it removes the tree.
  ASSERT_EQ(::chmod((userRoot() + "/Closed").c_str(), 0), 0);
  HKEY key{};
  EXPECT_EQ(store().openKey(HKEY_CURRENT_USER, u"ReadOnly", RegAccess::Write, key), RegStatus::AccessDenied);
  EXPECT_EQ(set(HKEY_CURRENT_USER, u"ReadOnly", u"v", u"changed"), RegStatus::AccessDenied);
  EXPECT_EQ(store().openKey(HKEY_CURRENT_USER, u"Closed", RegAccess::Read, key), RegStatus::AccessDenied);
  std::u16string text;
  EXPECT_EQ(get(HKEY_CURRENT_USER, u"ReadOnly", u"v", text), RegStatus::Ok);
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(get(HKEY_CURRENT_USER, u"Closed", u"v", text), RegStatus::AccessDenied);
}

TEST_F(RegistryStoreTest, AFullFileSystemLosesNothingCommitted) {
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"K"), RegStatus::Ok);
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"K", u"kept", u"committed before"), RegStatus::Ok);
  const std::string before = readFile(userRoot() + "/K/%values.reg");
  // The limit is set in a child because it holds for the whole process, and an unprivileged one
  // cannot raise its hard limit again.
  const pid_t child = ::fork();
  if (child == 0) {
    // A file size limit stands for a full disk: writes beyond it fail.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 1024 bytes returns an error instead of ending the
    // process, which lets the store report IoError.
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 8192 bytes exceed the limit by far, while the value stored before stays well below it.
    const std::vector<std::uint8_t> big(8192, 0x55);
    const RegStatus status =
        store().setValue(HKEY_CURRENT_USER, u"K", u"big", 3, big.data(), static_cast<std::uint32_t>(big.size()));
    ::_exit(status == RegStatus::IoError ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Byte for byte the same, so the failed write never touched the committed file, and the
  // half-written %values.tmp is gone too.
  EXPECT_EQ(readFile(userRoot() + "/K/%values.reg"), before);
  EXPECT_FALSE(exists(userRoot() + "/K/%values.tmp"));
  std::u16string text;
  EXPECT_EQ(get(HKEY_CURRENT_USER, u"K", u"kept", text), RegStatus::Ok);
  EXPECT_EQ(text, u"committed before");
}

TEST_F(RegistryStoreTest, DeletingAKeyNeedsItToHaveNoSubkeys) {
  // One call makes both A and, below it, B.
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"A\\B"), RegStatus::Ok);
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"A\\B", u"v", u"x"), RegStatus::Ok);
  EXPECT_EQ(store().deleteKey(HKEY_CURRENT_USER, u"A"), RegStatus::NotEmpty);
  // Found without regard to case and deleted although it holds a value: only subkeys and foreign
  // files stand in the way.
  EXPECT_EQ(store().deleteKey(HKEY_CURRENT_USER, u"a\\b"), RegStatus::Ok);
  EXPECT_EQ(store().deleteKey(HKEY_CURRENT_USER, u"A\\B"), RegStatus::NotFound);
  EXPECT_EQ(store().deleteKey(HKEY_CURRENT_USER, u"A\\"), RegStatus::Ok);
  // The empty path means the root, which cannot be deleted.
  EXPECT_EQ(store().deleteKey(HKEY_CURRENT_USER, u""), RegStatus::InvalidName);
  EXPECT_FALSE(exists(userRoot() + "/A"));
  // A file that a person put into a key keeps the key and its values.
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"C"), RegStatus::Ok);
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"C", u"v", u"kept"), RegStatus::Ok);
  std::ofstream(userRoot() + "/C/notes.txt") << "mine\n";
  // The store has to refuse before it removes the values file. Had it removed that first and then
  // failed on the directory, the value read below would be lost.
  EXPECT_EQ(store().deleteKey(HKEY_CURRENT_USER, u"C"), RegStatus::NotEmpty);
  std::u16string text;
  EXPECT_EQ(get(HKEY_CURRENT_USER, u"C", u"v", text), RegStatus::Ok);
  EXPECT_EQ(text, u"kept");
}

// A symbolic link planted in place of a key's values file points at a file
// outside the store: the store neither follows it nor changes the target,
// whatever a process with every right asks of the key.
TEST_F(RegistryStoreTest, APlantedSymbolicLinkIsNeitherFollowedNorChanged) {
  // Lies beside the root directories and not inside one, but still below the base, so it is
  // removed with the rest.
  const std::string target = registry_.base() + "/shadow";
  std::ofstream(target) << "secret\n";
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // No value is set, which leaves the name %values.reg free for the link.
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"K"), RegStatus::Ok);
  ASSERT_EQ(::symlink(target.c_str(), (userRoot() + "/K/%values.reg").c_str()), 0);
  HKEY key{};
  // The key itself is a real directory, so it opens even with the right to change permissions; the
  // refusals start with its values file.
  ASSERT_EQ(store().openKey(HKEY_CURRENT_USER, u"K", RegAccess::ReadChangePermissions, key), RegStatus::Ok);
  EXPECT_EQ(store().openToEveryone(key), RegStatus::Malformed);
  std::u16string name;
  EXPECT_EQ(store().enumValue(key, 0, name), RegStatus::Malformed);
  store().closeKey(key);
  std::u16string text;
  EXPECT_EQ(get(HKEY_CURRENT_USER, u"K", u"v", text), RegStatus::Malformed);
  EXPECT_EQ(set(HKEY_CURRENT_USER, u"K", u"v", u"x"), RegStatus::Malformed);
  // A chmod that went through the link would show here as a mode other than 0600.
  EXPECT_EQ(modeOf(target), 0600);
  EXPECT_EQ(readFile(target), "secret\n");
}

// A key made open to every user whose new directory is swapped for a
// symbolic link before its rights change: the link's target keeps its own.
TEST_F(RegistryStoreTest, AKeyOpenedToEveryoneIsNeverALinkSwappedIn) {
  const std::string outside = registry_.base() + "/outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  // Made before the pointer is set, since the swap hits the next directory made, whichever it is.
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Parent"), RegStatus::Ok);
  swapNextMadeDirectoryFor = outside.c_str();
  // Any failure will do; which status a lost race gives is left open.
  EXPECT_NE(create(HKEY_CURRENT_USER, u"Parent\\Shared", true), RegStatus::Ok);
  // Clears the pointer in case the create made no directory at all, so that no later call is
  // swapped by accident.
  swapNextMadeDirectoryFor = nullptr;
  EXPECT_EQ(modeOf(outside), 0700);
  // Without a swap the key is made open.
  ASSERT_EQ(::unlink((userRoot() + "/Parent/Shared").c_str()), 0);
  // The name is free again, because the line above removed the link. unlink refuses a directory,
  // so its success also shows that the swap really took place.
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Parent\\Shared", true), RegStatus::Ok);
  EXPECT_EQ(modeOf(userRoot() + "/Parent/Shared"), 0777);
}

// Runs the call in a child process; false when it has not returned within
// the time (the child is then killed), else its exit status in `result`.
bool returnsInTime(const std::function<int()>& call, int& result) {
  const pid_t child = ::fork();
  // A child process, unlike a thread, can be killed while it is blocked in a system call.
  if (child == 0) ::_exit(call());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  // With WNOHANG, waitpid returns 0 as long as the child runs, so the loop ends once it has been
  // collected.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // The waitpid before this collects the killed child, so no zombie is left. `result` stays
      // untouched.
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  return true;
}

// A FIFO in place of the values file is a damaged file, refused at once:
// no read waits for a writer and no change hangs holding the key's lock.
TEST_F(RegistryStoreTest, AFifoInPlaceOfTheValuesFileIsRefusedAtOnce) {
  // The key gets no value, so the name is free for the FIFO. Opening a FIFO for reading normally
  // blocks until a writer comes, hence the child and the time limit.
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"K"), RegStatus::Ok);
  ASSERT_EQ(::mkfifo((userRoot() + "/K/%values.reg").c_str(), 0666), 0);
  int failed = 0;
  ASSERT_TRUE(returnsInTime(
      [this] {
        int bad = 0;
        // Sets one bit for each failed check, so a failure does not hide the others. The bits 1 to
        // 16 add up to at most 31, which fits an exit status and cannot be taken for the 255
        // below.
        auto expect = [&bad](bool ok, int bit) { bad |= ok ? 0 : bit; };
        std::u16string text;
        expect(get(HKEY_CURRENT_USER, u"K", u"v", text) == RegStatus::Malformed, 1);
        expect(set(HKEY_CURRENT_USER, u"K", u"v", u"x") == RegStatus::Malformed, 2);
        expect(store().deleteValue(HKEY_CURRENT_USER, u"K", u"v") == RegStatus::Malformed, 4);
        HKEY key{};
        if (store().openKey(HKEY_CURRENT_USER, u"K", RegAccess::ReadChangePermissions, key) != RegStatus::Ok)
          return 255;
        std::u16string name;
        expect(store().enumValue(key, 0, name) == RegStatus::Malformed, 8);
        expect(store().openToEveryone(key) == RegStatus::Malformed, 16);
        return bad;
      },
      failed))
      << "a call blocked on the FIFO";
  EXPECT_EQ(failed, 0) << "bit mask of the failed checks";
}

// A listing is kept while the key is unchanged, and a change seen at once,
// also one that a person makes in place (the same file, no new name).
TEST_F(RegistryStoreTest, AKeptListingGivesWayToAnyChange) {
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"K\\One"), RegStatus::Ok);
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"K", u"a", u"1"), RegStatus::Ok);
  HKEY key{};
  ASSERT_EQ(store().openKey(HKEY_CURRENT_USER, u"K", RegAccess::Read, key), RegStatus::Ok);
  // Lists subkeys first, marked with a '\' at the end, and then values, so one comparison covers
  // both and a key is not mistaken for a value.
  auto listing = [&] {
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; store().enumKey(key, i, name) == RegStatus::Ok; ++i) names.push_back(name + u"\\");
    for (std::uint32_t i = 0; store().enumValue(key, i, name) == RegStatus::Ok; ++i) names.push_back(name);
    return names;
  };
  // Old enough to be kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(listing(), (std::vector<std::u16string>{u"One\\", u"a"}));
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"K\\Two"), RegStatus::Ok);
  ASSERT_EQ(set(HKEY_CURRENT_USER, u"K", u"b", u"2"), RegStatus::Ok);
  EXPECT_EQ(listing(), (std::vector<std::u16string>{u"One\\", u"Two\\", u"a", u"b"}));
  // Lets the changed state grow old as well, so that the listing taken next is one that can be
  // kept and the rewrite below has something to displace.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(listing(), (std::vector<std::u16string>{u"One\\", u"Two\\", u"a", u"b"}));
  {
    // Rewritten in place, same size.
    std::ofstream out(userRoot() + "/K/%values.reg", std::ios::binary | std::ios::in | std::ios::out);
    // The stream was opened for reading and writing, which does not cut the file, so the old text
    // is still there to be read.
    const std::string text = readFile(userRoot() + "/K/%values.reg");
    out << text.substr(0, text.find("\"b\"")) << "\"c\"" << text.substr(text.find("\"b\"") + 3);
  }
  // The stream closed at the end of the block, so the new bytes are in the file. Replacing "b" by
  // "c" leaves the size and the directory as they were, so neither can give the change away.
  EXPECT_EQ(listing(), (std::vector<std::u16string>{u"One\\", u"Two\\", u"a", u"c"}));
  std::u16string text;
  EXPECT_EQ(get(HKEY_CURRENT_USER, u"K", u"c", text), RegStatus::Ok);
  EXPECT_EQ(text, u"2");
  store().closeKey(key);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
