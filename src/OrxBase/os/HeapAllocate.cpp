/*
 * Wraps malloc and realloc in loops that end when memory is obtained or askHandler refuses. The
 * handler is one atomic pointer for the whole process, so it can be exchanged while other threads
 * allocate, whereas the recursion flag belongs to each thread.
 */
#include "OrxBase/os/HeapAllocate.h"

#include <atomic>
#include <cstdlib>

#include "OrxBase/os/ThreadExit.h"

namespace ORXBASE_NAMESPACE {
namespace {

constinit std::atomic<LowMemoryHandler> installedHandler{nullptr};
// Set while this thread is inside the handler, which may allocate itself.
constinit thread_local bool insideHandler = false;

// Whether the failed request may be tried again.
bool askHandler(std::size_t bytes) noexcept {
  // Loaded once, so that the pointer tested for null is the one called even if another thread
  // replaces it meanwhile.
  LowMemoryHandler handler = installedHandler.load(std::memory_order_acquire);
  if (handler == nullptr || insideHandler) return false;
  insideHandler = true;
  int result = 0;
  try {
    result = handler(bytes);
  } catch (...) {
    // An exception counts as a refusal; leaving this noexcept function, it would end the process.
    result = 0;
  }
  insideHandler = false;
  return result != 0;
}

}  // namespace

LowMemoryHandler setLowMemoryHandler(LowMemoryHandler handler) noexcept {
  return installedHandler.exchange(handler, std::memory_order_acq_rel);
}

LowMemoryHandler getLowMemoryHandler() noexcept { return installedHandler.load(std::memory_order_acquire); }

void* heapAllocate(std::size_t bytes) noexcept {
  noteThreadUsesLibrary();
  for (;;) {
    void* memory = std::malloc(bytes);
    if (memory != nullptr || !askHandler(bytes)) return memory;
  }
}

void* heapReallocate(void* memory, std::size_t bytes) noexcept {
  noteThreadUsesLibrary();
  for (;;) {
    void* resized = std::realloc(memory, bytes);
    if (resized != nullptr || !askHandler(bytes)) return resized;
  }
}

}  // namespace ORXBASE_NAMESPACE
