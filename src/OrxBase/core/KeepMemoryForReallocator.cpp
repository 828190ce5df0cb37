/*
 * Serves requests from one tracked block where it can and goes to the C heap otherwise. Three
 * fields describe the cache: the block, its size, and whether it is available or handed out. A
 * request that fits an available block gets that block back; a larger one makes the new memory the
 * tracked block. Memory given back either makes the tracked block available, replaces it, or is
 * freed. Each public operation and the release request take the same static lock before they touch
 * these fields.
 */
#include "OrxBase/core/KeepMemoryForReallocator.h"

#include <cstdlib>
#include <new>

#include "OrxBase/core/DebugMessage_p.h"
#include "OrxBase/os/HeapAllocate.h"
#include "OrxBase/text/OrxString_p.h"

namespace ORXBASE_NAMESPACE {

KeepMemoryForReallocator* KeepMemoryForReallocator::singleton = nullptr;

KeepMemoryForReallocator::KeepMemoryForReallocator() : MemoryHandler(MemoryManager::the()) {
  detail::sendMessage("KeepMemoryForReallocator: constructed.");
}

// A block still handed out is not freed here; it stays with its holder, who must free it or give
// it back.
KeepMemoryForReallocator::~KeepMemoryForReallocator() {
  freeBlockIfAvailable();
  detail::sendMessage("KeepMemoryForReallocator: destructed.");
}

// The lock is taken before the null test, so racing first calls create one object. Pointers from
// earlier calls dangle once cleanup has deleted it.
KeepMemoryForReallocator* KeepMemoryForReallocator::the() {
  CriticalSectionGuard guard(lockInternalAccess);
  if (singleton == nullptr) singleton = new KeepMemoryForReallocator;
  return singleton;
}

void KeepMemoryForReallocator::cleanup() {
  CriticalSectionGuard guard(lockInternalAccess);
  if (singleton == nullptr) return;
  if (singleton->available_ || singleton->block_ == nullptr) {
    delete singleton;
    singleton = nullptr;
  }
}

void deleteKeepMemoryForReallocatorAtExit() noexcept {
  CriticalSectionGuard guard(KeepMemoryForReallocator::lockInternalAccess);
  delete KeepMemoryForReallocator::singleton;
  KeepMemoryForReallocator::singleton = nullptr;
}

void KeepMemoryForReallocator::freeBlockIfAvailable() noexcept {
  if (available_ && block_ != nullptr) std::free(block_);
}

void* KeepMemoryForReallocator::allocate(std::uint64_t size) {
  CriticalSectionGuard guard(lockInternalAccess);
  detail::sendSizeMessage("KeepMemoryForReallocator: allocate: %d bytes requested", size);
  if (size == 0) return nullptr;
  // After a release the size is 0, so no nonzero request can pass this test and be given the null
  // block.
  if (available_ && blockSize_ >= size) {
    detail::sendSizeMessage("KeepMemoryForReallocator: serving request from cache (cached block size: %d)", blockSize_);
    available_ = false;
    return block_;
  }
  detail::sendSizeMessage("KeepMemoryForReallocator: couldn't serve request from cache; trying to allocate %d bytes.",
                          size);
  void* memory = heapAllocate(static_cast<std::size_t>(size));
  if (memory == nullptr) detail::throwBadAllocation();
  // With a 1000-byte block in use, 500 new bytes stay untracked, while 2000 become the tracked
  // block and the old one is left to its holder.
  if (size > blockSize_) {
    detail::sendSizeMessage("KeepMemoryForReallocator: reseting cache from %d bytes to %d bytes.", blockSize_, size);
    freeBlockIfAvailable();
    block_ = memory;
    blockSize_ = size;
    available_ = false;
  }
  return memory;
}

void KeepMemoryForReallocator::deallocate(void* p, std::uint64_t size) {
  CriticalSectionGuard guard(lockInternalAccess);
  if (p == nullptr) return;
  // The size argument is ignored here: a 1000-byte block given back as 800 still counts as 1000.
  if (p == block_) {
    detail::sendMessage("KeepMemoryForReallocator: cache becomes available again.");
    available_ = true;
    return;
  }
  if (size != ALL_MEMORY && (!available_ || size >= blockSize_)) {
    detail::sendSizeMessage("KeepMemoryForReallocator: reseting cache from %d bytes to %d bytes.", blockSize_, size);
    freeBlockIfAvailable();
    block_ = p;
    // The stated size becomes the capacity that later requests are checked against, so it must not
    // exceed what p really holds.
    blockSize_ = size;
    available_ = true;
    return;
  }
  detail::sendSizeMessage("KeepMemoryForReallocator: deallocating memory of %d bytes.", size);
  std::free(p);
}

// Calls deallocate and allocate with the lock held, and both take it again, so the lock must be
// re-entrant.
void* KeepMemoryForReallocator::reallocate(void* p, std::uint64_t size) {
  CriticalSectionGuard guard(lockInternalAccess);
  if (size == 0) {
    deallocate(p, ALL_MEMORY);
    return nullptr;
  }
  if (p == nullptr) return allocate(size);
  if (p == block_ && size <= blockSize_) {
    detail::sendSizeMessage(
        "KeepMemoryForReallocator::reallocate: Returned cache of %d bytes to serve request for %d bytes.", blockSize_,
        size);
    return p;
  }
  void* q = heapReallocate(p, static_cast<std::size_t>(size));
  if (q == nullptr) detail::throwBadAllocation();
  if (p == block_) {
    detail::sendSizeMessage("KeepMemoryForReallocator::reallocate:: resized cache in use from %d bytes to %d bytes.",
                            blockSize_, size);
    // The resize may have moved the block, so the tracked pointer must follow it or it would point
    // at freed memory.
    block_ = q;
    blockSize_ = size;
  } else if (size > blockSize_) {
    // Must come before block_ is overwritten, or an available block would leak.
    freeBlockIfAvailable();
    available_ = false;
    detail::sendSizeMessage("KeepMemoryForReallocator::reallocate:: switched to new cache from %d bytes to %d bytes.",
                            blockSize_, size);
    block_ = q;
    blockSize_ = size;
  }
  return q;
}

bool KeepMemoryForReallocator::releaseMemory(std::uint64_t size) {
  CriticalSectionGuard guard(lockInternalAccess);
  detail::sendSizeMessage("KeepMemoryForReallocator: release request for %d bytes.", size);
  if (block_ == nullptr || !available_) return false;
  if (size != ALL_MEMORY && size > blockSize_) return false;
  std::free(block_);
  block_ = nullptr;
  blockSize_ = 0;
  detail::sendMessage("KeepMemoryForReallocator: served the request.");
  return true;
}

}  // namespace ORXBASE_NAMESPACE
