// String as a text stream: the text forms that << appends and >> reads back,
// and the narrow-stream operators. printf_apply lives in StringPrintf.cpp.
//
// Numbers are converted with std::to_chars and std::from_chars, which never
// look at the process locale, and characters are classified with
// os/CharClass.h. The adaptive double form is what printf("%.*g") gives with
// the precision that the rules choose; to_chars with that precision gives
// the same digits (both round the exact binary value correctly) in a
// fraction of the time, and only its two-digit exponents are widened to the
// three digits that the stored texts carry.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "OrxBase/os/CharClass.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/text/NumberText_p.h"
#include "OrxBase/text/OrxString.h"
#include "OrxBase/text/OrxString_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

using text_detail::isDecimalDigit;
using text_detail::withThreeDigitExponent;

// --- Appending -----------------------------------------------------------------

// Room for every finite double in the adaptive form: a sign, the 309 digits
// of the integer part of the largest double, a point and nine fraction
// digits make 320 characters; the exponent forms below 1 are far shorter.
constexpr std::size_t kAdaptiveRoom = 336;

// Appends text of ASCII characters (a number's), widened.
void appendAscii(String& s, const char* text, std::size_t n) {
  char16_t wide[kAdaptiveRoom];
  std::copy(text, text + n, wide);
  s.write(wide, static_cast<int>(n));
}

template <class Int>
String& appendDecimal(String& s, Int value) {
  char text[24];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  appendAscii(s, text, static_cast<std::size_t>(end - text));
  return s;
}

// The text of an infinity or NaN, or an empty view for finite values. A NaN
// keeps no sign: 0.0 / 0.0 on this processor gives a negative one, and
// "-nan" would only puzzle the reader of a record.
std::string_view nonFiniteText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return {};
}

// The powers of ten up to the largest double's, and infinity behind them.
// Made by multiplication, so the large ones are a few units of their last
// digit off; the band in ceilLog10 is far wider than that.
constexpr std::array<double, 310> kPowersOfTen = [] {
  std::array<double, 310> powers{};
  powers[0] = 1;
  for (std::size_t k = 1; k < 309; ++k) powers[k] = powers[k - 1] * 10;
  powers[309] = std::numeric_limits<double>::infinity();
  return powers;
}();

// ceil(log10(a)) for a finite a >= 1, exactly as computing the C library's
// log10 and rounding it up gives it, without the cost of the logarithm: a
// that lies clearly between two powers of ten has its answer in the table;
// only within a hair of a power of ten, where the rounding of the logarithm
// decides, is log10 called.
int ceilLog10(double a) {
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const auto binaryExponent = static_cast<int>(bits >> 52) - 1023;
  // floor(binaryExponent * log10(2)): 10^k <= a < 10^(k + 2).
  int k = (binaryExponent * 1233) >> 12;
  while (kPowersOfTen[static_cast<std::size_t>(k)] < a) ++k;
  constexpr double kBand = 1e-12;
  const bool nearUpper = a >= kPowersOfTen[static_cast<std::size_t>(k)] * (1 - kBand);
  const bool nearLower = k > 0 && a <= kPowersOfTen[static_cast<std::size_t>(k) - 1] * (1 + kBand);
  if (nearUpper || nearLower) return static_cast<int>(std::ceil(std::log10(a)));
  return k;
}

// The precision of the adaptive forms: significant digits for %g. Below 1
// the logarithm is always negative (that of the largest double below 1 is
// about -4.8e-17), so it need not be computed there.
int adaptivePrecision(double value) {
  if (value == 0) return 1;
  const double magnitude = std::fabs(value);
  if (magnitude < 1) return 8;
  return ceilLog10(magnitude) + 9;
}

// The same for a float, its logarithm taken in single precision.
int adaptivePrecision(float value) {
  if (value == 0) return 1;
  const float e = std::log10(std::fabs(value));
  if (e < 0) return 4;
  return static_cast<int>(std::ceil(e)) + 5;
}

String& appendAdaptive(String& s, double value, int precision) {
  char text[kAdaptiveRoom];
  char* end = std::to_chars(text, text + kAdaptiveRoom - 1, value, std::chars_format::general, precision).ptr;
  // %g shows an exponent only below 1e-4 here: from 1 on the precision
  // exceeds the exponent.
  if (std::fabs(value) < 1e-4) end = text + withThreeDigitExponent(text, static_cast<std::size_t>(end - text));
  appendAscii(s, text, static_cast<std::size_t>(end - text));
  return s;
}

String& appendNonFinite(String& s, std::string_view text) {
  appendAscii(s, text.data(), text.size());
  return s;
}

// --- Extraction ----------------------------------------------------------------

// The runtime's decimal conversion (_wtoi, _wtoi64) of the text [at, end): an
// optional sign and decimal digits, stopping at the first other character;
// no digits give 0, values beyond Int saturate at its limits. It never meets
// white space: every reader starts it on a letter, digit or sign mark.
template <class Int>
Int decimalValue(const char16_t* at, const char16_t* end) noexcept {
  using Unsigned = std::make_unsigned_t<Int>;
  bool negative = false;
  if (at != end && (*at == u'-' || *at == u'+')) {
    negative = *at == u'-';
    ++at;
  }
  const Unsigned limit = static_cast<Unsigned>(std::numeric_limits<Int>::max()) + (negative ? 1u : 0u);
  Unsigned magnitude = 0;
  for (; at != end && isDecimalDigit(*at); ++at) {
    const auto digit = static_cast<unsigned>(*at - u'0');
    if (magnitude > (limit - digit) / 10)
      return negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
    magnitude = static_cast<Unsigned>(magnitude * 10 + digit);
  }
  return static_cast<Int>(negative ? static_cast<Unsigned>(0u - magnitude) : magnitude);
}

// The integer rule: the value from the first alphanumeric mark on, the
// remainder from the first character after it that ends the value (for the
// unsigned targets only a digit continues it).
template <class Int>
Int extractInteger(String& s, bool unsignedTarget) {
  const int start = s.findAlphaNum(0);
  if (start < 0) {
    s = String::EMPTY;
    return 0;
  }
  const char16_t* const text = s.str();
  const int len = s.length();
  const Int value = decimalValue<Int>(text + start, text + len);
  // What findNonSignedDigit (unsigned: findNonDigit) finds from start, in
  // the same walk.
  int rest = start;
  while (rest < len && (isDecimalDigit(text[rest]) || (!unsignedTarget && text[rest] == u'-'))) ++rest;
  detail::StringFormatAccess::dropFront(s, rest);
  return value;
}

bool isAsciiAlnum(char16_t c) { return c < 0x80 && (isDecimalDigit(c) || isAlpha(c)); }

bool isHexDigit(char16_t c) { return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Whether text begins with word (lower-case ASCII), A-Z folded.
bool startsWithFolded(std::u16string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char16_t c = text[i];
    const char16_t folded = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    if (folded != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

// Where a run of (hexadecimal) digits starting at `at` ends.
std::size_t digitsEnd(std::u16string_view text, std::size_t at, bool hex) {
  while (at < text.size() && (hex ? isHexDigit(text[at]) : isDecimalDigit(text[at]))) ++at;
  return at;
}

// Where the number of strtod's grammar that starts at `at` ends (at itself
// when there is none): digits with an optional point and fraction, at least
// one digit in all, then an optional exponent (e or, for hexadecimal, p)
// with an optional sign and decimal digits.
std::size_t numberEnd(std::u16string_view text, std::size_t at, bool hex) {
  std::size_t end = digitsEnd(text, at, hex);
  bool anyDigit = end > at;
  if (end < text.size() && text[end] == u'.') {
    const std::size_t fraction = end + 1;
    end = digitsEnd(text, fraction, hex);
    anyDigit |= end > fraction;
  }
  if (!anyDigit) return at;
  const char16_t mark = hex ? u'p' : u'e';
  if (end < text.size() && (text[end] == mark || text[end] == mark - (u'a' - u'A'))) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-')) ++exponent;
    const std::size_t exponentEnd = digitsEnd(text, exponent, false);
    if (exponentEnd > exponent) end = exponentEnd;
  }
  return end;
}

// Whether a number whose conversion is out of range is too large (rather
// than too small): its decimal (for hexadecimal: binary) order of magnitude
// is positive. Out of range lies hundreds of orders away from 0, so the
// order of the first significant digit and the exponent decide.
bool overflows(std::string_view number, bool hex) {
  const std::size_t exponentAt = std::min(number.find_first_of(hex ? "pP" : "eE"), number.size());
  const std::string_view mantissa = number.substr(0, exponentAt);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return false;
  const long order = first < point ? static_cast<long>(point - first - 1) : -static_cast<long>(first - point);
  long exponent = 0;
  bool negativeExponent = false;
  for (std::size_t i = exponentAt + 1; i < number.size(); ++i) {
    if (number[i] == '-') negativeExponent = true;
    if (number[i] >= '0' && number[i] <= '9') exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000L);
  }
  if (negativeExponent) exponent = -exponent;
  return (hex ? 4 * order : order) + exponent > 0;
}

struct Scanned {
  double value = 0.0;
  std::size_t used = 0;  // 0: nothing could be converted
};

// Converts number (ASCII) with from_chars; an out-of-range value becomes
// +-inf or 0 as strtod makes it.
double valueOf(std::u16string_view number, bool hex) {
  constexpr std::size_t kStackDigits = 128;
  char stack[kStackDigits];
  std::unique_ptr<char[]> heap;
  char* narrow = stack;
  if (number.size() > kStackDigits) {
    heap = std::make_unique<char[]>(number.size());
    narrow = heap.get();
  }
  std::transform(number.begin(), number.end(), narrow, [](char16_t c) { return static_cast<char>(c); });
  double value = 0.0;
  const auto format = hex ? std::chars_format::hex : std::chars_format::general;
  const auto result = std::from_chars(narrow, narrow + number.size(), value, format);
  if (result.ec == std::errc::result_out_of_range)
    value = overflows(std::string_view(narrow, number.size()), hex) ? HUGE_VAL : 0.0;
  return value;
}

// The runtime's wcstod in the C locale, from the start of text (never white
// space, see decimalValue).
Scanned scanFloating(std::u16string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) {
    negative = text[0] == u'-';
    at = 1;
  }
  const std::u16string_view rest = text.substr(at);
  Scanned scanned;
  if (startsWithFolded(rest, "inf")) {
    scanned.value = HUGE_VAL;
    scanned.used = at + (startsWithFolded(rest, "infinity") ? 8 : 3);
  } else if (startsWithFolded(rest, "nan")) {
    std::size_t end = 3;
    if (end < rest.size() && rest[end] == u'(') {
      std::size_t close = end + 1;
      while (close < rest.size() && (isAsciiAlnum(rest[close]) || rest[close] == u'_')) ++close;
      if (close < rest.size() && rest[close] == u')') end = close + 1;
    }
    scanned.value = std::numeric_limits<double>::quiet_NaN();
    scanned.used = at + end;
  } else {
    const bool hex =
        rest.size() > 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X') && numberEnd(rest, 2, true) > 2;
    const std::size_t begin = hex ? 2 : 0;
    const std::size_t end = numberEnd(rest, begin, hex);
    if (end == begin) return scanned;
    scanned.value = valueOf(rest.substr(begin, end - begin), hex);
    scanned.used = at + end;
  }
  if (negative) scanned.value = -scanned.value;
  return scanned;
}

// The token rule's quoted form: the end of a token (its closing quote) in
// the text after the opening quote, or npos.
std::size_t closingQuote(std::u16string_view text) {
  std::size_t at = text.find(u'"');
  while (at != std::u16string_view::npos && at > 0 && text[at - 1] == u'\\') at = text.find(u'"', at + 1);
  return at;
}

// --- Narrow streams ------------------------------------------------------------

// The C locale's white space, whatever the stream's locale says.
bool isStreamSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the rest of a token that began with first (not a quote) from source:
// up to the next white space, which stays in the stream. Returns the state
// that the end of the input gives.
std::ios_base::iostate readPlainToken(std::streambuf& source, char first, std::string& bytes) {
  bytes += first;
  for (int c = source.sgetc();; c = source.snextc()) {
    if (c == std::char_traits<char>::eof()) return std::ios_base::eofbit;
    if (isStreamSpace(c)) return std::ios_base::goodbit;
    bytes += static_cast<char>(c);
  }
}

// Reads a quoted token after its opening quote, the closing one included.
std::ios_base::iostate readQuotedToken(std::streambuf& source, std::string& bytes) {
  constexpr int kEnd = std::char_traits<char>::eof();
  for (int c = source.sbumpc(); c != kEnd; c = source.sbumpc()) {
    if (c == '"') return std::ios_base::goodbit;
    // A backslash at the very end of the input takes nothing and is dropped.
    if (c == '\\' && (c = source.sbumpc()) == kEnd) break;
    bytes += static_cast<char>(c);
  }
  return std::ios_base::eofbit;
}

}  // namespace

// ---------------------------------------------------------------------------
// Appending

String& String::operator+=(bool value) { return *this += value ? u"true" : u"false"; }

String& String::operator+=(char16_t c) {
  if (c == u'\0') {
    if (isNil()) *this = EMPTY;
    return *this;
  }
  write(&c, 1);
  return *this;
}

String& String::operator+=(char value) { return appendDecimal(*this, static_cast<signed char>(value)); }
String& String::operator+=(signed char value) { return appendDecimal(*this, value); }
String& String::operator+=(unsigned char value) { return appendDecimal(*this, value); }
String& String::operator+=(short value) { return appendDecimal(*this, value); }
String& String::operator+=(unsigned short value) { return appendDecimal(*this, value); }
String& String::operator+=(int value) { return appendDecimal(*this, value); }
String& String::operator+=(unsigned value) { return appendDecimal(*this, value); }
String& String::operator+=(long value) { return appendDecimal(*this, value); }
String& String::operator+=(unsigned long value) { return appendDecimal(*this, value); }
String& String::operator+=(long long value) { return appendDecimal(*this, value); }
String& String::operator+=(unsigned long long value) { return appendDecimal(*this, value); }

String& String::operator+=(double value) {
  const std::string_view special = nonFiniteText(value);
  if (!special.empty()) return appendNonFinite(*this, special);
  return appendAdaptive(*this, value, adaptivePrecision(value));
}

String& String::operator+=(float value) {
  const std::string_view special = nonFiniteText(value);
  if (!special.empty()) return appendNonFinite(*this, special);
  return appendAdaptive(*this, value, adaptivePrecision(value));
}

// ---------------------------------------------------------------------------
// Extraction

String& String::operator>>(int& value) {
  value = extractInteger<std::int32_t>(*this, false);
  return *this;
}

String& String::operator>>(long& value) {
  value = extractInteger<long>(*this, false);
  return *this;
}

String& String::operator>>(long long& value) {
  value = extractInteger<long long>(*this, false);
  return *this;
}

String& String::operator>>(unsigned& value) {
  value = static_cast<unsigned>(extractInteger<std::int32_t>(*this, true));
  return *this;
}

String& String::operator>>(unsigned long& value) {
  value = static_cast<unsigned long>(extractInteger<long>(*this, false));
  return *this;
}

String& String::operator>>(unsigned long long& value) {
  value = static_cast<unsigned long long>(extractInteger<long long>(*this, false));
  return *this;
}

String& String::operator>>(short& value) {
  value = static_cast<short>(extractInteger<std::int32_t>(*this, false));
  return *this;
}

String& String::operator>>(unsigned short& value) {
  value = static_cast<unsigned short>(extractInteger<std::int32_t>(*this, false));
  return *this;
}

String& String::operator>>(char& value) {
  value = static_cast<char>(extractInteger<std::int32_t>(*this, false));
  return *this;
}

String& String::operator>>(signed char& value) {
  value = static_cast<signed char>(extractInteger<std::int32_t>(*this, false));
  return *this;
}

String& String::operator>>(unsigned char& value) {
  value = static_cast<unsigned char>(extractInteger<std::int32_t>(*this, true));
  return *this;
}

String& String::operator>>(double& value) {
  const int start = findAlphaNum(0);
  if (start < 0) {
    value = 0.0;
    *this = EMPTY;
    return *this;
  }
  const Scanned scanned = scanFloating(view().substr(static_cast<std::size_t>(start)));
  value = scanned.value;
  dropFront(start + static_cast<int>(scanned.used));
  return *this;
}

String& String::operator>>(float& value) {
  double read;
  *this >> read;
  value = static_cast<float>(read);
  return *this;
}

String& String::operator>>(bool& value) {
  const int start = findAlphaNum(0);
  if (start < 0) {
    value = false;
    *this = EMPTY;
    return *this;
  }
  const std::u16string_view text = view().substr(static_cast<std::size_t>(start));
  if (!isAlpha(text[0])) {
    value = decimalValue<std::int32_t>(text.data(), text.data() + text.size()) != 0;
    dropFront(start + 1);
    return *this;
  }
  value = startsWithFolded(text, "true");
  if (value) {
    dropFront(start + 4);
  } else if (startsWithFolded(text, "false")) {
    dropFront(start + 5);
  }
  return *this;
}

String& String::operator>>(char16_t& c) {
  const int at = findNonWS(0);
  if (at < 0) {
    c = u'\0';
    *this = EMPTY;
    return *this;
  }
  c = str()[at];
  dropFront(at + 1);
  return *this;
}

String& String::operator>>(String& token) {
  // The token first, then the remainder, so that s >> s leaves the remainder.
  if (!isNil() && str()[0] == u'"') {
    const std::size_t close = closingQuote(view().substr(1));
    if (close == std::u16string_view::npos) {
      token = substr(1);
      *this = EMPTY;
      return *this;
    }
    String taken = substr(1, static_cast<int>(close) + 1);
    if (&token != this) token = std::move(taken);
    dropFront(static_cast<int>(close) + 2);
    return *this;
  }
  if (const int lineFeed = find(u'\n'); lineFeed >= 0) {
    String taken = substr(0, lineFeed);
    if (&token != this) token = std::move(taken);
    dropFront(lineFeed + 1);
    return *this;
  }
  token = *this;
  *this = EMPTY;
  return *this;
}

// ---------------------------------------------------------------------------
// Narrow streams

std::ostream& operator<<(std::ostream& out, const String& s) {
  if (s.length() == 0) return out;
  return out << s.stringAnsi();
}

std::istream& operator>>(std::istream& in, String& s) {
  s = String();
  std::string bytes;
  std::ios_base::iostate state = std::ios_base::goodbit;
  // White space is skipped here by the C locale's rule, not the stream's.
  const std::istream::sentry ready(in, true);
  if (ready) {
    try {
      std::streambuf& source = *in.rdbuf();
      int c = source.sgetc();
      while (c != std::char_traits<char>::eof() && isStreamSpace(c)) c = source.snextc();
      if (c == std::char_traits<char>::eof()) {
        state = std::ios_base::eofbit | std::ios_base::failbit;
      } else {
        source.sbumpc();
        state = c == '"' ? readQuotedToken(source, bytes) : readPlainToken(source, static_cast<char>(c), bytes);
      }
    } catch (...) {
      // As the standard extractors do: badbit, and the exception goes on
      // when the stream asks for exceptions on it.
      try {
        in.setstate(std::ios_base::badbit);
      } catch (const std::ios_base::failure&) {
      }
      s = String::EMPTY;
      if (in.exceptions() & std::ios_base::badbit) throw;
      return in;
    }
  } else {
    state = std::ios_base::failbit;
  }
  // The token's bytes up to a NUL among them.
  s = bytes.empty() ? String::EMPTY : String(bytes.c_str());
  in.setstate(state);
  return in;
}

}  // namespace ORXBASE_NAMESPACE
