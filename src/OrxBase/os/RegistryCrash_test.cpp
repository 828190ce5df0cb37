// Writer processes killed at random moments: every write that a writer
// reported as done survives intact, the values file stays readable and the
// lock of a dead writer blocks nobody.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryStore.h"
#include "OrxBase/os/RegistryTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr std::u16string_view kKey = u"Software\\Crash";

std::u16string valueName(int writer, int write) {
  const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(write);
  return std::u16string(name.begin(), name.end());
}

// The value of a write: long enough that a torn file would show, and
// different for every write.
std::vector<std::uint8_t> valueData(int writer, int write) {
  std::vector<std::uint8_t> data(200 + static_cast<std::size_t>(write % 300));
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(writer * 31 + write * 7 + i);
  return data;
}

// Writes new values in a loop and reports each one that is done as one line
// "writer write" on the pipe.
[[noreturn]] void runWriter(int writer, int reportFd) {
  RegistryStore& store = registryStore();
  for (int write = 0;; ++write) {
    const std::vector<std::uint8_t> data = valueData(writer, write);
    if (store.setValue(HKEY_CURRENT_USER, kKey, valueName(writer, write), 3, data.data(),
                       static_cast<std::uint32_t>(data.size())) != RegStatus::Ok)
      ::_exit(3);
    const std::string line = std::to_string(writer) + " " + std::to_string(write) + "\n";
    // Lines this short reach the pipe whole.
    if (::write(reportFd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
  }
}

pid_t startWriter(int writer, int reportFd) {
  const pid_t pid = ::fork();
  if (pid == 0) runWriter(writer, reportFd);
  return pid;
}

// Reads what the writers reported; waits up to waitMs for the first bytes.
void drain(int fd, std::string& reports, int waitMs = 0) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, std::exchange(waitMs, 0)) <= 0) return;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    reports.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(RegistryCrash, KilledWritersLoseNoReportedWrite) {
  TemporaryRegistry registry;
  HKEY key{};
  ASSERT_EQ(registry.store().createKey(HKEY_CURRENT_USER, kKey, false, key), RegStatus::Ok);
  registry.store().closeKey(key);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  constexpr int kWriters = 4;
  constexpr int kKills = 100;
  // Other moments on every run; the seed is named for a failure to be replayed.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::map<pid_t, int> running;
  int nextWriter = 0;
  for (int i = 0; i < kWriters; ++i) running[startWriter(nextWriter, pipeFds[1])] = nextWriter, ++nextWriter;

  std::string reports;
  for (int kill = 0; kill < kKills; ++kill) {
    // Each round waits for some progress first, however slow the disk, then
    // kills at a random moment of the writes that follow.
    const std::size_t before = reports.size();
    for (int waited = 0; reports.size() == before && waited < 600; ++waited) drain(pipeFds[0], reports, 100);
    ASSERT_GT(reports.size(), before) << "no writer made progress for a minute";
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(random)));
    auto victim = running.begin();
    std::advance(victim, std::uniform_int_distribution<int>(0, kWriters - 1)(random));
    ::kill(victim->first, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(victim->first, &status, 0), victim->first);
    // A writer that stopped by itself found a failure.
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer " << victim->second << " exited with " << WEXITSTATUS(status);
    running.erase(victim);
    running[startWriter(nextWriter, pipeFds[1])] = nextWriter, ++nextWriter;
    drain(pipeFds[0], reports);
  }
  for (const auto& [pid, writer] : running) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(pipeFds[1]);
  drain(pipeFds[0], reports);
  ::close(pipeFds[0]);

  // The file parses, and holds every reported write as it was written.
  std::vector<std::uint8_t> data(4096);
  int checked = 0;
  std::size_t at = 0;
  while (at < reports.size()) {
    const std::size_t end = reports.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a report was cut";
    int writer = -1;
    int write = -1;
    const char* line = reports.data() + at;
    const auto first = std::from_chars(line, reports.data() + end, writer);
    ASSERT_TRUE(first.ec == std::errc() && *first.ptr == ' ');
    const auto second = std::from_chars(first.ptr + 1, reports.data() + end, write);
    ASSERT_TRUE(second.ec == std::errc() && second.ptr == reports.data() + end);
    at = end + 1;
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    std::uint32_t type = 0;
    ASSERT_EQ(registry.store().queryValue(HKEY_CURRENT_USER, kKey, valueName(writer, write), &type, data.data(), &size),
              RegStatus::Ok)
        << "lost: writer " << writer << " write " << write;
    const std::vector<std::uint8_t> expected = valueData(writer, write);
    EXPECT_EQ(type, 3u);
    ASSERT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + size), expected);
    ++checked;
  }
  EXPECT_GT(checked, kKills) << "the writers hardly wrote";

  // A new writer goes on at once: no dead writer's lock is held.
  const std::uint8_t one = 1;
  EXPECT_EQ(registry.store().setValue(HKEY_CURRENT_USER, kKey, u"after", 3, &one, 1), RegStatus::Ok);
  std::u16string name;
  ASSERT_EQ(registry.store().openKey(HKEY_CURRENT_USER, kKey, RegAccess::Read, key), RegStatus::Ok);
  int values = 0;
  while (registry.store().enumValue(key, static_cast<std::uint32_t>(values), name) == RegStatus::Ok) ++values;
  registry.store().closeKey(key);
  EXPECT_GE(values, checked + 1);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
