#include "OrxBase/os/CriticalSection.h"

#include <cassert>

#include "OrxBase/os/SpinWait_p.h"

namespace ORXBASE_NAMESPACE {

CriticalSection::CriticalSection(unsigned spinCount) : spinCount_(spinCount) {}

void CriticalSection::lock() {
  if (isOwnedByCurrentThread()) {
    enterAgain();
    return;
  }
  if (!tryAcquireFree()) acquireContended();
  takeOwnership();
}

bool CriticalSection::tryLock() {
  if (isOwnedByCurrentThread()) {
    enterAgain();
    return true;
  }
  if (!tryAcquireFree()) return false;
  takeOwnership();
  return true;
}

void CriticalSection::unlock() {
  if (!isOwnedByCurrentThread()) {
    assert(false && "a critical section is released by a thread that does not hold it");
    return;
  }
  unsigned remaining = count_.load(std::memory_order_relaxed) - 1;
  count_.store(remaining, std::memory_order_relaxed);
  if (remaining != 0) return;
  owner_.store(std::thread::id(), std::memory_order_relaxed);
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
