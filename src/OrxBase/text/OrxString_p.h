// Internals shared by the String sources: where string memory comes from,
// how its failure is reported, and the library's way to printf_apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE::detail {

// The function that string blocks, narrow copies and narrow buffers are
// allocated with: heapAllocate, std::malloc with the low-memory handlers'
// retries (they are released with std::free). A null
// result is thrown as std::bad_alloc. Tests put a failing function here to
// reach those paths; the library itself never changes it.
using StringAllocateFunction = void* (*)(std::size_t);
extern ORXBASE_API StringAllocateFunction stringAllocate;

// Memory for a string, or std::bad_alloc whose what() is "bad allocation".
void* allocateStringMemory(std::size_t bytes);
[[noreturn]] void throwBadAllocation();

// Four code units at once, for the walks that skip ahead over equal or
// uninteresting units. Only for units known to lie within a text.
inline std::uint64_t loadUnits(const char16_t* units) noexcept {
  std::uint64_t word;
  std::memcpy(&word, units, sizeof word);
  return word;
}

// Whether one of the four units of a word is 0.
inline bool hasZeroUnit(std::uint64_t word) noexcept {
  return ((word - 0x0001000100010001u) & ~word & 0x8000800080008000u) != 0;
}

// The library's way to its formatting primitive String::printf_apply (the
// values go through C's variable arguments, so only numbers, characters and
// pointers may be passed: a String is given as its str()), and to the
// extraction's String::dropFront.
struct StringFormatAccess {
  static void dropFront(String& s, int count) { s.dropFront(count); }

  template <class... Values>
  static void printfApply(String& s, const char16_t* format, Values... values) {
    static_assert((std::is_scalar_v<Values> && ...), "printf_apply takes numbers, characters and pointers");
    s.printf_apply(format, values...);
  }
};

}  // namespace ORXBASE_NAMESPACE::detail
