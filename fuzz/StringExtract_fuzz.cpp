// Fuzz target of the String extraction operators. Every input is taken as
// UTF-16 code units (native byte order, NULs included) and as UTF-8, and
// every type is read from a copy of it:
//
// - the extraction leaves the string a tail of its text (or EMPTY) and never
//   changes the text of the other copy;
// - integers read what the C library's strtoll reads from the value's start
//   on (saturated to the target's conversion), the remainder starting where
//   the rules say;
// - doubles read exactly what the C library's strtod reads in the C locale,
//   and the remainder starts where strtod stopped;
// - characters and tokens account for every character they take off.
#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/text/OrxString.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// The text for the C library: ASCII as it is, every other unit a byte that
// no number contains; a NUL stays a NUL.
std::string narrowed(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) bytes += c < 0x80 ? static_cast<char>(c) : '\x01';
  return bytes;
}

bool isTailOf(const String& rest, std::u16string_view text) { return !rest.isNil() && text.ends_with(rest.view()); }

// The text from position at on: what the rules leave (EMPTY at the end).
std::u16string_view from(std::u16string_view text, std::size_t at) { return text.substr(std::min(at, text.size())); }

template <class Int>
void checkInteger(const String& original, bool unsignedRemainder) {
  const std::u16string_view text = original.view();
  String s(original);
  Int value = 7;
  s >> value;
  require(original.view() == text, "extraction changed the other copy");
  require(isTailOf(s, text), "the remainder is not a tail of the text");
  const int start = original.findAlphaNum(0);
  if (start < 0) {
    require(value == 0 && s.length() == 0, "no value must read 0 and leave the empty text");
    return;
  }
  const std::string bytes = narrowed(from(text, static_cast<std::size_t>(start)));
  const long long wide = strtoll_l(bytes.c_str(), nullptr, 10, cLocale());
  using Signed = std::make_signed_t<Int>;
  constexpr bool narrowConversion = sizeof(Int) <= 4;
  long long expected = wide;
  if (narrowConversion) {
    expected = std::min<long long>(std::max<long long>(wide, std::numeric_limits<std::int32_t>::min()),
                                   std::numeric_limits<std::int32_t>::max());
  }
  require(static_cast<Signed>(value) == static_cast<Signed>(static_cast<Int>(expected)),
          "the integer differs from strtoll's");
  const int rest = unsignedRemainder ? original.findNonDigit(start) : original.findNonSignedDigit(start);
  require(s.view() == (rest < 0 ? std::u16string_view() : from(text, static_cast<std::size_t>(rest))),
          "the integer's remainder is not where the rules put it");
}

void checkDouble(const String& original) {
  const std::u16string_view text = original.view();
  String s(original);
  double value = 7;
  s >> value;
  require(original.view() == text, "extraction changed the other copy");
  require(isTailOf(s, text), "the remainder is not a tail of the text");
  const int start = original.findAlphaNum(0);
  if (start < 0) {
    require(value == 0 && s.length() == 0, "no value must read 0.0 and leave the empty text");
    return;
  }
  const std::string bytes = narrowed(from(text, static_cast<std::size_t>(start)));
  char* end = nullptr;
  const double expected = strtod_l(bytes.c_str(), &end, cLocale());
  if (std::isnan(expected)) {
    require(std::isnan(value), "strtod reads a NaN");
  } else {
    require(std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected),
            "the double differs from strtod's");
  }
  const auto used = static_cast<std::size_t>(end - bytes.c_str());
  require(s.view() == from(text, static_cast<std::size_t>(start) + used),
          "the double's remainder is not where strtod stopped");

  String t(original);
  float single = 7;
  t >> single;
  require(t.view() == s.view(), "a float leaves another remainder than a double");
  require(std::isnan(value) ? std::isnan(single) : single == static_cast<float>(value),
          "a float is not the rounded double");
}

void checkBool(const String& original) {
  const std::u16string_view text = original.view();
  String s(original);
  bool value = true;
  s >> value;
  require(original.view() == text, "extraction changed the other copy");
  require(isTailOf(s, text), "the remainder is not a tail of the text");
  if (value) require(s.length() < original.length(), "true was read without taking anything off");
}

void checkCharacter(const String& original) {
  const std::u16string_view text = original.view();
  String s(original);
  char16_t c = u'x';
  s >> c;
  require(isTailOf(s, text), "the remainder is not a tail of the text");
  if (c == u'\0') {
    require(s.length() == 0, "no character must leave the empty text");
    return;
  }
  require(text[text.size() - s.view().size() - 1] == c, "the character is not the one before the remainder");
}

void checkToken(const String& original) {
  const std::u16string_view text = original.view();
  String s(original), token;
  s >> token;
  require(original.view() == text, "extraction changed the other copy");
  require(isTailOf(s, text), "the remainder is not a tail of the text");
  require(!token.isNil(), "a token of a text is never NIL");
  const std::u16string_view taken = token.view();
  if (!text.empty() && text[0] == u'"') {
    require(text.substr(1).starts_with(taken), "a quoted token is not the text after the quote");
    const std::size_t rest = s.view().size();
    if (rest > 0) {
      require(2 + taken.size() + rest == text.size() && text[1 + taken.size()] == u'"',
              "a quoted token does not end at its closing quote");
    } else {
      require(taken.size() + 1 == text.size() || taken.size() + 2 == text.size(), "a quoted token loses characters");
    }
    return;
  }
  if (text.find(u'\n') != std::u16string_view::npos) {
    require(taken.find(u'\n') == std::u16string_view::npos, "a line holds a line feed");
    require(taken.size() + 1 + s.view().size() == text.size() && text[taken.size()] == u'\n',
            "a line does not end at the first line feed");
    return;
  }
  require(taken == text && s.length() == 0, "a plain text is not taken whole");
}

void checkText(const String& s) {
  checkInteger<int>(s, false);
  checkInteger<long>(s, false);
  checkInteger<long long>(s, false);
  checkInteger<unsigned>(s, true);
  checkInteger<unsigned long>(s, false);
  checkInteger<unsigned long long>(s, false);
  checkInteger<short>(s, false);
  checkInteger<unsigned short>(s, false);
  checkInteger<char>(s, false);
  checkInteger<signed char>(s, false);
  checkInteger<unsigned char>(s, true);
  checkDouble(s);
  checkBool(s);
  checkCharacter(s);
  checkToken(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string units = orxfuzz::unitsFromBytePairs(data, size);
  checkText(String(units.data(), static_cast<int>(units.size())));

  const std::string bytes(orxfuzz::bytesOf(data, size));
  checkText(String(bytes.c_str()));
  return 0;
}
