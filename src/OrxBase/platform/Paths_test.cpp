#include "OrxBase/platform/Paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "OrxBase/os/FifoTesting_test.h"
#include "OrxBase/os/FileSystem.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/ShellLinkWriter_test.h"
#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

namespace fs = std::filesystem;

// One row of the table. The name travels beside the pointer because a function pointer tells
// nothing in a failure message.
struct SplitCase {
  String (*function)(const String&);
  const char* name;
  const char16_t* path;
  const char16_t* expected;
};

// Backslash and colon separate components here, while a forward slash is an ordinary character:
// a/b.txt has no directory. getDirUp drops the last component and then one directory, so
// C:\a\b\c.txt gives C:\a\. Extensions are looked for after the last separator only, which is why
// the dot in C:\a.d\readme does not count. get2Extension starts after the second dot from the end,
// if there is one: a.b.tar.gz gives tar.gz.
TEST(Paths, SplittingRules) {
  const SplitCase cases[] = {
      {getDirectory, "getDirectory", u"C:\\a\\b.txt", u"C:\\a\\"},
      {getDirectory, "getDirectory", u"C:b.txt", u"C:"},
      {getDirectory, "getDirectory", u"b.txt", u""},
      {getDirectory, "getDirectory", u"C:\\a\\", u"C:\\a\\"},
      {getDirectory, "getDirectory", u"a/b.txt", u""},
      {getDirectory, "getDirectory", u"", u""},
      {getDirectory, "getDirectory", u"a:b:c\\d", u"a:b:c\\"},
      {getDirUp, "getDirUp", u"C:\\a\\b\\c.txt", u"C:\\a\\"},
      {getDirUp, "getDirUp", u"C:\\a\\b\\", u"C:\\a\\"},
      {getDirUp, "getDirUp", u"C:\\", u"C:"},
      {getDirUp, "getDirUp", u"C:x", u"C:"},
      {getFileName, "getFileName", u"C:\\a\\b.txt", u"b.txt"},
      {getFileName, "getFileName", u"C:\\a\\", u""},
      {getFileName, "getFileName", u"b.txt", u"b.txt"},
      {getFileName, "getFileName", u"/usr/b.txt", u"/usr/b.txt"},
      {getBaseName, "getBaseName", u"C:\\a\\x.tar.gz", u"x.tar"},
      {getBaseName, "getBaseName", u"C:\\a\\.cfg", u""},
      {getBaseName, "getBaseName", u"C:\\a\\readme", u"readme"},
      {getBaseName, "getBaseName", u"C:\\a.d\\readme", u"readme"},
      {getExtension, "getExtension", u"x.tar.gz", u"gz"},
      {getExtension, "getExtension", u"readme", u""},
      {getExtension, "getExtension", u"x.", u""},
      {getExtension, "getExtension", u"C:\\a.d\\readme", u""},
      {get2Extension, "get2Extension", u"x.tar.gz", u"tar.gz"},
      {get2Extension, "get2Extension", u"a.b.tar.gz", u"tar.gz"},
      {get2Extension, "get2Extension", u".a.b", u"a.b"},
      {get2Extension, "get2Extension", u"readme", u""},
      {get2Extension, "get2Extension", u".profile", u""},
      {get2Extension, "get2Extension", u"x.gz", u"gz"},
      {get2Extension, "get2Extension", u"C:\\d.e.f\\x.tar.gz", u"tar.gz"},
      {getRecoverName, "getRecoverName", u"D:\\scans\\s1.dat", u"D:\\scans\\$s1.dat"},
      {getRecoverName, "getRecoverName", u"s1.dat", u"$s1.dat"},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(textOf(c.function(c.path)), c.expected) << c.name << "(" << utf8FromUtf16(c.path) << ")";
  }
  EXPECT_EQ(getDirectory(u""), String::EMPTY);
  // Empty and NIL are different states of a String, so a path without the wanted part must give an
  // empty text that callers can tell from a missing one.
  EXPECT_FALSE(getDirectory(u"").isNil());
  EXPECT_FALSE(getExtension(u"readme").isNil());
}

TEST(Paths, IsPathAbsolute) {
  const struct {
    const char16_t* path;
    bool absolute;
  } cases[] = {
      {u"C:\\x", true}, {u"\\x", true}, {u"\\\\srv\\share", true}, {u"C:x", false}, {u"x", false},
      {u"C:", false},   {u"", false},   {u"/usr", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPathAbsolute(c.path), c.absolute) << utf8FromUtf16(c.path);
  EXPECT_FALSE(isPathAbsolute(String::NIL));
}

// A scratch directory of the test's own, removed afterwards.
class PathsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "orx-paths-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    for (char16_t drive = u'A'; drive <= u'Z'; ++drive) EXPECT_TRUE(setDriveRoot(drive, String::NIL));
  }
  String at(const std::string& relative) const { return String((dir_ + "/" + relative).c_str()); }
  void touch(const std::string& relative) const { std::ofstream(dir_ + "/" + relative) << "x"; }
  void writeLink(const std::string& relative, const ShellLinkWriter& writer) const {
    const ShellLinkWriter::Bytes bytes = writer.write();
    std::ofstream(dir_ + "/" + relative, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::string dir_;
};

TEST_F(PathsOnDisk, TempDirFollowsTmpdirAndEndsWithASlash) {
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because a later setenv may invalidate the pointer from getenv. After that
  // the pointer only tells whether the variable was set at all, so an unset TMPDIR is not restored
  // as an empty one.
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", dir_.c_str(), 1);
  EXPECT_EQ(utf8FromUtf16(getTempDir().view()), dir_ + "/");
  ::setenv("TMPDIR", (dir_ + "/").c_str(), 1);
  EXPECT_EQ(utf8FromUtf16(getTempDir().view()), dir_ + "/");
  ::setenv("TMPDIR", "", 1);
  // An empty TMPDIR counts as unset and falls back to the system directory.
  EXPECT_EQ(textOf(getTempDir()), u"/tmp/");
  if (saved != nullptr) {
    ::setenv("TMPDIR", keep.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// The plain name is tried first, then 1, 2 and so on are put between the name and the extension.
TEST_F(PathsOnDisk, TempFileNameSkipsNamesThatExist) {
  const char* saved = std::getenv("TMPDIR");
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", dir_.c_str(), 1);
  EXPECT_EQ(getTempFileName(u"scan", u".dat"), at("scan.dat"));
  touch("scan.dat");
  EXPECT_EQ(getTempFileName(u"scan", u".dat"), at("scan1.dat"));
  touch("scan1.dat");
  EXPECT_EQ(getTempFileName(u"scan", u".dat"), at("scan2.dat"));
  if (saved != nullptr) {
    ::setenv("TMPDIR", keep.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // A name with its own directory gets nothing in front.
  touch("out07");
  // A number already at the end of the name is counted on with its width kept, so the taken out07
  // leads to out08, not to out8 or out071.
  EXPECT_EQ(getTempFileName(at("out07"), u""), at("out08"));
}

// The expected text comes from fs::canonical because the scratch directory may itself lie behind a
// symbolic link. A path that does not exist has no canonical form and gives an empty text.
TEST_F(PathsOnDisk, ShortPathNameIsTheCanonicalPath) {
  touch("f");
  fs::create_directory(dir_ + "/d");
  const std::string canonical = fs::canonical(dir_ + "/f").string();
  EXPECT_EQ(utf8FromUtf16(getShortPathName(at("d/../f")).view()), canonical);
  EXPECT_EQ(getShortPathName(at("missing")), String::EMPTY);
  EXPECT_EQ(getShortPathName(u""), String::EMPTY);
}

TEST_F(PathsOnDisk, ApplicationFilePathIsThisTest) {
  const String path = getApplicationFilePath();
  ASSERT_FALSE(path.isNil());
  EXPECT_EQ(utf8FromUtf16(path.view()), fs::canonical("/proc/self/exe").string());
}

// The root is set with a small d while the links say D:, so the drive letter must match in either
// case.
TEST_F(PathsOnDisk, ResolveShortcutsReplacesLinkedComponents) {
  fs::create_directories(dir_ + "/drive-d/real/sub");
  ASSERT_TRUE(setDriveRoot(u'd', at("drive-d")));
  writeLink("data.lnk", ShellLinkWriter::toLocalPath("D:\\real"));
  // The Windows example: C:\data\x.txt with C:\data.lnk pointing at D:\real.
  EXPECT_EQ(resolveShortcuts(at("data/x.txt")), at("drive-d/real/x.txt"));
  // A target with a trailing separator.
  writeLink("other.lnk", ShellLinkWriter::toLocalPath("D:\\real\\"));
  EXPECT_EQ(resolveShortcuts(at("other/sub/y")), at("drive-d/real/sub/y"));
  // A component that names a link file is the file itself: it exists, so it
  // stays; one that does not exist is no link either.
  EXPECT_EQ(resolveShortcuts(at("other.lnk/sub/y")), at("other.lnk/sub/y"));
  EXPECT_EQ(resolveShortcuts(at("gone.LNK/y")), at("gone.LNK/y"));
  // Links inside link targets, one after the other.
  writeLink("drive-d/real/inner.lnk", ShellLinkWriter::toLocalPath("D:\\real\\sub"));
  // Here data leads to drive-d/real, and only inside that target is inner.lnk found, which leads
  // on to drive-d/real/sub.
  EXPECT_EQ(resolveShortcuts(at("data/inner/z")), at("drive-d/real/sub/z"));
  // A native target is taken as it is.
  writeLink("native.lnk", ShellLinkWriter::toLocalPath(dir_ + "/drive-d"));
  EXPECT_EQ(resolveShortcuts(at("native/real/q")), at("drive-d/real/q"));
}

TEST_F(PathsOnDisk, ResolveShortcutsLeavesWhatItCannotFollow) {
  touch("exists");
  EXPECT_EQ(resolveShortcuts(at("exists")), at("exists"));
  EXPECT_EQ(resolveShortcuts(u""), String::EMPTY);
  // No root configured for the drive.
  writeLink("data.lnk", ShellLinkWriter::toLocalPath("E:\\real"));
  EXPECT_EQ(resolveShortcuts(at("data/x")), at("data/x"));
  // A network target.
  ShellLinkWriter network;
  network.netName = "\\\\srv\\share";
  writeLink("net.lnk", network);
  EXPECT_EQ(resolveShortcuts(at("net/x")), at("net/x"));
  // A malformed link file.
  std::ofstream(dir_ + "/bad.lnk") << "not a link at all, but long enough to have a header of seventy-six bytes";
  EXPECT_EQ(resolveShortcuts(at("bad/x")), at("bad/x"));
  // A FIFO named like a link file is no link, and is not waited for.
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.lnk").c_str(), 0600), 0);
  String resolved;
  EXPECT_TRUE(testing::returnsWithoutAWriter(dir_ + "/pipe.lnk", [&] { resolved = resolveShortcuts(at("pipe/x")); }));
  EXPECT_EQ(resolved, at("pipe/x"));
  // The last component is never examined.
  ASSERT_TRUE(setDriveRoot(u'E', at("")));
  EXPECT_EQ(resolveShortcuts(at("data")), at("data"));
  // A doubled separator is stepped over; the component after it is examined.
  EXPECT_EQ(resolveShortcuts(at("data/x")), at("real/x"));
  EXPECT_EQ(resolveShortcuts(at("/data/x")), at("real/x"));
}

// Only letters name drives, in either case, and an empty root removes the entry. This test has no
// fixture to tidy up, so its last call also leaves the table without a root for Q.
TEST(Paths, DriveRoots) {
  EXPECT_FALSE(setDriveRoot(u'1', u"/x"));
  EXPECT_TRUE(getDriveRoot(u'1').isNil());
  EXPECT_TRUE(setDriveRoot(u'q', u"/mnt/q"));
  EXPECT_EQ(textOf(getDriveRoot(u'Q')), u"/mnt/q");
  EXPECT_TRUE(setDriveRoot(u'Q', String::EMPTY));
  EXPECT_TRUE(getDriveRoot(u'q').isNil());
}

// Zero means no error and gives an empty text, a known code gives the system's message, and an
// unknown one is shown as eight hexadecimal digits in brackets.
TEST(Paths, WindowsErrorTexts) {
  setLastSystemError(0);
  EXPECT_EQ(getWindowsError(), String::EMPTY);
  setLastSystemError(ENOENT);
  EXPECT_EQ(textOf(getWindowsError()), u"No such file or directory");
  setLastSystemError(0x7b00);
  EXPECT_EQ(textOf(getWindowsError()), u"[0x00007b00]");
  // A failing call leaves its error for the next call to read.
  EXPECT_EQ(::access("/nonexistent-orx-path/x", F_OK), -1);
  EXPECT_EQ(textOf(getWindowsError()), u"No such file or directory");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
