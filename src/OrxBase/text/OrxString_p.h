// Internals shared by the String sources: where string memory comes from and
// how its failure is reported.
#pragma once

#include <cstddef>

#include "OrxBase/core/Export.h"

namespace Orxv4m8p0i23502t0::detail {

// The function that string blocks, narrow copies and narrow buffers are
// allocated with: std::malloc (they are released with std::free). A null
// result is thrown as std::bad_alloc. Tests put a failing function here to
// reach those paths; the library itself never changes it.
using StringAllocateFunction = void* (*)(std::size_t);
extern ORXBASE_API StringAllocateFunction stringAllocate;

// Memory for a string, or std::bad_alloc whose what() is "bad allocation".
void* allocateStringMemory(std::size_t bytes);
[[noreturn]] void throwBadAllocation();

}  // namespace Orxv4m8p0i23502t0::detail
