#include "OrxBase/platform/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/Network.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/CommandLine.h"

namespace ORXBASE_NAMESPACE {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A failed start is reported without stopping, because a fatal gtest assertion can only be used in
// a function that returns void. Without a command line the text stays NIL.
SmartPtr<Process> started(const char16_t* path, const char16_t* commandLine = nullptr) {
  SmartPtr<Process> process = makeNode<Process>();
  if (commandLine != nullptr) process->setCommandLine(commandLine);
  EXPECT_TRUE(process->start(path)) << utf8FromUtf16(path);
  return process;
}

// Runs the argument helper with a command line and gives back what it saw:
// the count of inherited descriptors, then its arguments.
class ProcessWithHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    dump_ = ::testing::TempDir() + "orx-argv-" + std::to_string(::getpid());
    ::setenv("ORX_ARGV_DUMP", dump_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ORX_ARGV_DUMP");
    ::unsetenv("ORX_HELPER_EXIT");
    std::filesystem::remove(dump_);
  }
  std::vector<std::string> run(const String& commandLine, const String& program = helper()) {
    SmartPtr<Process> process = makeNode<Process>();
    process->setCommandLine(commandLine);
    EXPECT_TRUE(process->start(program));
    EXPECT_TRUE(process->waitForFinish(30));
    EXPECT_EQ(process->getExitCode(), 0);
    std::ifstream in(dump_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    std::string field;
    for (char c : bytes) {
      if (c == '\0') {
        fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    return fields;
  }
  static String helper() { return String(ORX_ARGV_HELPER); }

  std::string dump_;
};

TEST_F(ProcessWithHelper, ArgumentsArriveUnchanged) {
  const std::vector<std::u16string> arguments = {
      u"plain",   u"with space",    u"",      u"\"quoted\"", u"back\\slash\\", u"\\\\srv\\share", u"$HOME", u"`id`",
      u"a;b|c&d", u"<in >out 2>&1", u"*?[x]", u"'single'",   u"ünïcødé",       u"$(rm -rf /)"};
  std::u16string commandLine;
  for (const auto& argument : arguments) {
    if (!commandLine.empty()) commandLine += u' ';
    commandLine += quoteCommandLineArgument(argument);
  }
  const std::vector<std::string> seen = run(String(commandLine.c_str()));
  ASSERT_EQ(seen.size(), arguments.size() + 2);
  EXPECT_EQ(seen[1], utf8FromUtf16(helper().view()));
  for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(seen[i + 2], utf8FromUtf16(arguments[i])) << i;
}

TEST_F(ProcessWithHelper, CommandTextIsPathBlankCommandLine) {
  const std::vector<std::string> seen = run(u"-x 1");
  EXPECT_EQ(seen, (std::vector<std::string>{"0", utf8FromUtf16(helper().view()), "-x", "1"}));
  // Without a command line the program gets just its path.
  EXPECT_EQ(run(String::NIL), (std::vector<std::string>{"0", utf8FromUtf16(helper().view())}));
}

// A program whose path holds blanks (and a quote) gets that path, whole, as
// its first argument, and exactly the arguments of the command line after it.
TEST_F(ProcessWithHelper, APathWithBlanksIsOneArgument) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("orx my app \"" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path tool = folder / "my tool";
  std::filesystem::copy_file(ORX_ARGV_HELPER, tool, std::filesystem::copy_options::overwrite_existing);
  const String path(utf16FromUtf8(tool.string()).c_str());
  EXPECT_EQ(run(u"-x 1", path), (std::vector<std::string>{"0", tool.string(), "-x", "1"}));
  EXPECT_EQ(run(String::NIL, path), (std::vector<std::string>{"0", tool.string()}));
  std::filesystem::remove_all(folder);
}

TEST_F(ProcessWithHelper, NoDescriptorIsInherited) {
  // An exec would normally pass this descriptor on, so a count of 0 in the helper means the
  // launcher kept it back.
  const int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 0);
  const std::vector<std::string> seen = run(u"x");
  ::close(fd);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "0");
}

TEST_F(ProcessWithHelper, ExitCodeAndTheCallersOwnWait) {
  ::setenv("ORX_HELPER_EXIT", "7", 1);
  SmartPtr<Process> process = started(helper());
  EXPECT_TRUE(process->waitForFinish(30));
  EXPECT_EQ(process->getExitCode(), 7);
  EXPECT_FALSE(process->isRunning());
  // Asking did not reap the child: the caller's own waitpid gets its status.
  int status = 0;
  ASSERT_EQ(::waitpid(process->getProcessId(), &status, 0), process->getProcessId());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // Once the caller has reaped the child its state can no longer be read. That gives -1, which is
  // not STILL_ACTIVE, so the object counts as ended and a further wait returns true.
  EXPECT_EQ(process->getExitCode(), -1);
  EXPECT_FALSE(process->isRunning());
  EXPECT_FALSE(process->terminate());
  EXPECT_TRUE(process->waitForFinish(5));
}

TEST(Process, EndedChildIsReapedByTheLastHolder) {
  SmartPtr<Process> process = started(u"/bin/true");
  const int pid = process->getProcessId();
  ASSERT_GT(pid, 0);
  SmartPtr<Process> copy = makeNode<Process>(*process);
  EXPECT_EQ(copy->getProcessId(), pid);
  EXPECT_TRUE(process->waitForFinish(30));
  process = nullptr;
  // The copy still holds it: not reaped yet.
  EXPECT_EQ(copy->getExitCode(), 0);
  copy = nullptr;
  // ECHILD means that the system no longer knows the child, so letting go of the last copy has
  // reaped it.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The children of this process that nobody has reaped yet, running or not.
std::set<int> unreapedChildren() {
  std::set<int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and the read (ESRCH): read
    // with stdio, which reports that as no bytes instead of throwing.
    char buffer[1024];
    std::FILE* file = std::fopen((entry.path() / "stat").c_str(), "r");
    if (file == nullptr) continue;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const std::string stat(buffer, got);
    // pid (comm) state ppid ...: the name may hold blanks and parentheses.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
      children.insert(std::stoi(name));
  }
  return children;
}

// Whether every child in `gone` is reaped within the time.
bool reapedInTime(const std::set<int>& gone) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    const std::set<int> left = unreapedChildren();
    const bool any = std::any_of(gone.begin(), gone.end(), [&left](int pid) { return left.count(pid) != 0; });
    if (!any) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Processes let go while they run leave no zombies once they end.
TEST(Process, ChildrenLetGoWhileRunningAreReapedWhenTheyEnd) {
  std::set<int> released;
  for (int i = 0; i < 100; ++i) released.insert(started(u"/bin/sleep", u"0.1")->getProcessId());
  EXPECT_TRUE(reapedInTime(released));
  // A command that outlives its time-out likewise.
  const std::set<int> before = unreapedChildren();
  KernelNetwork kernel;
  EXPECT_TRUE(kernel.runCommand({"sleep", "0.1"}, 1));
  std::set<int> started;
  for (const int pid : unreapedChildren()) {
    if (before.count(pid) == 0) started.insert(pid);
  }
  EXPECT_TRUE(reapedInTime(started));
}

// Reaping the children let go takes no status that someone can still ask
// for: neither that of a held child nor that of a caller's own child.
TEST(Process, ReapingTakesNoStatusThatSomeoneCanAskFor) {
  const pid_t own = ::fork();
  if (own == 0) {
    ::usleep(300000);
    ::_exit(7);
  }
  ASSERT_GT(own, 0);
  SmartPtr<Process> held = started(u"/bin/false");
  const int released = started(u"/bin/sleep", u"0.05")->getProcessId();
  EXPECT_TRUE(reapedInTime({released}));
  EXPECT_TRUE(held->waitForFinish(30));
  EXPECT_EQ(held->getExitCode(), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(own, &status, 0), own);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// The kill goes through the copy and is observed through the original. Both share one child, so
// the original also reports 1 and not 137, the code for a foreign signal 9.
TEST(Process, TerminateKillsWithExitCodeOne) {
  SmartPtr<Process> process = started(u"/bin/sleep", u"30");
  SmartPtr<Process> copy = makeNode<Process>();
  *copy = *process;
  EXPECT_TRUE(process->isRunning());
  EXPECT_EQ(process->getExitCode(), Process::STILL_ACTIVE);
  EXPECT_TRUE(copy->terminate());
  // Sending the signal does not wait for the death, so the exit code is read only after this wait.
  EXPECT_TRUE(process->waitForFinish(30));
  EXPECT_FALSE(process->isRunning());
  EXPECT_EQ(process->getExitCode(), 1);
  EXPECT_FALSE(process->terminate());
  EXPECT_FALSE(copy->isRunning());
}

TEST(Process, NothingStarted) {
  SmartPtr<Process> process = makeNode<Process>();
  EXPECT_TRUE(process->getPathName().isNil());
  EXPECT_TRUE(process->getCommandLine().isNil());
  EXPECT_FALSE(process->start(String::NIL));
  EXPECT_FALSE(process->start(u""));
  EXPECT_FALSE(process->isRunning());
  EXPECT_FALSE(process->terminate());
  EXPECT_EQ(process->getExitCode(), -1);
  const auto start = Clock::now();
  // With no child the exit code is -1, so the very first look already counts as finished and the
  // limit is not used up.
  EXPECT_TRUE(process->waitForFinish(10));
  EXPECT_LT(secondsSince(start), 0.5);
  // A program that does not exist, and the path it leaves.
  EXPECT_FALSE(process->start(u"/nonexistent/orx-program"));
  // The path name is stored before the program is started and therefore outlasts the failure.
  EXPECT_EQ(process->getPathName(), String(u"/nonexistent/orx-program"));
  EXPECT_FALSE(process->isRunning());
  // The constructor with a path starts it.
  SmartPtr<Process> truth = makeNode<Process>(String(u"/bin/true"));
  EXPECT_GT(truth->getProcessId(), 0);
  EXPECT_TRUE(truth->waitForFinish(30));
}

TEST(Process, WaitForFinishSeesAnEndAtOnce) {
  SmartPtr<Process> process = started(u"/bin/sleep", u"0.2");
  const auto start = Clock::now();
  EXPECT_TRUE(process->waitForFinish(30));
  // A blind sleep of a second per pass would take a whole second.
  EXPECT_LT(secondsSince(start), 0.95);
}

// The limit is tested before each look but the first, looks coming about a
// second apart.
TEST(Process, WaitForFinishLimits) {
  SmartPtr<Process> process = started(u"/bin/sleep", u"30");
  auto start = Clock::now();
  EXPECT_FALSE(process->waitForFinish(0));
  double took = secondsSince(start);
  // Even a limit of 0 costs one pass of about a second, because the limit is first tested before
  // the second look.
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 5.0);
  start = Clock::now();
  EXPECT_FALSE(process->waitForFinish(2.5));
  took = secondsSince(start);
  // Looks at 0, 1 and 2 seconds are within 2.5, so the answer comes at about 3. The lower bounds
  // leave a tenth of a second for timing differences.
  EXPECT_GE(took, 2.9);
  EXPECT_LT(took, 8.0);
  EXPECT_TRUE(process->terminate());
  EXPECT_TRUE(process->waitForFinish(30));
}

TEST(Process, SecondStartLetsTheFirstGo) {
  SmartPtr<Process> process = started(u"/bin/sleep", u"30");
  const int first = process->getProcessId();
  EXPECT_TRUE(process->start(u"/bin/true"));
  EXPECT_NE(process->getProcessId(), first);
  // Signal 0 delivers nothing and only checks that the process exists. The object has forgotten
  // this child, so the test must kill and reap it itself.
  EXPECT_EQ(::kill(first, 0), 0);  // still running
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  EXPECT_TRUE(process->waitForFinish(30));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
