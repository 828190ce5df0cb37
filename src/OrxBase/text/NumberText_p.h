// Number text helpers shared by the text forms and printf_apply.

#ifndef ORXBASE_TEXT_NUMBERTEXT_P_H
#define ORXBASE_TEXT_NUMBERTEXT_P_H

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {
namespace text_detail {

// The class of isDigit (os/CharClass.h: ASCII 0-9 only), inline for the
// number scanners, which test every character of a number with it.
constexpr bool isDecimalDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

// Widens the exponent of a number text[0, n) to at least three digits
// ("1e-05" -> "1e-005"); text has room for one more character. Texts of
// to_chars always carry the exponent's sign and at least two digits.
inline std::size_t withThreeDigitExponent(char* text, std::size_t n) {
  char* const end = text + n;
  char* e = std::find_if(text, end, [](char c) { return c == 'e' || c == 'E'; });
  if (e == end) return n;
  char* digits = e + 2;
  if (end - digits >= 3) return n;
  std::memmove(digits + 1, digits, static_cast<std::size_t>(end - digits));
  *digits = '0';
  return n + 1;
}

}  // namespace text_detail
}  // namespace ORXBASE_NAMESPACE

#endif  // ORXBASE_TEXT_NUMBERTEXT_P_H
