// Child processes on Linux: posix_spawn, then a pidfd for the child, which
// waitid, poll and pidfd_send_signal take.
#include "OrxBase/os/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX names it only here

namespace ORXBASE_NAMESPACE {

namespace {

// Through syscall: the C library's wrappers are newer than some of the
// systems we build on, and its header lacks the C linkage for C++.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int sendSignal(int pidfd, int signal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }

// Owns the spawn attributes and file actions for one call.
class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = posix_spawnattr_init(&attributes_) == 0;
    if (!ok_) return;
    attributesMade_ = true;
    ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    if (!ok_) return;
    actionsMade_ = true;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ok_ = posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
          posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
          posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
          posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
  }
  ~SpawnSetup() {
    if (actionsMade_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesMade_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return ok_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
  bool attributesMade_ = false;
  bool actionsMade_ = false;
  bool ok_ = false;
};

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::spawn(const std::string& program, const std::vector<std::string>& argv,
                                                  bool searchPath) {
  if (program.empty()) return nullptr;
  std::vector<char*> args;
  if (argv.empty()) {
    args.push_back(const_cast<char*>(program.c_str()));
  } else {
    for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  }
  args.push_back(nullptr);

  const SpawnSetup setup;
  if (!setup.ok()) return nullptr;
  pid_t pid = 0;
  const int failed = searchPath
                         ? posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), args.data(), environ)
                         : posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), args.data(), environ);
  if (failed != 0) return nullptr;
  // The child cannot have been reaped yet by anyone but a caller's own
  // wait for any child, so its pid still names it here.
  const int pidfd = openPidfd(pid);
  if (pidfd < 0) {
    // Without a handle the child cannot be followed: end it rather than let
    // it run unwatched.
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  return std::shared_ptr<ChildProcess>(new ChildProcess(pid, pidfd));
}

ChildProcess::~ChildProcess() {
  siginfo_t info{};
  // Reaps the child when it has ended; a running one is left alone.
  waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
  ::close(pidfd_);
}

ChildProcess::State ChildProcess::queryState(int& value) const noexcept {
  siginfo_t info{};
  value = 0;
  for (;;) {
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      break;
    }
    if (errno != EINTR) return State::Unknown;
  }
  if (info.si_pid == 0) return State::Running;
  value = info.si_status;
  return info.si_code == CLD_EXITED ? State::Exited : State::Signaled;
}

bool ChildProcess::waitForEnd(int milliseconds) const noexcept {
  pollfd wanted{pidfd_, POLLIN, 0};
  const int ready = poll(&wanted, 1, milliseconds);
  return ready > 0;
}

bool ChildProcess::kill() noexcept {
  if (sendSignal(pidfd_, SIGKILL) != 0) return false;
  killed_.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace ORXBASE_NAMESPACE
