// MACAddress: a six-byte hardware address value with its two text forms,
// twelve capital hexadecimal digits (001A2B3C4D5E) and six decimal numbers
// joined by ":" (0:26:43:60:77:94).
#pragma once

#include <array>
#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API MACAddress {
 public:
  // All zero.
  MACAddress() noexcept = default;
  // The bytes in order, byte 0 first.
  MACAddress(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
             std::uint8_t b5) noexcept
      : bytes_{b0, b1, b2, b3, b4, b5} {}

  static constexpr unsigned int SIZE = 6;
  unsigned int size() const noexcept { return SIZE; }
  // At least one byte is not 0.
  bool isValid() const noexcept;

  // No bounds check: the index must be below 6.
  std::uint8_t operator[](unsigned int index) const noexcept { return bytes_[index]; }
  std::uint8_t& operator[](unsigned int index) noexcept { return bytes_[index]; }

  friend bool operator==(const MACAddress& a, const MACAddress& b) noexcept { return a.bytes_ == b.bytes_; }
  friend bool operator!=(const MACAddress& a, const MACAddress& b) noexcept { return !(a == b); }

  // hex: each byte as two capital hexadecimal digits, byte 0 first, no
  // separators; otherwise each byte in decimal, joined by ":".
  String asString(bool hex) const;
  // Reads either text form. An empty text changes nothing. A text with ":"
  // gives six numbers read with the String extraction (a number, then for
  // each further byte one separator character and a number), each byte the
  // low 8 bits of its number, a missing number 0. Otherwise a text of at
  // least 12 characters gives six two-character hexadecimal groups from its
  // start (a group is read as far as it has hexadecimal digits from its
  // first character, so a group that starts with none reads 0); a shorter
  // one changes nothing.
  void setFromString(const String& text);

 private:
  std::array<std::uint8_t, SIZE> bytes_{};
};

}  // namespace ORXBASE_NAMESPACE
