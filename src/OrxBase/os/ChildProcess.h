// Child processes: a program started from an argument vector, never through a
// shell, and known afterwards by a process handle (a pidfd), which cannot be
// confused with another process that later gets the same process id.
//
// Asking for the state does not reap the child: the exit status stays for a
// caller that waits for the child itself (waitpid) while a handle holds it.
// The last handle reaps an ended child when it is destroyed; a child still
// running then is reaped as soon as it ends, by one thread of the library
// that waits for such children only, so that no zombie stays behind. A
// caller that wants a child's status keeps its handle until it has it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/FileDescriptor.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ChildProcess {
 public:
  // How a child stands: still running, ended by exit (value: its exit
  // status), ended by a signal (value: the signal), or unknown (the state
  // cannot be read, for example because someone else has reaped the child).
  enum class State { Running, Exited, Signaled, Unknown };

  // Starts the program at the native path program (no search of PATH when
  // searchPath is false, otherwise a name without "/" is looked up there)
  // with the argument vector argv (argv[0] included; empty means just the
  // program), in the caller's environment and current directory. The child
  // inherits standard input, output and error, no other descriptor, an empty
  // signal mask and the default signal dispositions. Null when it cannot be
  // started (the program missing or not executable, say).
  static std::shared_ptr<ChildProcess> spawn(const std::string& program, const std::vector<std::string>& argv,
                                             bool searchPath = false);

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  int getProcessId() const noexcept { return pid_; }
  // The state now, without reaping; value as described at State.
  State queryState(int& value) const noexcept;
  // Waits up to milliseconds for the child to end (returns at once when it
  // has); true when it has ended. Reaps nothing.
  bool waitForEnd(int milliseconds) const noexcept;
  // Sends SIGKILL; true when the signal was delivered. The handle remembers
  // that it ended the child itself.
  bool kill() noexcept;
  bool isKilledByHandle() const noexcept { return killed_.load(std::memory_order_relaxed); }

 private:
  ChildProcess(int pid, UniqueFd pidfd) noexcept : pid_(pid), pidfd_(std::move(pidfd)) {}

  int pid_;
  UniqueFd pidfd_;
  std::atomic<bool> killed_{false};
};

}  // namespace ORXBASE_NAMESPACE
