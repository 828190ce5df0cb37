// Mutex and SharedMutex: the standard library's locks as capabilities that
// the thread-safety analysis knows (os/ThreadAnnotations.h), taken with the
// guards of os/LockGuard.h.
//
//   Mutex mutex;
//   std::vector<int> values ORX_GUARDED_BY(mutex);
//   void add(int v) { LockGuard lock(mutex); values.push_back(v); }
#pragma once

#include <mutex>
#include <shared_mutex>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/LockGuard.h"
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

}  // namespace ORXBASE_NAMESPACE
