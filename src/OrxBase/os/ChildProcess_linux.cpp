// Child processes on Linux: posix_spawn, then a pidfd for the child, which
// waitid, poll and pidfd_send_signal take.
#include "OrxBase/os/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/Mutex.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX names it only here

namespace ORXBASE_NAMESPACE {

namespace {

// Through syscall: the C library's wrappers are newer than some of the
// systems we build on, and its header lacks the C linkage for C++.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int sendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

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

// The children whose last handle went while they still ran: one thread
// waits on their pidfds and reaps each as it ends. It knows only these
// children, so it takes no status that anyone can still ask for: not one of
// a child whose handle is held, nor one of a process that a caller started
// itself. Made on first use and never destroyed: the thread outlives the
// statics.
class AbandonedChildren {
 public:
  static AbandonedChildren& the() {
    static NoDestructor<AbandonedChildren> children;
    return *children;
  }

  // Takes over the pidfd of a running child; false when no thread can watch
  // it (the caller keeps the pidfd then).
  bool adopt(UniqueFd& pidfd) noexcept {
    const LockGuard guard(mutex_);
    if (owner_ != ::getpid() && !startWatching()) return false;
    try {
      pidfds_.push_back(std::move(pidfd));
    } catch (const std::bad_alloc&) {
      return false;
    }
    const std::uint64_t one = 1;
    // The eventfd cannot overflow from these; a failed write leaves the
    // thread to see the child on its next wake.
    [[maybe_unused]] const ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
    return true;
  }

 private:
  friend class NoDestructor<AbandonedChildren>;

  // A fork while the thread holds the lock must not leave the new process
  // a lock that nobody releases.
  AbandonedChildren() noexcept { pthread_atfork(&lockBeforeFork, &unlockAfterFork, &unlockAfterFork); }
  // Taken in one function and released in another, around the fork, which
  // the analysis cannot follow.
  static void lockBeforeFork() ORX_NO_THREAD_SAFETY_ANALYSIS { the().mutex_.lock(); }
  static void unlockAfterFork() ORX_NO_THREAD_SAFETY_ANALYSIS { the().mutex_.unlock(); }

  // Starts the thread in this process: on first use, and in a process made
  // by fork, which has the parent's list (of the parent's children, not its
  // own) but not its thread.
  bool startWatching() noexcept ORX_REQUIRES(mutex_) {
    pidfds_.clear();
    wake_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_.valid()) return false;
    // The thread takes no signal meant for the program's own threads.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
      std::thread([this] { watch(); }).detach();
    } catch (const std::exception&) {
      started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
      wake_ = UniqueFd();
      return false;
    }
    owner_ = ::getpid();
    return true;
  }

  [[noreturn]] void watch() noexcept {
    std::vector<pollfd> watched;
    for (;;) {
      {
        const LockGuard guard(mutex_);
        watched.assign(1, pollfd{wake_.get(), POLLIN, 0});
        for (const UniqueFd& fd : pidfds_) watched.push_back(pollfd{fd.get(), POLLIN, 0});
      }
      if (::poll(watched.data(), watched.size(), -1) < 0) continue;  // EINTR
      std::uint64_t count = 0;
      if (watched[0].revents != 0) [[maybe_unused]]
        const ssize_t ignored = ::read(watched[0].fd, &count, sizeof count);
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        siginfo_t info{};
        const int waited =
            waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(watched[i].fd), &info, WEXITED | WNOHANG);
        // Still running: woken for nothing. Otherwise reaped now, or by
        // someone who waited for it by its process id anyway.
        if (waited == 0 && info.si_pid == 0) continue;
        const LockGuard guard(mutex_);
        // Erasing the pidfd closes it.
        pidfds_.erase(std::remove_if(pidfds_.begin(), pidfds_.end(),
                                     [&](const UniqueFd& fd) { return fd.get() == watched[i].fd; }),
                      pidfds_.end());
      }
    }
  }

  Mutex mutex_;
  std::vector<UniqueFd> pidfds_ ORX_GUARDED_BY(mutex_);
  UniqueFd wake_ ORX_GUARDED_BY(mutex_);
  pid_t owner_ ORX_GUARDED_BY(mutex_) = 0;  // the process whose thread watches, 0 before the first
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
  const int failed =
      searchPath ? posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), args.data(), environ)
                 : posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), args.data(), environ);
  if (failed != 0) return nullptr;
  // The child cannot have been reaped yet by anyone but a caller's own
  // wait for any child, so its pid still names it here.
  UniqueFd pidfd(openPidfd(pid));
  if (!pidfd.valid()) {
    // Without a handle the child cannot be followed: end it rather than let
    // it run unwatched.
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  return std::shared_ptr<ChildProcess>(new ChildProcess(pid, std::move(pidfd)));
}

ChildProcess::~ChildProcess() {
  siginfo_t info{};
  // Reaps the child when it has ended; a running one is reaped when it ends.
  const int waited = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG);
  // Otherwise the pidfd closes here.
  if (waited == 0 && info.si_pid == 0) AbandonedChildren::the().adopt(pidfd_);
}

ChildProcess::State ChildProcess::queryState(int& value) const noexcept {
  siginfo_t info{};
  value = 0;
  for (;;) {
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG | WNOWAIT) ==
        0) {
      break;
    }
    if (errno != EINTR) return State::Unknown;
  }
  if (info.si_pid == 0) return State::Running;
  value = info.si_status;
  return info.si_code == CLD_EXITED ? State::Exited : State::Signaled;
}

bool ChildProcess::waitForEnd(int milliseconds) const noexcept {
  pollfd wanted{pidfd_.get(), POLLIN, 0};
  const int ready = poll(&wanted, 1, milliseconds);
  return ready > 0;
}

bool ChildProcess::kill() noexcept {
  if (sendSignal(pidfd_.get(), SIGKILL) != 0) return false;
  killed_.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace ORXBASE_NAMESPACE
