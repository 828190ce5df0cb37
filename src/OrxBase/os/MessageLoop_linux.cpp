// The event loop's system parts on Linux: an eventfd as each queue's wake-up
// event, ppoll for the wait with a time-out, the kernel's thread identifier.
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "OrxBase/os/MessageLoop.h"
#include "OrxBase/os/MessageWakeup_p.h"

namespace ORXBASE_NAMESPACE {

std::uint32_t getCurrentThreadId() noexcept { return static_cast<std::uint32_t>(::gettid()); }

// The coarse clock reads the time of the last system tick: cheap enough to
// stamp every posted message.
std::uint32_t getTickCount() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u);
}

MessageWakeup::MessageWakeup() noexcept : descriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void MessageWakeup::signal() noexcept {
  const std::uint64_t one = 1;
  // Only a counter at its maximum can refuse, and that one wakes anyway.
  while (::write(descriptor_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void MessageWakeup::wait(std::chrono::nanoseconds timeout) noexcept {
  pollfd event{descriptor_.get(), POLLIN, 0};
  timespec limit{};
  if (timeout.count() >= 0) {
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
  }
  // A signal handler cutting the wait short is an ordinary spurious wake-up:
  // the caller looks at its queue and waits again.
  ::ppoll(&event, 1, timeout.count() >= 0 ? &limit : nullptr, nullptr);
  std::uint64_t count = 0;
  while (::read(descriptor_.get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace ORXBASE_NAMESPACE
