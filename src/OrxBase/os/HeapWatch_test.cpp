/*
 * Replaces the global operator new and delete with versions over the C heap that consult three
 * thread-local variables. A HeapWatch object sets these variables in its constructor and clears
 * the two flags in its destructor; between the two, allocate counts requests and can refuse them.
 * Where the replacement is compiled out, the class still builds, but its count stays 0.
 */
#include "OrxBase/os/HeapWatch_test.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with a macro, Clang through __has_feature, so both are asked.
#define ORX_TEST_HEAP_WATCH 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORX_TEST_HEAP_WATCH 0
#endif
#endif
#ifndef ORX_TEST_HEAP_WATCH
#define ORX_TEST_HEAP_WATCH 1
#endif

namespace {

// Thread-local, so a watch in one thread neither counts nor fails the allocations of others.
thread_local bool watchingHeap = false;
thread_local bool heapExhausted = false;
thread_local int heapAllocations = 0;

}  // namespace

#if ORX_TEST_HEAP_WATCH
namespace {

// Counts before it tests for exhaustion, so refused requests are counted too. An alignment of 0
// means the default one of malloc.
void* allocate(std::size_t size, std::size_t alignment = 0) noexcept {
  if (watchingHeap) ++heapAllocations;
  if (heapExhausted) return nullptr;
  // malloc(0) may return null, which the callers would take for a lack of memory.
  if (size == 0) size = 1;
  if (alignment == 0) return std::malloc(size);
  // Rounds the size up to a multiple of the alignment, as aligned_alloc traditionally requires:
  // 100 bytes at alignment 64 become 163 / 64 * 64 = 128.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
  void* memory = allocate(size, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

std::size_t bytesFrom(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, bytesFrom(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateOrThrow(size, bytesFrom(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, bytesFrom(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, bytesFrom(a));
}
// Memory from malloc and from aligned_alloc is released alike by free, so each form of delete can
// ignore size and alignment.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
#endif

namespace ORXBASE_NAMESPACE::testing {

const bool HeapWatch::isAvailable = ORX_TEST_HEAP_WATCH;

// One watch at a time per thread: a second one restarts the count, and its end also ends the
// first.
HeapWatch::HeapWatch(bool exhausted) {
  heapAllocations = 0;
  heapExhausted = exhausted;
  watchingHeap = true;
}

HeapWatch::~HeapWatch() {
  watchingHeap = false;
  heapExhausted = false;
}

// Reads the calling thread's counter, so ask in the thread that created the watch.
int HeapWatch::inqAllocations() const { return heapAllocations; }

}  // namespace ORXBASE_NAMESPACE::testing
