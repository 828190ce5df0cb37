// The lock: the lock word, the owner and the count, spinning before
// sleeping. It is standard C++ throughout (atomics with wait and notify, the
// thread's id), so it needs no system part of its own.
#include "OrxBase/os/CriticalSection.h"

#include <bit>
#include <thread>
#include <type_traits>

#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/SpinWait_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

// The owner is kept as the bits of the holder's std::thread::id, so that the
// public header needs no <thread>. Ids are unique among the live threads,
// and the id of no thread is unlike all of them.
static_assert(sizeof(std::thread::id) == sizeof(std::uintptr_t) && std::is_trivially_copyable_v<std::thread::id>,
              "a thread id fits the owner word");

std::uintptr_t tokenOf(std::thread::id id) noexcept { return std::bit_cast<std::uintptr_t>(id); }
std::uintptr_t currentThreadToken() noexcept { return tokenOf(std::this_thread::get_id()); }
std::uintptr_t noThreadToken() noexcept { return tokenOf(std::thread::id()); }

}  // namespace

inline bool CriticalSection::isOwnedByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == currentThreadToken();
}

inline void CriticalSection::enterAgain() {
  count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

inline void CriticalSection::takeOwnership() {
  owner_.store(currentThreadToken(), std::memory_order_relaxed);
  count_.store(1, std::memory_order_relaxed);
}

inline bool CriticalSection::tryAcquireFree() {
  std::uint32_t expected = FREE;
  return state_.compare_exchange_strong(expected, HELD, std::memory_order_acquire, std::memory_order_relaxed);
}

CriticalSection::CriticalSection(unsigned spinCount) : owner_(noThreadToken()), spinCount_(spinCount) {}

// The lock itself: the analysis sees only what it provides.
void CriticalSection::lock() ORX_NO_THREAD_SAFETY_ANALYSIS {
  if (isOwnedByCurrentThread()) {
    enterAgain();
    return;
  }
  if (!tryAcquireFree()) acquireContended();
  takeOwnership();
}

bool CriticalSection::tryLock() ORX_NO_THREAD_SAFETY_ANALYSIS {
  if (isOwnedByCurrentThread()) {
    enterAgain();
    return true;
  }
  if (!tryAcquireFree()) return false;
  takeOwnership();
  return true;
}

void CriticalSection::unlock() ORX_NO_THREAD_SAFETY_ANALYSIS {
  // Only the holder may release.
  if (!ORX_CHECK(isOwnedByCurrentThread())) return;
  unsigned remaining = count_.load(std::memory_order_relaxed) - 1;
  count_.store(remaining, std::memory_order_relaxed);
  if (remaining != 0) return;
  owner_.store(noThreadToken(), std::memory_order_relaxed);
  if (state_.exchange(FREE, std::memory_order_release) == HELD_WAITED) state_.notify_one();
}

unsigned CriticalSection::inqLockCount() const { return count_.load(std::memory_order_relaxed); }

// Relaxed is enough: the only way this thread can read its own id is by
// having written it itself, and it clears it again before it releases the
// section; every other value that it may read is not its id.
bool CriticalSection::isLockedByCurrentThread() const { return isOwnedByCurrentThread(); }

unsigned CriticalSection::getSpinCount() const { return spinCount_; }

void CriticalSection::acquireContended() {
  // Spin first, for up to spinCount_ pauses. While the section is held the
  // waiter only reads the lock word, and it looks ever less often (1, 2, 4
  // ... 64 pauses apart): every look and every attempt pulls the word's cache
  // line away from the holder, and with several waiters looking all the time
  // the holder's own release and next entry slow down several times.
  if (isSpinningUseful()) {
    unsigned pauses = 1;
    for (unsigned spun = 0; spun < spinCount_; spun += pauses) {
      for (unsigned k = 0; k < pauses; ++k) pauseCpu();
      if (state_.load(std::memory_order_relaxed) == FREE && tryAcquireFree()) return;
      if (pauses < 64) pauses *= 2;
    }
  }
  // Then sleep. A sleeper marks the word HELD_WAITED, so that the release
  // wakes one; the woken thread takes it HELD_WAITED again, since it cannot
  // know whether others still sleep.
  while (state_.exchange(HELD_WAITED, std::memory_order_acquire) != FREE)
    state_.wait(HELD_WAITED, std::memory_order_relaxed);
}

}  // namespace ORXBASE_NAMESPACE
