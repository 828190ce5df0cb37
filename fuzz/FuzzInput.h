// What the fuzz targets share: the check that stops a run with a message,
// and the views of the input bytes that the text parsers take.
//
// The build names each target in ORX_FUZZ_TARGET, so that a failed check
// says which target found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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

}  // namespace orxfuzz
