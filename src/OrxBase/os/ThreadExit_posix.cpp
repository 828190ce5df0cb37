#include "OrxBase/os/ThreadExit.h"

#include <pthread.h>

#include <atomic>

namespace ORXBASE_NAMESPACE {
namespace {

// The key's destructor runs on every thread that set a non-null value for
// it, which is how the marked threads are found at their end.
pthread_key_t exitKey;
constinit std::atomic<bool> keyCreated{false};
constinit std::atomic<ThreadExitFunction> exitFunction{nullptr};
constinit thread_local bool marked = false;

void onThreadExit(void*) {
  ThreadExitFunction function = exitFunction.load(std::memory_order_acquire);
  if (function != nullptr) function();
}

}  // namespace

void setThreadExitFunction(ThreadExitFunction function) noexcept {
  if (function != nullptr) {
    exitFunction.store(function, std::memory_order_release);
    if (!keyCreated.load(std::memory_order_acquire) && pthread_key_create(&exitKey, &onThreadExit) == 0) {
      keyCreated.store(true, std::memory_order_release);
    }
    return;
  }
  exitFunction.store(nullptr, std::memory_order_release);
  // Deleting the key stops its destructor for every thread, also for those
  // that are marked already: the library's code may be gone when they end.
  if (keyCreated.exchange(false, std::memory_order_acq_rel)) pthread_key_delete(exitKey);
}

void noteThreadUsesLibrary() noexcept {
  if (marked || !keyCreated.load(std::memory_order_acquire)) return;
  marked = pthread_setspecific(exitKey, &marked) == 0;
}

}  // namespace ORXBASE_NAMESPACE
