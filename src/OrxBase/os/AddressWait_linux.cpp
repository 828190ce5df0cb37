#include "OrxBase/os/AddressWait.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace ORXBASE_NAMESPACE {

namespace detail {
constinit std::atomic<bool> wakerNeedsProcessorFence{true};
}  // namespace detail

namespace {

long membarrier(int command) noexcept { return syscall(SYS_membarrier, command, 0, 0); }

// Whether this process can put a fence on all of its running threads: the
// kernel offers the private expedited command, the process is registered for
// it, and it works. The registration is kept across fork and dropped by exec,
// which loads the library anew.
bool canFenceAllThreads() noexcept {
  const long commands = membarrier(MEMBARRIER_CMD_QUERY);
  if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
         membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

// Decided when the library loads, before any of its users' code runs: the
// wakers' fences and the sleepers' never disagree.
const bool fencesAllThreads = [] {
  const bool can = canFenceAllThreads();
  detail::wakerNeedsProcessorFence.store(!can, std::memory_order_relaxed);
  return can;
}();

}  // namespace

bool sleeperFence() noexcept {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!fencesAllThreads) return true;  // the wakers take processor fences
  return membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex takes the atomic word as a plain 32-bit word");

namespace {

// The kernel reads the word through its address; the atomic holds nothing
// else.
std::uint32_t* addressOf(const std::atomic<std::uint32_t>& word) noexcept {
  return const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(&word));
}

}  // namespace

void waitWhileWordIs(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                     std::int64_t timeoutNanoseconds) noexcept {
  timespec timeout{};
  timespec* limit = nullptr;
  if (timeoutNanoseconds >= 0) {
    timeout.tv_sec = static_cast<time_t>(timeoutNanoseconds / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(timeoutNanoseconds % 1'000'000'000);
    limit = &timeout;
  }
  // EAGAIN (the word changed), EINTR and ETIMEDOUT all mean: look again.
  syscall(SYS_futex, addressOf(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void wakeAllWaitingOnWord(const std::atomic<std::uint32_t>& word) noexcept {
  syscall(SYS_futex, addressOf(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace ORXBASE_NAMESPACE
