// String as a text stream: the text forms that << appends and >> reads back,
// the narrow-stream operators and the printf primitive printf_apply.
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
#include "OrxBase/text/OrxString.h"
#include "OrxBase/text/OrxString_p.h"

namespace Orxv4m8p0i23502t0 {
namespace {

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

// Widens the exponent of a number text[0, n) to at least three digits
// ("1e-05" -> "1e-005"); text has room for one more character. Texts of
// to_chars always carry the exponent's sign and at least two digits.
std::size_t withThreeDigitExponent(char* text, std::size_t n) {
  char* const end = text + n;
  char* e = std::find_if(text, end, [](char c) { return c == 'e' || c == 'E'; });
  if (e == end) return n;
  char* digits = e + 2;
  if (end - digits >= 3) return n;
  std::memmove(digits + 1, digits, static_cast<std::size_t>(end - digits));
  *digits = '0';
  return n + 1;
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

// The class of isDigit (os/CharClass.h: ASCII 0-9 only), inline for the
// number scanners, which test every character of a number with it.
constexpr bool isDecimalDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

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
  s = s.substr(rest);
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

// --- printf_apply ----------------------------------------------------------------

constexpr int kPrintfLimit = 32768;

// Where printf_apply writes: the first kPrintfLimit characters; the rest is
// cut.
class FormatSink {
 public:
  explicit FormatSink(char16_t* out) noexcept : out_(out) {}

  bool isFull() const noexcept { return written_ == kPrintfLimit; }
  int inqWritten() const noexcept { return written_; }

  void put(char16_t c) noexcept {
    if (!isFull()) out_[written_++] = c;
  }
  void repeat(char16_t c, std::int64_t n) noexcept {
    const auto count = static_cast<int>(std::clamp<std::int64_t>(n, 0, kPrintfLimit - written_));
    std::fill_n(out_ + written_, count, c);
    written_ += count;
  }
  template <class Char>
  void put(std::basic_string_view<Char> text) noexcept {
    const auto n = static_cast<int>(std::min(text.size(), static_cast<std::size_t>(kPrintfLimit - written_)));
    std::copy_n(text.data(), n, out_ + written_);
    written_ += n;
  }

 private:
  char16_t* out_;
  int written_ = 0;
};

// The length modifiers of a conversion, C's and the Windows runtime's.
enum class Size { Default, Char, Short, Long, LongLong, IntMax, SizeT, PtrDiff, LongDouble, Wide, Bits64, Bits32 };

struct Conversion {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Size size = Size::Default;
  char16_t type = 0;  // 0: the format ended inside the conversion
};

// A width or precision from the format's digits, saturated.
int formatNumber(const char16_t*& at) {
  constexpr int kMax = std::numeric_limits<int>::max();
  int value = 0;
  for (; isDecimalDigit(*at); ++at) {
    const int digit = *at - u'0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

// Reads the conversion after its "%"; at moves behind it.
Conversion parseConversion(const char16_t*& at, std::va_list& values) {
  Conversion c;
  for (;; ++at) {
    if (*at == u'-') {
      c.left = true;
    } else if (*at == u'+') {
      c.plus = true;
    } else if (*at == u' ') {
      c.space = true;
    } else if (*at == u'#') {
      c.alternate = true;
    } else if (*at == u'0') {
      c.zero = true;
    } else {
      break;
    }
  }
  if (*at == u'*') {
    ++at;
    // A negative width from the arguments left-aligns.
    const int width = va_arg(values, int);
    c.left |= width < 0;
    c.width = width == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(width);
  } else {
    c.width = formatNumber(at);
  }
  if (*at == u'.') {
    ++at;
    if (*at == u'*') {
      ++at;
      c.precision = std::max(va_arg(values, int), -1);
    } else {
      c.precision = formatNumber(at);
    }
  }
  switch (*at) {
    case u'h':
      c.size = at[1] == u'h' ? Size::Char : Size::Short;
      at += at[1] == u'h' ? 2 : 1;
      break;
    case u'l':
      c.size = at[1] == u'l' ? Size::LongLong : Size::Long;
      at += at[1] == u'l' ? 2 : 1;
      break;
    case u'j':
      c.size = Size::IntMax;
      ++at;
      break;
    case u'z':
      c.size = Size::SizeT;
      ++at;
      break;
    case u't':
      c.size = Size::PtrDiff;
      ++at;
      break;
    case u'L':
      c.size = Size::LongDouble;
      ++at;
      break;
    case u'w':
      c.size = Size::Wide;
      ++at;
      break;
    case u'I':
      if (at[1] == u'6' && at[2] == u'4') {
        c.size = Size::Bits64;
        at += 3;
      } else if (at[1] == u'3' && at[2] == u'2') {
        c.size = Size::Bits32;
        at += 3;
      } else {
        c.size = Size::SizeT;
        ++at;
      }
      break;
    default:
      break;
  }
  c.type = *at;
  if (*at != u'\0') ++at;
  return c;
}

std::int64_t signedArgument(Size size, std::va_list& values) {
  switch (size) {
    case Size::Char:
      return static_cast<signed char>(va_arg(values, int));
    case Size::Short:
      return static_cast<short>(va_arg(values, int));
    case Size::Long:
      return va_arg(values, long);
    case Size::LongLong:
    case Size::LongDouble:
      return va_arg(values, long long);
    case Size::IntMax:
      return va_arg(values, std::intmax_t);
    case Size::SizeT:
    case Size::PtrDiff:
      return va_arg(values, std::ptrdiff_t);
    case Size::Bits64:
      return va_arg(values, std::int64_t);
    default:
      return va_arg(values, int);
  }
}

std::uint64_t unsignedArgument(Size size, std::va_list& values) {
  switch (size) {
    case Size::Char:
      return static_cast<unsigned char>(va_arg(values, unsigned));
    case Size::Short:
      return static_cast<unsigned short>(va_arg(values, unsigned));
    case Size::Long:
      return va_arg(values, unsigned long);
    case Size::LongLong:
    case Size::LongDouble:
      return va_arg(values, unsigned long long);
    case Size::IntMax:
      return va_arg(values, std::uintmax_t);
    case Size::SizeT:
    case Size::PtrDiff:
      return va_arg(values, std::size_t);
    case Size::Bits64:
      return va_arg(values, std::uint64_t);
    default:
      return va_arg(values, unsigned);
  }
}

// What one numeric conversion writes within its width, in this order:
// prefix (sign, 0x), leading zeros, digits, zeros that a precision beyond
// the exact digits adds, and the exponent.
struct Pieces {
  std::string_view prefix;
  std::int64_t zeros = 0;
  std::string_view digits;
  std::int64_t trailingZeros = 0;
  std::string_view exponent;
};

// Writes the pieces within the width: spaces before them, or after them
// when left-aligned, or with zeroFill zeros behind the prefix.
void putPadded(FormatSink& sink, const Conversion& c, const Pieces& p, bool zeroFill) {
  const std::int64_t used =
      static_cast<std::int64_t>(p.prefix.size() + p.digits.size() + p.exponent.size()) + p.zeros + p.trailingZeros;
  const std::int64_t padding = std::max<std::int64_t>(c.width - used, 0);
  const bool fill = zeroFill && !c.left;
  if (!c.left && !fill) sink.repeat(u' ', padding);
  sink.put(p.prefix);
  sink.repeat(u'0', p.zeros + (fill ? padding : 0));
  sink.put(p.digits);
  sink.repeat(u'0', p.trailingZeros);
  sink.put(p.exponent);
  if (c.left) sink.repeat(u' ', padding);
}

void putInteger(FormatSink& sink, const Conversion& c, std::uint64_t magnitude, bool negative) {
  const bool isSigned = c.type == u'd' || c.type == u'i';
  const int base = c.type == u'o' ? 8 : c.type == u'x' || c.type == u'X' ? 16 : 10;
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
  if (c.type == u'X') std::transform(digits, end, digits, [](char d) { return d >= 'a' ? d - ('a' - 'A') : d; });
  if (c.precision == 0 && magnitude == 0) end = digits;
  Pieces p;
  p.digits = std::string_view(digits, static_cast<std::size_t>(end - digits));
  p.zeros = std::max<std::int64_t>(c.precision - static_cast<std::int64_t>(p.digits.size()), 0);
  if (isSigned && negative) {
    p.prefix = "-";
  } else if (isSigned && c.plus) {
    p.prefix = "+";
  } else if (isSigned && c.space) {
    p.prefix = " ";
  } else if (c.alternate && magnitude != 0 && base == 16) {
    p.prefix = c.type == u'X' ? "0X" : "0x";
  }
  // The alternate octal form starts with a 0.
  if (c.alternate && base == 8 && p.zeros == 0 && (p.digits.empty() || p.digits[0] != '0')) p.zeros = 1;
  putPadded(sink, c, p, c.zero && c.precision < 0);
}

// No double has more exact digits than this precision shows (1074 fraction
// digits at most); beyond it a precision only adds zeros, which are written
// without being formatted.
constexpr int kExactPrecision = 1100;

// Room for the digits of a conversion with a precision up to kExactPrecision:
// the 309 integer digits of the largest double, the point, the fraction and
// an exponent.
constexpr std::size_t kFloatingRoom = kExactPrecision + 340;

// Inserts a point behind the digits of the mantissa in [text, end) unless
// there is one; room for it is there.
char* withPoint(char* text, char* end) {
  char* const mantissaEnd = std::find_if(text, end, [](char c) { return c == 'e' || c == 'p'; });
  if (std::find(text, mantissaEnd, '.') != mantissaEnd) return end;
  std::memmove(mantissaEnd + 1, mantissaEnd, static_cast<std::size_t>(end - mantissaEnd));
  *mantissaEnd = '.';
  return end + 1;
}

// The digits of |value| (finite) for type f, e, g or a (lower case) with at
// most kExactPrecision of precision; returns their end.
char* floatingDigits(double value, const Conversion& c, char16_t type, int precision, char* text) {
  char* const last = text + kFloatingRoom - 2;  // room for a point and an exponent digit
  char* end = nullptr;
  switch (type) {
    case u'f':
      end = std::to_chars(text, last, value, std::chars_format::fixed, precision).ptr;
      break;
    case u'e':
      end = std::to_chars(text, last, value, std::chars_format::scientific, precision).ptr;
      break;
    case u'g': {
      const int significant = std::max(precision, 1);
      if (!c.alternate) {
        end = std::to_chars(text, last, value, std::chars_format::general, significant).ptr;
        break;
      }
      // The alternate form keeps trailing zeros: %e or %f by C's rule on the
      // exponent that %e shows.
      end = std::to_chars(text, last, value, std::chars_format::scientific, significant - 1).ptr;
      const char* e = std::find(text, end, 'e');
      int exponent = 0;
      std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
      if (exponent >= -4 && exponent < significant)
        end = std::to_chars(text, last, value, std::chars_format::fixed, significant - 1 - exponent).ptr;
      break;
    }
    default:  // a
      end = c.precision < 0 ? std::to_chars(text, last, value, std::chars_format::hex).ptr
                            : std::to_chars(text, last, value, std::chars_format::hex, precision).ptr;
      break;
  }
  if (c.alternate) end = withPoint(text, end);
  if (type != u'a') end = text + withThreeDigitExponent(text, static_cast<std::size_t>(end - text));
  return end;
}

void putFloating(FormatSink& sink, const Conversion& c, double value) {
  const bool upper = c.type == u'F' || c.type == u'E' || c.type == u'G' || c.type == u'A';
  const char16_t type = upper ? static_cast<char16_t>(c.type + (u'a' - u'A')) : c.type;
  std::string_view sign;
  if (std::signbit(value) && !std::isnan(value)) {
    sign = "-";
  } else if (c.plus) {
    sign = "+";
  } else if (c.space) {
    sign = " ";
  }
  Pieces p;
  if (!std::isfinite(value)) {
    p.prefix = sign;
    p.digits = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    putPadded(sink, c, p, false);
    return;
  }
  char prefix[4] = {};
  std::size_t prefixLength = sign.copy(prefix, 1);
  if (type == u'a') prefixLength += std::string_view(upper ? "0X" : "0x").copy(prefix + prefixLength, 2);
  p.prefix = std::string_view(prefix, prefixLength);

  const int precision = c.precision < 0 ? 6 : c.precision;
  const int exactPrecision = std::min(precision, kExactPrecision);
  char text[kFloatingRoom];
  char* const end = floatingDigits(std::fabs(value), c, type, exactPrecision, text);
  if (upper) std::transform(text, end, text, [](char d) { return d >= 'a' && d <= 'z' ? d - ('a' - 'A') : d; });
  char* const exponent = std::find_if(text, end, [](char d) { return d == 'e' || d == 'E' || d == 'p' || d == 'P'; });
  p.digits = std::string_view(text, static_cast<std::size_t>(exponent - text));
  p.exponent = std::string_view(exponent, static_cast<std::size_t>(end - exponent));
  // Without the alternate form %g drops trailing zeros anyway.
  if (type != u'g' || c.alternate) p.trailingZeros = precision - exactPrecision;
  putPadded(sink, c, p, c.zero);
}

// The characters of a narrow text as UTF-16; with a precision at most that
// many are wanted, and no more bytes are read than can give them.
std::u16string wideFromNarrow(const char* text, int precision) {
  // A UTF-16 unit takes at most three bytes (a pair of them four).
  const std::size_t bytes =
      precision < 0 ? std::strlen(text) : strnlen(text, 3 * static_cast<std::size_t>(precision) + 4);
  return utf16FromUtf8(std::string_view(text, bytes));
}

void putText(FormatSink& sink, const Conversion& c, std::u16string_view text) {
  if (c.precision >= 0) text = text.substr(0, static_cast<std::size_t>(c.precision));
  const std::int64_t padding = std::max<std::int64_t>(c.width - static_cast<std::int64_t>(text.size()), 0);
  if (!c.left) sink.repeat(u' ', padding);
  sink.put(text);
  if (c.left) sink.repeat(u' ', padding);
}

bool isNarrowText(const Conversion& c) {
  if (c.size == Size::Short || c.size == Size::Char) return true;
  if (c.size == Size::Long || c.size == Size::Wide) return false;
  return c.type == u'S' || c.type == u'C';
}

void putString(FormatSink& sink, const Conversion& c, std::va_list& values) {
  if (isNarrowText(c)) {
    const char* text = va_arg(values, const char*);
    putText(sink, c, text ? std::u16string_view(wideFromNarrow(text, c.precision)) : u"(null)");
    return;
  }
  const char16_t* text = va_arg(values, const char16_t*);
  if (text == nullptr) {
    putText(sink, c, u"(null)");
    return;
  }
  // With a precision the text need not end within it.
  std::size_t n = 0;
  const std::size_t limit = c.precision < 0 ? std::u16string_view::npos : static_cast<std::size_t>(c.precision);
  while (n < limit && text[n] != u'\0') ++n;
  putText(sink, c, std::u16string_view(text, n));
}

void putCharacter(FormatSink& sink, const Conversion& c, std::va_list& values) {
  const int value = va_arg(values, int);
  char16_t unit = static_cast<char16_t>(value);
  if (isNarrowText(c)) {
    const auto byte = static_cast<unsigned char>(value);
    unit = byte < 0x80 ? static_cast<char16_t>(byte) : u'\uFFFD';
  }
  Conversion plain = c;
  plain.precision = -1;
  putText(sink, plain, std::u16string_view(&unit, 1));
}

void putPointer(FormatSink& sink, const Conversion& c, std::va_list& values) {
  const auto address = reinterpret_cast<std::uintptr_t>(va_arg(values, const void*));
  char digits[16];
  for (int i = 0; i < 16; ++i) digits[i] = "0123456789ABCDEF"[(address >> (60 - 4 * i)) & 0xF];
  Pieces p;
  p.digits = std::string_view(digits, sizeof digits);
  putPadded(sink, c, p, false);
}

void formatInto(FormatSink& sink, const char16_t* format, std::va_list& values) {
  for (const char16_t* at = format; *at != u'\0' && !sink.isFull();) {
    if (*at != u'%') {
      sink.put(*at++);
      continue;
    }
    const char16_t* const start = at++;
    const Conversion c = parseConversion(at, values);
    switch (c.type) {
      case u'd':
      case u'i': {
        const std::int64_t value = signedArgument(c.size, values);
        const std::uint64_t magnitude =
            value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        putInteger(sink, c, magnitude, value < 0);
        break;
      }
      case u'u':
      case u'o':
      case u'x':
      case u'X':
        putInteger(sink, c, unsignedArgument(c.size, values), false);
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        // A long double is a double on the Windows runtime.
        putFloating(
            sink, c,
            c.size == Size::LongDouble ? static_cast<double>(va_arg(values, long double)) : va_arg(values, double));
        break;
      case u's':
      case u'S':
        putString(sink, c, values);
        break;
      case u'c':
      case u'C':
        putCharacter(sink, c, values);
        break;
      case u'p':
        putPointer(sink, c, values);
        break;
      case u'n':
        // Writing through an argument from a format is refused, as the
        // Windows runtime does by default.
        static_cast<void>(va_arg(values, void*));
        break;
      case u'%':
        sink.put(u'%');
        break;
      default:
        // Unknown, or the format ended inside the conversion: as it stands.
        sink.put(std::u16string_view(start, static_cast<std::size_t>(at - start)));
        break;
    }
  }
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
  *this = substr(start + static_cast<int>(scanned.used));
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
    *this = substr(start + 1);
    return *this;
  }
  value = startsWithFolded(text, "true");
  if (value) {
    *this = substr(start + 4);
  } else if (startsWithFolded(text, "false")) {
    *this = substr(start + 5);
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
  *this = substr(at + 1);
  return *this;
}

String& String::operator>>(String& token) {
  String taken;
  String rest = EMPTY;
  if (!isNil() && str()[0] == u'"') {
    taken = substr(1);
    const std::size_t close = closingQuote(taken.view());
    if (close != std::u16string_view::npos) {
      rest = taken.substr(static_cast<int>(close) + 1);
      taken = taken.substr(0, static_cast<int>(close));
    }
  } else if (const int lineFeed = find(u'\n'); lineFeed >= 0) {
    taken = substr(0, lineFeed);
    rest = substr(lineFeed + 1);
  } else {
    taken = *this;
  }
  // The token first, so that s >> s leaves the remainder.
  token = std::move(taken);
  *this = std::move(rest);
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

// ---------------------------------------------------------------------------
// printf_apply

void String::printf_apply(const char16_t* format, ...) {
  StringBuffer buffer = this->buffer(kPrintfLimit);
  char16_t* const out = buffer;
  FormatSink sink(out);
  std::va_list values;
  va_start(values, format);
  try {
    if (format != nullptr) formatInto(sink, format, values);
  } catch (...) {
    va_end(values);
    throw;
  }
  va_end(values);
  out[sink.inqWritten()] = u'\0';
}

}  // namespace Orxv4m8p0i23502t0
