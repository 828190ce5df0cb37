// Character classes from the C library's "C.UTF-8" locale.
//
// The classes come through one locale object that this file creates on first
// use and never hands to setlocale or uselocale, so the process's locale,
// whatever it is or becomes, has no say. ASCII, where the text of the
// library's formats lives, is classified from a table without calling the C
// library at all.
#include "OrxBase/os/CharClass.h"

#include <locale.h>
#include <wctype.h>

#include <array>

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

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The locale object lives as long as the process: a late caller (a static
// destructor, say) must never find it freed.
locale_t unicodeLocale() noexcept {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  return locale;
}

bool hasAscii(char16_t c, unsigned char mask) { return (kAsciiClasses[c] & mask) != 0; }

}  // namespace

bool isAlnum(char16_t c) noexcept {
  if (c < 0x80) return hasAscii(c, kAlpha | kDigit);
  const locale_t locale = unicodeLocale();
  return locale != nullptr && iswalnum_l(c, locale) != 0;
}

bool isAlpha(char16_t c) noexcept {
  if (c < 0x80) return hasAscii(c, kAlpha);
  const locale_t locale = unicodeLocale();
  return locale != nullptr && iswalpha_l(c, locale) != 0;
}

bool isDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

bool isGraph(char16_t c) noexcept {
  if (c < 0x80) return hasAscii(c, kGraph);
  const locale_t locale = unicodeLocale();
  if (locale == nullptr) return false;
  return isSurrogate(c) || iswgraph_l(c, locale) != 0;
}

bool isSpace(char16_t c) noexcept {
  if (c < 0x80) return hasAscii(c, kSpace);
  const locale_t locale = unicodeLocale();
  return locale != nullptr && iswspace_l(c, locale) != 0;
}

bool hasUnicodeCharClasses() noexcept { return unicodeLocale() != nullptr; }

}  // namespace ORXBASE_NAMESPACE
