// AddressWait: sleeping until a 32-bit atomic word changes, with a time-out,
// and waking the threads that sleep on it. std::atomic::wait has no time-out;
// the library's waits that need one (the scan-line ring's) build on this.
//
// The sleep costs no processor time. It may end early (a wake-up, a signal,
// or for no reason): a caller always looks at the word again and decides
// whether to sleep once more. Whatever the waiter reads after waking it
// reads through atomics of its own; the sleep itself orders nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Sleeps while word holds expected, for at most timeoutNanoseconds (negative:
// without limit). Returns at once when the word holds another value.
ORXBASE_API void waitWhileWordIs(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                                 std::int64_t timeoutNanoseconds) noexcept;
// Wakes every thread that sleeps on word.
ORXBASE_API void wakeAllWaitingOnWord(const std::atomic<std::uint32_t>& word) noexcept;

}  // namespace ORXBASE_NAMESPACE
