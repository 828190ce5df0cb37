// printf_apply: the library's printf primitive on String, with the Windows
// conventions of the format text (%s takes a wide text, %S a narrow one).
//
// Numbers are formatted with std::to_chars, which never looks at the process
// locale; exponents get the three digits that the stored texts carry.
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
#include "OrxBase/text/StringPrintf.h"

namespace ORXBASE_NAMESPACE {
namespace {

using text_detail::isDecimalDigit;
using text_detail::withThreeDigitExponent;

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

using detail::checked_format::conversionKind;
using detail::checked_format::ConversionKind;
using detail::checked_format::readSize;
using detail::checked_format::Size;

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
  c.size = readSize(at);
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
  const bool isSigned = conversionKind(c.type) == ConversionKind::Signed;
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
    switch (conversionKind(c.type)) {
      case ConversionKind::Signed: {
        const std::int64_t value = signedArgument(c.size, values);
        const std::uint64_t magnitude =
            value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        putInteger(sink, c, magnitude, value < 0);
        break;
      }
      case ConversionKind::Unsigned:
        putInteger(sink, c, unsignedArgument(c.size, values), false);
        break;
      case ConversionKind::Floating:
        // A long double is a double on the Windows runtime.
        putFloating(
            sink, c,
            c.size == Size::LongDouble ? static_cast<double>(va_arg(values, long double)) : va_arg(values, double));
        break;
      case ConversionKind::Text:
        putString(sink, c, values);
        break;
      case ConversionKind::Character:
        putCharacter(sink, c, values);
        break;
      case ConversionKind::Pointer:
        putPointer(sink, c, values);
        break;
      case ConversionKind::Count:
        // Writing through an argument from a format is refused, as the
        // Windows runtime does by default.
        static_cast<void>(va_arg(values, void*));
        break;
      case ConversionKind::Percent:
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

}  // namespace ORXBASE_NAMESPACE
