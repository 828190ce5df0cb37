// Character classes. ASCII, where the text of the library's formats lives,
// is classified from a table here; every other code unit goes to the C
// library's "C.UTF-8" locale (CharClass_posix.cpp).
#include "OrxBase/os/CharClass.h"

#include <array>

#include "OrxBase/os/CharClass_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

enum : unsigned char { kAlpha = 1, kDigit = 2, kGraph = 4, kSpace = 8 };

// The classes of the C locale, which "C.UTF-8" shares for ASCII.
constexpr std::array<unsigned char, 128> kAsciiClasses = [] {
  std::array<unsigned char, 128> classes{};
  for (int c = 0x21; c <= 0x7E; ++c) classes[c] = kGraph;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kDigit;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kAlpha;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kAlpha;
  for (int c = 0x09; c <= 0x0D; ++c) classes[c] = kSpace;
  classes[' '] = kSpace;
  return classes;
}();

bool hasAscii(char16_t c, unsigned char mask) { return (kAsciiClasses[c] & mask) != 0; }

}  // namespace

bool isAlnum(char16_t c) noexcept {
  if (c < 0x80) return hasAscii(c, kAlpha | kDigit);
  return detail::hasUnicodeClass(c, detail::UnicodeClass::Alnum);
}

bool isAlpha(char16_t c) noexcept {
  if (c < 0x80) return hasAscii(c, kAlpha);
  return detail::hasUnicodeClass(c, detail::UnicodeClass::Alpha);
}

bool isDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

bool isGraph(char16_t c) noexcept {
  if (c < 0x80) return hasAscii(c, kGraph);
  // A surrogate stands for a character beyond the basic plane, all of them
  // visible; the C library classifies code points, not halves of them.
  if (c >= 0xD800 && c <= 0xDFFF) return detail::hasUnicodeCharClassSource();
  return detail::hasUnicodeClass(c, detail::UnicodeClass::Graph);
}

bool isSpace(char16_t c) noexcept {
  if (c < 0x80) return hasAscii(c, kSpace);
  return detail::hasUnicodeClass(c, detail::UnicodeClass::Space);
}

bool hasUnicodeCharClasses() noexcept { return detail::hasUnicodeCharClassSource(); }

}  // namespace ORXBASE_NAMESPACE
