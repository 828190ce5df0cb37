/*
 * Checks the system's console access against real descriptors, then the replacing of it. Standard
 * output is swapped at descriptor level, since that is where hasStandardOutput looks, and is put
 * back at the end of a scope.
 */
#include "OrxBase/os/Console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ORXBASE_NAMESPACE {
namespace {

// Puts a descriptor (or nothing, for -1) in place of standard output while
// it lives.
class StandardOutputAs {
 public:
  explicit StandardOutputAs(int fd) : saved_(::dup(STDOUT_FILENO)) {
    // Text still buffered belongs to the old output, so it is flushed before the descriptor
    // changes.
    std::fflush(stdout);
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
    } else {
      ::close(STDOUT_FILENO);
    }
  }
  ~StandardOutputAs() {
    // Flushed first, so that text printed meanwhile does not reach the restored output.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  StandardOutputAs(const StandardOutputAs&) = delete;
  StandardOutputAs& operator=(const StandardOutputAs&) = delete;

 private:
  int saved_;
};

TEST(Console, StandardOutputOfTheKnownKinds) {
  char file[] = "/tmp/orx-console-XXXXXX";
  const int fileFd = ::mkstemp(file);
  ASSERT_GE(fileFd, 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const int nullFd = ::open("/dev/null", O_WRONLY);
  const int dirFd = ::open("/tmp", O_RDONLY | O_DIRECTORY);
  struct Case {
    const char* what;
    int fd;
    bool expected;
  };
  const Case cases[] = {
      {"a file", fileFd, true},      {"a pipe", pipeFds[1], true}, {"a character device", nullFd, true},
      {"a directory", dirFd, false}, {"nothing", -1, false},
  };
  for (const Case& c : cases) {
    bool has = false;
    {
      StandardOutputAs out(c.fd);
      has = consoleAccess().hasStandardOutput();
    }
    // Checked after the inner scope has ended, so that a failure message reaches the real standard
    // output.
    EXPECT_EQ(has, c.expected) << c.what;
  }
  for (int fd : {fileFd, pipeFds[0], pipeFds[1], nullFd, dirFd}) ::close(fd);
  ::unlink(file);
}

TEST(Console, TheTerminalIsTheControllingOne) {
  // The test's own open tells whether a terminal exists, so it holds both in a shell and in a
  // process without one.
  const int tty = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
  if (tty >= 0) ::close(tty);
  std::unique_ptr<std::ostream> terminal = consoleAccess().openTerminal();
  EXPECT_EQ(terminal != nullptr, tty >= 0);
}

class NoConsole final : public ConsoleAccess {
 public:
  bool hasStandardOutput() const override { return false; }
  std::unique_ptr<std::ostream> openTerminal() override { return nullptr; }
};

TEST(Console, AnInstalledAccessStandsInUntilItIsRemoved) {
  NoConsole none;
  EXPECT_EQ(installConsoleAccess(&none), nullptr);
  EXPECT_EQ(&consoleAccess(), &none);
  // The installed pointer must be cleared before none goes out of scope, or later calls to
  // consoleAccess would use a dead object.
  EXPECT_EQ(installConsoleAccess(nullptr), &none);
  EXPECT_NE(&consoleAccess(), &none);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
