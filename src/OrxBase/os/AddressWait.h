// AddressWait: sleeping until a 32-bit atomic word changes, with a time-out,
// and waking the threads that sleep on it. std::atomic::wait has no time-out;
// the library's waits that need one (the scan-line ring's) build on this.
//
// The sleep costs no processor time. It may end early (a wake-up, a signal,
// or for no reason): a caller always looks at the word again and decides
// whether to sleep once more. Whatever the waiter reads after waking it
// reads through atomics of its own; the sleep itself orders nothing.
//
// The fences of a wake-up that costs nothing while nobody sleeps. A waker
// changes its state (a release store, say), then looks whether anyone
// sleeps and wakes only then; a sleeper registers (a count of sleepers),
// looks at the state a last time and sleeps only when it finds nothing. One
// of the two must see the other: that takes a full fence on both sides
// between the store and the load. wakerFence is the waker's, on every
// hand-over: where the platform lets sleeperFence stand in for it, it is a
// compiler barrier only, and costs the waker no processor time.
// sleeperFence is the sleeper's, once on its way to sleep: a fence on every
// thread of the process (membarrier on Linux), a system call of a few
// microseconds. Which kind is used is decided once, when the library loads.
//
//   waker                                  sleeper
//   state.store(x, release)                sleepers.fetch_add(1)
//   wakerFence()                           seen = word.load()
//   if (sleepers.load(relaxed) != 0)       sleeperFence()
//     word.fetch_add(1), wakeAll(word)     if (nothing in state) waitWhileWordIs(word, seen, ...)
//                                          sleepers.fetch_sub(1)
#pragma once

#include <atomic>
#include <cstdint>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

namespace detail {
// True when sleeperFence cannot reach the other threads, so that wakers need
// a fence of their own processor. Set when the library loads.
ORXBASE_API extern std::atomic<bool> wakerNeedsProcessorFence;
}  // namespace detail

// The waker's fence (see the top).
inline void wakerFence() noexcept {
  if (detail::wakerNeedsProcessorFence.load(std::memory_order_relaxed)) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}

// The sleeper's fence (see the top). False in the one case in which it could
// not order the wakers' compiler-barrier fences (the system call failed
// although it had worked when the library loaded): a sleeper then sleeps
// only for short times and looks again.
ORXBASE_API bool sleeperFence() noexcept;

// Sleeps while word holds expected, for at most timeoutNanoseconds (negative:
// without limit). Returns at once when the word holds another value.
ORXBASE_API void waitWhileWordIs(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                                 std::int64_t timeoutNanoseconds) noexcept;
// Wakes every thread that sleeps on word.
ORXBASE_API void wakeAllWaitingOnWord(const std::atomic<std::uint32_t>& word) noexcept;

}  // namespace ORXBASE_NAMESPACE
