// formatString: the library's printf formatting with the format checked
// against its arguments at compile time.
//
//   String line = formatString(u"%s: %d of %u lines, %.3lf s", name, done, total, seconds);
//
// The format is a literal in the Windows conventions of the library's
// printf (%s and %c take wide text and characters, %S and %C narrow ones; h
// forces narrow, l and w wide; I64, I32 and I as sizes). Each conversion must
// be met by an argument of a fitting type, or the call does not compile:
//   %d %i          a signed integer of the conversion's size (or a smaller
//                  integer, which becomes an int)
//   %u %o %x %X    an unsigned integer of the conversion's size (or smaller)
//   %f %e %g %a    float or double (%lf too); with L a long double
//   %s %S          a String or a const char16_t*, or a const char* / a
//                  std::string, as the conversion says
//   %c %C          a char16_t, or a char, as the conversion says
//   %p             a pointer
//   * (width, precision)  an int
// and there must be exactly as many arguments as the conversions take. %n and
// unknown conversions are refused. The text then comes out exactly as
// printf_apply makes it, cut at 32768 characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

namespace detail::checked_format {

// What an argument is, as far as a conversion cares.
enum class Kind : unsigned char {
  SmallInteger,  // any integer smaller than an int: it arrives as an int
  Signed32,
  Unsigned32,
  Signed64,
  Unsigned64,
  Floating,  // float (arrives as a double) or double
  LongDouble,
  WideText,
  NarrowText,
  WideCharacter,
  NarrowCharacter,
  Pointer,
  Unsupported,
};

template <class T>
consteval Kind kindOf() {
  using U = std::decay_t<T>;  // a literal text comes as an array
  if constexpr (std::is_same_v<U, String> || std::is_same_v<U, std::u16string> || std::is_same_v<U, const char16_t*> ||
                std::is_same_v<U, char16_t*>) {
    return Kind::WideText;
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return Kind::NarrowText;
  } else if constexpr (std::is_same_v<U, char16_t>) {
    return Kind::WideCharacter;
  } else if constexpr (std::is_same_v<U, char>) {
    return Kind::NarrowCharacter;
  } else if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, wchar_t> || std::is_same_v<U, char8_t> ||
                       std::is_same_v<U, char32_t>) {
    return Kind::Unsupported;
  } else if constexpr (std::is_integral_v<U>) {
    if constexpr (sizeof(U) < sizeof(int)) {
      return Kind::SmallInteger;
    } else if constexpr (sizeof(U) == 4) {
      return std::is_signed_v<U> ? Kind::Signed32 : Kind::Unsigned32;
    } else if constexpr (sizeof(U) == 8) {
      return std::is_signed_v<U> ? Kind::Signed64 : Kind::Unsigned64;
    } else {
      return Kind::Unsupported;
    }
  } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
    return Kind::Floating;
  } else if constexpr (std::is_same_v<U, long double>) {
    return Kind::LongDouble;
  } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
    return Kind::Pointer;
  } else {
    return Kind::Unsupported;
  }
}

// Called only when a check fails; not being constexpr, it makes the
// compiler stop at the format with this function's name in the message.
void format_argument_does_not_fit_its_conversion();
void format_has_more_conversions_than_arguments();
void format_has_more_arguments_than_conversions();
void format_conversion_is_unknown_or_refused();

// The length modifiers of a conversion.
enum class Size { Default, Char, Short, Long, LongLong, IntMax, SizeT, PtrDiff, LongDouble, Wide, Bits64, Bits32 };

// The length modifier at `at` (C's and the Windows runtime's); `at` moves
// behind it. printf_apply reads the format with the same function.
constexpr Size readSize(const char16_t*& at) noexcept {
  switch (*at) {
    case u'h':
      if (at[1] == u'h') {
        at += 2;
        return Size::Char;
      }
      ++at;
      return Size::Short;
    case u'l':
      if (at[1] == u'l') {
        at += 2;
        return Size::LongLong;
      }
      ++at;
      return Size::Long;
    case u'j':
      ++at;
      return Size::IntMax;
    case u'z':
      ++at;
      return Size::SizeT;
    case u't':
      ++at;
      return Size::PtrDiff;
    case u'L':
      ++at;
      return Size::LongDouble;
    case u'w':
      ++at;
      return Size::Wide;
    case u'I':
      if (at[1] == u'6' && at[2] == u'4') {
        at += 3;
        return Size::Bits64;
      }
      if (at[1] == u'3' && at[2] == u'2') {
        at += 3;
        return Size::Bits32;
      }
      ++at;
      return Size::SizeT;
    default:
      return Size::Default;
  }
}

// The byte size of the integer that a conversion of this size reads, 0 when
// it takes none.
consteval int integerBytes(Size size) {
  switch (size) {
    case Size::Default:
    case Size::Char:
    case Size::Short:
    case Size::Bits32:
      return 4;
    case Size::Long:
      return sizeof(long);
    case Size::LongLong:
    case Size::IntMax:
    case Size::Bits64:
      return 8;
    case Size::SizeT:
    case Size::PtrDiff:
      return sizeof(std::size_t);
    default:
      return 0;
  }
}

consteval bool fitsInteger(Kind kind, Size size, bool isSigned) {
  const int bytes = integerBytes(size);
  if (kind == Kind::SmallInteger) return bytes == 4;
  if (isSigned) return (kind == Kind::Signed32 && bytes == 4) || (kind == Kind::Signed64 && bytes == 8);
  return (kind == Kind::Unsigned32 && bytes == 4) || (kind == Kind::Unsigned64 && bytes == 8);
}

consteval bool isNarrow(Size size, char16_t type) {
  if (size == Size::Short || size == Size::Char) return true;
  if (size == Size::Long || size == Size::Wide) return false;
  return type == u'S' || type == u'C';
}

// The conversion letters, by what they take: the one list of them, which
// both the compile-time check and printf_apply read.
enum class ConversionKind : unsigned char {
  Unknown,
  Signed,     // d i
  Unsigned,   // u o x X
  Floating,   // f F e E g G a A
  Text,       // s S
  Character,  // c C
  Pointer,    // p
  Count,      // n: refused, nothing is written through an argument
  Percent,    // %%
};

constexpr ConversionKind conversionKind(char16_t type) noexcept {
  switch (type) {
    case u'd':
    case u'i':
      return ConversionKind::Signed;
    case u'u':
    case u'o':
    case u'x':
    case u'X':
      return ConversionKind::Unsigned;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
      return ConversionKind::Floating;
    case u's':
    case u'S':
      return ConversionKind::Text;
    case u'c':
    case u'C':
      return ConversionKind::Character;
    case u'p':
      return ConversionKind::Pointer;
    case u'n':
      return ConversionKind::Count;
    case u'%':
      return ConversionKind::Percent;
    default:
      return ConversionKind::Unknown;
  }
}

// Whether an argument of this kind fits a conversion that takes one.
consteval bool fits(Kind kind, Size size, char16_t type) {
  switch (conversionKind(type)) {
    case ConversionKind::Signed:
      return fitsInteger(kind, size, true);
    case ConversionKind::Unsigned:
      return fitsInteger(kind, size, false);
    case ConversionKind::Floating:
      if (size == Size::LongDouble) return kind == Kind::LongDouble;
      return kind == Kind::Floating && (size == Size::Default || size == Size::Long);
    case ConversionKind::Text:
      return kind == (isNarrow(size, type) ? Kind::NarrowText : Kind::WideText);
    case ConversionKind::Character:
      return kind == (isNarrow(size, type) ? Kind::NarrowCharacter : Kind::WideCharacter);
    case ConversionKind::Pointer:
      return kind == Kind::Pointer && size == Size::Default;
    default:
      return false;
  }
}

consteval bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Walks the format as printf_apply reads it and checks every argument that
// a conversion takes against the kinds of the arguments given.
template <std::size_t N>
consteval void check(const char16_t* format, const std::array<Kind, N>& kinds) {
  std::size_t next = 0;
  const auto argument = [&]() {
    if (next >= N) format_has_more_conversions_than_arguments();
    return kinds[next++];
  };
  // A width or precision from the arguments is an int.
  const auto takeInt = [&]() {
    const Kind kind = argument();
    if (kind != Kind::Signed32 && kind != Kind::SmallInteger) format_argument_does_not_fit_its_conversion();
  };
  for (const char16_t* at = format; *at != u'\0';) {
    if (*at++ != u'%') continue;
    while (*at == u'-' || *at == u'+' || *at == u' ' || *at == u'#' || *at == u'0') ++at;
    if (*at == u'*') {
      takeInt();
      ++at;
    } else {
      while (isDigit(*at)) ++at;
    }
    if (*at == u'.') {
      ++at;
      if (*at == u'*') {
        takeInt();
        ++at;
      } else {
        while (isDigit(*at)) ++at;
      }
    }
    const Size size = readSize(at);
    const char16_t type = *at;
    const ConversionKind conversion = conversionKind(type);
    if (conversion == ConversionKind::Percent) {
      ++at;
      continue;
    }
    if (conversion == ConversionKind::Unknown || conversion == ConversionKind::Count) {
      format_conversion_is_unknown_or_refused();
    }
    ++at;
    if (!fits(argument(), size, type)) format_argument_does_not_fit_its_conversion();
  }
  if (next != N) format_has_more_arguments_than_conversions();
}

// The format of a formatString call with these argument types; made from
// a literal only, and checked while it is made.
template <class... Args>
class Format {
 public:
  template <std::size_t L>
  consteval Format(const char16_t (&format)[L]) : text_(format) {  // NOLINT(google-explicit-constructor)
    check(format, std::array<Kind, sizeof...(Args)>{kindOf<Args>()...});
  }

  constexpr const char16_t* text() const noexcept { return text_; }

 private:
  const char16_t* text_;
};

// What an argument goes through C's variable arguments as.
template <class T>
auto passed(const T& value) noexcept {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, String>) {
    return value.str();
  } else if constexpr (std::is_same_v<U, std::u16string> || std::is_same_v<U, std::string>) {
    return value.c_str();
  } else if constexpr (std::is_same_v<U, float>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_null_pointer_v<U>) {
    return static_cast<const void*>(nullptr);
  } else {
    return value;
  }
}

}  // namespace detail::checked_format

// The reach into String's formatting primitive.
struct detail::CheckedPrintf {
  template <class... Args>
  static void apply(String& s, const char16_t* format, const Args&... args) {
    s.printf_apply(format, checked_format::passed(args)...);
  }
};

// The text of the values formatted by the format, which the compiler has
// checked against them (see above).
template <class... Args>
String formatString(detail::checked_format::Format<std::type_identity_t<Args>...> format, const Args&... args) {
  String text;
  detail::CheckedPrintf::apply(text, format.text(), args...);
  return text;
}

}  // namespace ORXBASE_NAMESPACE
