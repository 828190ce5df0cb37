// The system part of the debugger output channel: the sink lock, the
// descriptors and the process status that tells whether a tracer is attached.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "OrxBase/os/DebugOutput_p.h"
#include "OrxBase/os/FileDescriptor.h"

namespace ORXBASE_NAMESPACE::detail {
namespace {

// Senders hold the lock shared while they are inside the sink, an install
// holds it exclusively, so an install waits until no sender is inside the
// sink that it replaces. The lock prefers the installer: with the default
// preference for readers, senders that keep overlapping could hold an
// install off for ever. (That is also why a sink must not send from within
// write(): a second shared lock behind a waiting installer would deadlock.)
// It is constant-initialised and never destroyed.
pthread_rwlock_t sinkLock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;

}  // namespace

void lockDebugOutputSinkShared() noexcept { pthread_rwlock_rdlock(&sinkLock); }
void lockDebugOutputSinkExclusive() noexcept { pthread_rwlock_wrlock(&sinkLock); }
void unlockDebugOutputSink() noexcept { pthread_rwlock_unlock(&sinkLock); }

int standardErrorDescriptor() noexcept { return STDERR_FILENO; }

int openForAppending(std::string_view path) noexcept {
  // The path is copied to the stack: the default sink may be made while the
  // heap is exhausted.
  char terminated[PATH_MAX];
  if (path.size() >= sizeof terminated || path.find('\0') != std::string_view::npos) return -1;
  std::memcpy(terminated, path.data(), path.size());
  terminated[path.size()] = '\0';
  return ::open(terminated, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

std::size_t readProcessStatus(char* buffer, std::size_t capacity) noexcept {
  const UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (!status.valid()) return 0;
  std::size_t used = 0;
  while (used < capacity) {
    ssize_t got = ::read(status.get(), buffer + used, capacity - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  return used;
}

}  // namespace ORXBASE_NAMESPACE::detail
