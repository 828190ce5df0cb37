// Mutex and SharedMutex: the standard library's locks as capabilities that
// the thread-safety analysis knows (os/ThreadAnnotations.h), and the guards
// that take them: LockGuard for a scope, UniqueLock for a scope that lets
// the lock go for a while, SharedLockGuard for the shared side of a
// SharedMutex. The guards take any lock that is a capability with lock() and
// unlock(), a CriticalSection too.
//
//   Mutex mutex;
//   std::vector<int> values ORX_GUARDED_BY(mutex);
//   void add(int v) { LockGuard lock(mutex); values.push_back(v); }
#pragma once

#include <mutex>
#include <shared_mutex>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/ThreadAnnotations.h"

namespace ORXBASE_NAMESPACE {

class ORX_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ORX_ACQUIRE() { mutex_.lock(); }
  bool try_lock() ORX_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() ORX_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Many readers or one writer.
class ORX_CAPABILITY("shared mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() ORX_ACQUIRE() { mutex_.lock(); }
  void unlock() ORX_RELEASE() { mutex_.unlock(); }
  void lock_shared() ORX_ACQUIRE_SHARED() { mutex_.lock_shared(); }
  void unlock_shared() ORX_RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  std::shared_mutex mutex_;
};

// Holds a lock for the guard's scope.
template <class Lockable>
class ORX_SCOPED_CAPABILITY LockGuard {
 public:
  [[nodiscard]] explicit LockGuard(Lockable& lockable) ORX_ACQUIRE(lockable) : lockable_(lockable) {
    lockable_.lock();
  }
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
