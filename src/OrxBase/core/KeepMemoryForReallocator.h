// KeepMemoryForReallocator: a process-wide allocator for one large, often
// needed work buffer. It keeps the last block given back (or the largest one
// handed out) instead of freeing it and hands it out again to the next
// request that fits, so that code which allocates, grows and releases a big
// buffer over and over does not return it to the heap each time.
//
// The kept block is spare memory, so the allocator is also a MemoryHandler:
// when an allocation of the process fails, it frees its block if nobody is
// using it. Every decision is reported on the debugger output channel, one
// message each, starting with "KeepMemoryForReallocator".
//
// Memory from allocate or reallocate is C-heap memory; give it back with
// deallocate (with the size asked for, or ALL_MEMORY when unknown) or resize
// it with reallocate, always through the singleton. Every operation holds
// lockInternalAccess, so the singleton may be used from several threads.
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/MemoryManager.h"
#include "OrxBase/os/CriticalSection.h"
#include "OrxBase/os/ThreadAnnotations.h"

namespace ORXBASE_NAMESPACE {

struct KeepMemoryForReallocatorTestAccess;

class ORXBASE_API KeepMemoryForReallocator : private MemoryHandler {
 public:
  static constexpr std::uint64_t ALL_MEMORY = MemoryManager::ALL_MEMORY;

  // Guards the singleton pointer and the cache; made at library start-up.
  static CriticalSection lockInternalAccess;

  // The singleton, created on the first call.
  static KeepMemoryForReallocator* the();
  // Deletes the singleton unless its block is handed out (the library's
  // unload calls it).
  static void cleanup();

  // size bytes, null for 0; throws std::bad_alloc ("bad allocation", as
  // for strings) when the heap has none, the cache then as it was.
  void* allocate(std::uint64_t size);
  // Resizes p (null: allocate); size 0 gives p back and returns null.
  // Throws std::bad_alloc ("bad allocation") when the heap has none, p then
  // stays valid and the cache as it was.
  void* reallocate(void* p, std::uint64_t size);
  // Gives p back (null: nothing); size as asked for, or ALL_MEMORY.
  void deallocate(void* p, std::uint64_t size);

  KeepMemoryForReallocator(const KeepMemoryForReallocator&) = delete;
  KeepMemoryForReallocator& operator=(const KeepMemoryForReallocator&) = delete;

 protected:
  ~KeepMemoryForReallocator() override;

 private:
  friend struct KeepMemoryForReallocatorTestAccess;
  friend void deleteKeepMemoryForReallocatorAtExit() noexcept;

  KeepMemoryForReallocator();

  bool releaseMemory(std::uint64_t size) override;
  void freeBlockIfAvailable() noexcept ORX_REQUIRES(lockInternalAccess);

  void* block_ ORX_GUARDED_BY(lockInternalAccess) = nullptr;
  std::uint64_t blockSize_ ORX_GUARDED_BY(lockInternalAccess) = 0;
  bool available_ ORX_GUARDED_BY(lockInternalAccess) = true;

  static KeepMemoryForReallocator* singleton ORX_GUARDED_BY(lockInternalAccess);
};

// The process-exit step: deletes the singleton whatever the state of its
// block (registered by the library's start-up).
void deleteKeepMemoryForReallocatorAtExit() noexcept;

}  // namespace ORXBASE_NAMESPACE
