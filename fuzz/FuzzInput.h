// What the fuzz targets share: the check that stops a run with a message,
// the views of the input bytes that the text parsers take, and the
// bit-for-bit comparison of values.
//
// The build names each target in ORX_FUZZ_TARGET, so that a failed check
// says which target found it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#ifndef ORX_FUZZ_TARGET
#error "orx_add_fuzzer names the target in ORX_FUZZ_TARGET"
#endif

namespace orxfuzz {

// Stops the run (a finding) when the condition does not hold.
inline void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "%s: %s\n", ORX_FUZZ_TARGET, what);
  std::abort();
}

// The input as narrow text.
inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input as UTF-16 code units, two bytes each, low byte first; an odd
// last byte is left out.
inline std::u16string unitsFromBytePairs(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  units.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return units;
}

// The input as UTF-16 code units, one byte each.
inline std::u16string unitsFromBytes(const std::uint8_t* data, std::size_t size) { return {data, data + size}; }

// The same bits: a floating-point value by its representation as a double
// (NaNs and signed zeros included), an integer by its value.
template <class T>
bool sameBits(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::bit_cast<std::uint64_t>(static_cast<double>(a)) == std::bit_cast<std::uint64_t>(static_cast<double>(b));
  } else {
    return a == b;
  }
}

}  // namespace orxfuzz
