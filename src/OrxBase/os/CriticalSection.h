// The library's lock: a recursive mutual-exclusion lock that the thread
// holding it may take again, and that it must release as often as it took
// it. Take it through a CriticalSectionGuard, which releases it on every way
// out of a scope; static instances are built when the library loads and
// destroyed when it unloads, so a section must not be held then.
//
// A thread that finds the section held by another first spins for a while
// before it blocks, because most sections are held only for a few
// instructions and a sleep and wake-up costs far more than that: it pauses
// the CPU up to the spin count times, trying to take the section between the
// pauses. On a machine with a single CPU spinning can only waste the
// holder's time, so there the waiter blocks at once. Taking and releasing a
// section that no other thread wants makes no system call.
#pragma once

#include <atomic>
#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/LockGuard.h"
#include "OrxBase/os/ThreadAnnotations.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ORX_CAPABILITY("mutex") CriticalSection {
 public:
  static constexpr unsigned DEFAULT_SPIN_COUNT = 4000;

  explicit CriticalSection(unsigned spinCount = DEFAULT_SPIN_COUNT);
  ~CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Waits until the section is free or already held by this thread, then
  // holds it once more.
  void lock() ORX_ACQUIRE();
  // Holds the section once more when that is possible without waiting.
  bool tryLock() ORX_TRY_ACQUIRE(true);
  // Releases one of this thread's entries; the section is free again when
  // the last one goes. Only the holder may call it: a call from any other
  // thread changes nothing (and stops a debug build).
  void unlock() ORX_RELEASE();
  // The spelling that std::unique_lock and std::scoped_lock look for.
  bool try_lock() ORX_TRY_ACQUIRE(true) { return tryLock(); }

  // How many entries the holding thread has now, 0 when the section is free.
  // Read by another thread it is only a snapshot.
  unsigned inqLockCount() const;
  bool isLockedByCurrentThread() const;
  unsigned getSpinCount() const;

 private:
  // Inline in the implementation file, so that the lock's own calls bind
  // directly, not through the exported symbols.
  bool isOwnedByCurrentThread() const;
  void enterAgain();
  void takeOwnership();
  bool tryAcquireFree();
  void acquireContended();

  // The lock word: FREE, HELD, or HELD_WAITED when a thread may be asleep
  // waiting for it, so that the release has to wake one. Acquiring and
  // releasing it orders everything done under the section.
  static constexpr std::uint32_t FREE = 0;
  static constexpr std::uint32_t HELD = 1;
  static constexpr std::uint32_t HELD_WAITED = 2;
  std::atomic<std::uint32_t> state_{FREE};
  // The owner (the bits of the holding thread's id) and the count are
  // written only by the holding thread. They are atomic because other
  // threads read them too: to see that they do not hold the section, or for
  // a snapshot of the count.
  std::atomic<std::uintptr_t> owner_{0};
  std::atomic<unsigned> count_{0};
  const unsigned spinCount_;

  static_assert(std::atomic<std::uintptr_t>::is_always_lock_free, "the owner must be readable without a lock");
};

// Holds a CriticalSection for the lifetime of the guard.
using CriticalSectionGuard = LockGuard<CriticalSection>;

}  // namespace ORXBASE_NAMESPACE
