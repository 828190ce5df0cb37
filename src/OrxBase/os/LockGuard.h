// The guards that hold a lock: LockGuard for a scope, UniqueLock for a
// scope that lets the lock go for a while, SharedLockGuard for the shared
// side of a lock. They take any lock with lock() and unlock() (lock_shared()
// and unlock_shared()) that is a capability of the thread-safety analysis
// (os/ThreadAnnotations.h): CriticalSection, Mutex, SharedMutex.
//
//   LockGuard lock(mutex);   // held until the end of the scope
#pragma once

#include "OrxBase/base/Export.h"
#include "OrxBase/os/ThreadAnnotations.h"

namespace ORXBASE_NAMESPACE {

// Holds a lock for the guard's scope.
template <class Lockable>
class ORX_SCOPED_CAPABILITY LockGuard {
 public:
  [[nodiscard]] explicit LockGuard(Lockable& lockable) ORX_ACQUIRE(lockable) : lockable_(lockable) { lockable_.lock(); }
  ~LockGuard() ORX_RELEASE() { lockable_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lockable& lockable_;
};

// Holds a lock for the guard's scope, except between an unlock() and the
// lock() after it.
template <class Lockable>
class ORX_SCOPED_CAPABILITY UniqueLock {
 public:
  [[nodiscard]] explicit UniqueLock(Lockable& lockable) ORX_ACQUIRE(lockable) : lockable_(lockable) {
    lockable_.lock();
  }
  ~UniqueLock() ORX_RELEASE() {
    if (held_) lockable_.unlock();
  }
  UniqueLock(const UniqueLock&) = delete;
  UniqueLock& operator=(const UniqueLock&) = delete;

  void lock() ORX_ACQUIRE() {
    lockable_.lock();
    held_ = true;
  }
  void unlock() ORX_RELEASE() {
    held_ = false;
    lockable_.unlock();
  }

 private:
  Lockable& lockable_;
  bool held_ = true;
};

// Holds the shared side of a lock for the guard's scope.
template <class Lockable>
class ORX_SCOPED_CAPABILITY SharedLockGuard {
 public:
  [[nodiscard]] explicit SharedLockGuard(Lockable& lockable) ORX_ACQUIRE_SHARED(lockable) : lockable_(lockable) {
    lockable_.lock_shared();
  }
  ~SharedLockGuard() ORX_RELEASE() { lockable_.unlock_shared(); }
  SharedLockGuard(const SharedLockGuard&) = delete;
  SharedLockGuard& operator=(const SharedLockGuard&) = delete;

 private:
  Lockable& lockable_;
};

}  // namespace ORXBASE_NAMESPACE
