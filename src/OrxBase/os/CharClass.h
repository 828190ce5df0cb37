// Character classes of UTF-16 code units, the same in every process whatever
// its locale: the library's searches, trimming and number parsing classify
// text with these and never with the C library's locale-dependent functions.
//
// Each code unit gets the Unicode class of the character it encodes. ASCII
// has the classes of the C locale; above it the classes come from the C
// library's UTF-8 character tables, read through a locale object of the
// library's own, so setlocale() never changes them. Decimal digits are the
// ASCII digits 0-9 only. A surrogate code unit is half of a character beyond
// U+FFFF, nearly always a graphic one (CJK, symbols, emoji): it counts as
// graphic, neither a letter nor a digit nor a space.
//
// Where the system has no UTF-8 character tables (the "C.UTF-8" locale is not
// installed), every code unit above U+007F is in no class at all: not graphic,
// not a letter, not a space. hasUnicodeCharClasses() tells which is in force.
#pragma once

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// A letter or a decimal digit.
ORXBASE_API bool isAlnum(char16_t c) noexcept;
// A letter.
ORXBASE_API bool isAlpha(char16_t c) noexcept;
// One of the ASCII digits 0-9.
ORXBASE_API bool isDigit(char16_t c) noexcept;
// A character that prints and is not a space: letters, digits, punctuation,
// symbols. Spaces, line breaks and other control characters are not.
ORXBASE_API bool isGraph(char16_t c) noexcept;
// A space character: ASCII tab, line feed, vertical tab, form feed, carriage
// return, space, and the Unicode spaces and line separators (not the
// no-break spaces).
ORXBASE_API bool isSpace(char16_t c) noexcept;

// The value of an ASCII hexadecimal digit (0-9, A-F, a-f), -1 for any other
// code unit.
constexpr int hexDigitValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// True when the classes above U+007F are the Unicode ones, false when the
// system's UTF-8 tables could not be had and only ASCII is classified.
ORXBASE_API bool hasUnicodeCharClasses() noexcept;

}  // namespace ORXBASE_NAMESPACE
