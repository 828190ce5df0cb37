// C-heap allocations that give the process's low-memory handlers a chance.
//
// The C++ runtime calls its new-handler when operator new runs out of
// memory; the C allocation functions call nothing. The library's own C-heap
// allocations that may be large (String blocks and their narrow copies, the
// reallocation cache's blocks) go through heapAllocate and heapReallocate
// instead: when malloc or realloc fails, they ask the installed low-memory
// handler (the library's MemoryManager installs itself here) with the size
// that failed, and try again for as long as the handler says that it freed
// something. Memory from here is released with std::free.
//
// A handler that allocates through these functions itself does not reach
// the handler again: within a handler's call, a failure fails at once.
#pragma once

#include <cstddef>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Asked with the size of a failed allocation; non-zero makes the allocation
// try again, 0 makes it fail.
using LowMemoryHandler = int (*)(std::size_t bytes);

// Installs the handler (null: none) and returns the one that it replaces.
ORXBASE_API LowMemoryHandler setLowMemoryHandler(LowMemoryHandler handler) noexcept;
ORXBASE_API LowMemoryHandler getLowMemoryHandler() noexcept;

// std::malloc and std::realloc with the handler's retries; null when the
// memory cannot be had (realloc then leaves the old block as it was).
ORXBASE_API void* heapAllocate(std::size_t bytes) noexcept;
ORXBASE_API void* heapReallocate(void* memory, std::size_t bytes) noexcept;

}  // namespace ORXBASE_NAMESPACE
