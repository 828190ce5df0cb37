/*
 * Checks how String turns numbers, characters and bools into text and back: by appending, by
 * extraction with >>, through narrow streams and through a printf-style formatter. Small helpers
 * put a value into a fresh string, or take one out, and return the result for comparison.
 * Expectations come either from tables of fixed text or from snprintf, whose exponents are first
 * widened to three digits. The tables for adaptive forms and for integer and floating extraction
 * sit in plain functions, so that the last test can run them again while the process uses a
 * decimal comma.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrxBase/os/Utf.h"
#include "OrxBase/text/OrxString.h"
#include "OrxBase/text/OrxString_p.h"
#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The text that appending a value to NIL gives.
template <class T>
std::u16string appended(T value) {
  String s;
  s << value;
  return textOf(s);
}

std::u16string u16(const std::string& ascii) { return utf16FromUtf8(ascii); }

// The C library's %g with the exponent widened to three digits, as the
// library writes exponents.
std::string withThreeDigitExponent(std::string text) {
  // The offset e + 2 skips the letter and the sign, which C writes in front of the exponent's
  // digits. Exactly two digits get a zero, so 1e-05 becomes 1e-005 while 1e+100 stays. The digits
  // may be followed by padding blanks, hence the search for their end. Hexadecimal %a text must
  // not come here, since an e in it can be a digit.
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string::npos) return text;
  const std::size_t digits = text.find_first_not_of("0123456789", e + 2);
  if ((digits == std::string::npos ? text.size() : digits) - (e + 2) == 2) text.insert(e + 2, "0");
  return text;
}

std::string cFormat(const char* format, int precision, double value) {
  // The longest text comes from DBL_MAX, with 309 digits at a precision of 318, so 400 characters
  // hold every result of the %.*g calls below.
  char text[400];
  std::snprintf(text, sizeof text, format, precision, value);
  return withThreeDigitExponent(text);
}

// --- Appending -----------------------------------------------------------------

TEST(StringFormat, AppendsIntegersBoolsAndCharacters) {
  struct Case {
    const char* what;
    std::function<std::u16string()> text;
    std::u16string expected;
  };
  // Each text is made by a function, so the appending runs inside the loop under its own trace and
  // not while the table is built. The expected limits fix a signed char and a 64-bit long. A char
  // counts as a number and a char16_t as a character, even when it is half of a surrogate pair.
  const Case cases[] = {
      {"char 65 is a number", [] { return appended('A'); }, u"65"},
      {"char -128", [] { return appended(static_cast<char>(-128)); }, u"-128"},
      {"signed char", [] { return appended(static_cast<signed char>(-7)); }, u"-7"},
      {"unsigned char", [] { return appended(static_cast<unsigned char>(255)); }, u"255"},
      {"short", [] { return appended(static_cast<short>(-32768)); }, u"-32768"},
      {"unsigned short", [] { return appended(static_cast<unsigned short>(65535)); }, u"65535"},
      {"int", [] { return appended(std::numeric_limits<int>::min()); }, u"-2147483648"},
      {"unsigned", [] { return appended(4294967295u); }, u"4294967295"},
      {"long", [] { return appended(std::numeric_limits<long>::min()); }, u"-9223372036854775808"},
      {"unsigned long", [] { return appended(std::numeric_limits<unsigned long>::max()); }, u"18446744073709551615"},
      {"long long", [] { return appended(-1LL); }, u"-1"},
      {"unsigned long long", [] { return appended(0ULL); }, u"0"},
      {"int64_t", [] { return appended(std::int64_t{1} << 40); }, u"1099511627776"},
      {"true", [] { return appended(true); }, u"true"},
      {"false", [] { return appended(false); }, u"false"},
      {"char16_t 65 is the letter", [] { return appended(u'A'); }, u"A"},
      {"a surrogate unit", [] { return appended(u'\xD83D'); }, u"\xD83D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.text(), c.expected);
  }
}

TEST(StringFormat, AppendingExtendsTheTextInANewBlock) {
  const String original(u"n=");
  String s(original);
  s << 42 << u' ' << -1.5 << u' ' << true;
  EXPECT_EQ(textOf(s), u"n=42 -1.5 true");
  // The original was copied into s before the appending, so this shows that appending to one
  // holder leaves the text of the other alone.
  EXPECT_EQ(textOf(original), u"n=");
  String t(u"x");
  t += 7;
  t += 0.25f;
  EXPECT_EQ(textOf(t), u"x70.25");
}

TEST(StringFormat, NulCharacterAppendsNothingButMakesNilEmpty) {
  String nil;
  nil << u'\0';
  EXPECT_FALSE(nil.isNil());
  EXPECT_EQ(nil.length(), 0);
  String text(u"ab");
  const char16_t* before = text.str();
  text << u'\0';
  EXPECT_EQ(textOf(text), u"ab");
  // The same address shows that appending a NUL to existing text does not even replace the buffer.
  EXPECT_EQ(text.str(), before);
}

// The adaptive form of a double: the values that stored records carry.
struct DoubleCase {
  double value;
  std::u16string expected;
};

const std::vector<DoubleCase>& adaptiveDoubleCases() {
  // The digits follow from doublePrecision below. For 200.0 / 3 the logarithm 1.82 rounds up to 2,
  // which gives 11 digits: 66.666666667. For 123456789.123 it is 9 + 9 = 18 digits, enough to show
  // the binary error as 123456789.122999996. Below 1 there are 8 digits, so 0.999999999 rounds to
  // 1. Negative zero keeps its sign, but a NaN loses it.
  static const std::vector<DoubleCase> cases = {
      {1.0, u"1"},
      {0.5, u"0.5"},
      {2.5, u"2.5"},
      {123.456, u"123.456"},
      {1.0 / 3, u"0.33333333"},
      {200.0 / 3, u"66.666666667"},
      {-42.75, u"-42.75"},
      {1e20, u"100000000000000000000"},
      {1e-5, u"1e-005"},
      {1.5e-7, u"1.5e-007"},
      {-2.5e-12, u"-2.5e-012"},
      {1e-300, u"1e-300"},
      {5e-324, u"4.9406565e-324"},
      {0.0001, u"0.0001"},
      {0.00012345678912, u"0.00012345679"},
      {0.999999999, u"1"},
      {0.0, u"0"},
      {-0.0, u"-0"},
      {123456789.123, u"123456789.122999996"},
      {10.0, u"10"},
      {9.87654321, u"9.87654321"},
      {1e55, u"10000000000000000102350670204085511496304388135324745728"},
      {kInf, u"inf"},
      {-kInf, u"-inf"},
      {kNaN, u"nan"},
      {-kNaN, u"nan"},
  };
  return cases;
}

struct FloatCase {
  float value;
  std::u16string expected;
};

const std::vector<FloatCase>& adaptiveFloatCases() {
  // Floats get fewer digits than doubles: 12345.678f has a logarithm of 4.09, so 5 + 5 = 10 digits
  // show its stored value 12345.67773, and -0.333333f is cut to 4 digits.
  static const std::vector<FloatCase> cases = {
      {3.14159265f, u"3.14159"},
      {0.1f, u"0.1"},
      {12345.678f, u"12345.67773"},
      {0.0f, u"0"},
      {1.0f, u"1"},
      {-0.333333f, u"-0.3333"},
      {1e-5f, u"1e-005"},
      {16777216.0f, u"16777216"},
      {FLT_MAX, u"340282346638528859811704183484516925440"},
      {std::numeric_limits<float>::infinity(), u"inf"},
      {-std::numeric_limits<float>::infinity(), u"-inf"},
      {std::numeric_limits<float>::quiet_NaN(), u"nan"},
  };
  return cases;
}

// Kept apart from the test so that the locale test can repeat the same tables. The expected texts
// are literals, so a decimal comma in the C library cannot slip into them.
void checkAdaptiveForms() {
  for (const DoubleCase& c : adaptiveDoubleCases()) {
    SCOPED_TRACE(::testing::Message() << "double " << c.value);
    EXPECT_EQ(appended(c.value), c.expected);
  }
  for (const FloatCase& c : adaptiveFloatCases()) {
    SCOPED_TRACE(::testing::Message() << "float " << c.value);
    EXPECT_EQ(appended(c.value), c.expected);
  }
}

TEST(StringFormat, AdaptiveFormsOfDoubleAndFloat) { checkAdaptiveForms(); }

// Doubles of any size are written out in full, without an exponent.
TEST(StringFormat, LargeDoublesAreWrittenOutInFull) {
  for (const double value : {1e55, 1.2345e100, -1e300, DBL_MAX}) {
    SCOPED_TRACE(value);
    char digits[400];
    // %.0f gives every digit before the point. The adaptive form must agree because its precision
    // exceeds the number of those digits, which keeps %g from switching to an exponent: 1e55 has
    // 56 digits and a precision of 64.
    std::snprintf(digits, sizeof digits, "%.0f", value);
    EXPECT_EQ(appended(value), u16(digits));
  }
  EXPECT_EQ(appended(DBL_MAX).size(), 309u);
}

// The precision of the adaptive forms, by the rule: 1 for 0; below 1: 8
// (float 4); otherwise the rounded-up decimal logarithm plus 9 (float 5).
int doublePrecision(double v) {
  // The value must be finite, since the ceiling of an infinite or NaN logarithm has no int value;
  // the callers skip such values first. Exactly 1 has the logarithm 0 and so gets 9 digits, not
  // the 8 of smaller values.
  if (v == 0) return 1;
  const double e = std::log10(std::fabs(v));
  return e < 0 ? 8 : static_cast<int>(std::ceil(e)) + 9;
}

int floatPrecision(float v) {
  if (v == 0) return 1;
  // With a float argument the logarithm is itself computed as a float, and that rounding belongs
  // to the rule. The next float above 1e6 has a logarithm of about 6.00000003, which rounds to 6
  // and gives 11 digits; in double arithmetic the ceiling would be 7 and the precision 12.
  const float e = std::log10(std::fabs(v));
  return e < 0 ? 4 : static_cast<int>(std::ceil(e)) + 5;
}

// The shortcut through to_chars gives exactly the C library's %.*g, over
// doubles of every magnitude and random bit patterns.
TEST(StringFormat, AdaptiveFormMatchesTheCLibraryOnRandomValues) {
  // The fixed seed makes each run draw the same values, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-330, 308);
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    double value;
    // Even rounds take raw bit patterns, which spread over all binary exponents and include
    // subnormals, infinities and NaNs. Odd rounds scale a mantissa by a power of ten, and half of
    // those are negated. At an exponent of -330 the product is zero, and at 308 it can overflow to
    // infinity.
    if (i % 2 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
    } else {
      value = mantissa(random) * std::pow(10.0, exponent(random));
      if (i % 4 == 1) value = -value;
    }
    // Infinities and NaNs have no logarithm to take a precision from; the tables above cover their
    // text.
    if (!std::isfinite(value)) continue;
    const std::string expected = cFormat("%.*g", doublePrecision(value), value);
    ASSERT_EQ(appended(value), u16(expected)) << expected;
    const auto single = static_cast<float>(value);
    // A double too large for float turns infinite and takes no part in the float check.
    if (std::isfinite(single)) {
      const std::string expectedFloat = cFormat("%.*g", floatPrecision(single), single);
      ASSERT_EQ(appended(single), u16(expectedFloat)) << expectedFloat;
    }
    ++checked;
  }
  // Guards against a loop that passes because it skipped nearly everything: just a small share of
  // the drawn values is not finite.
  EXPECT_GT(checked, 150000);
}

// Next to a power of ten the rounding of the logarithm decides the
// precision: the form must follow log10 there too.
TEST(StringFormat, AdaptiveFormNextToPowersOfTen) {
  for (int k = 0; k <= 308; ++k) {
    // Parsing the decimal text gives the double nearest to the power of ten, whereas a product or
    // pow could already be a step off, and single steps matter here.
    const double power = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    double below = power, above = power;
    for (int step = 0; step < 8; ++step) {
      // Each round moves one more representable value away on either side. Just above 1e8 the
      // logarithm still rounds to exactly 8, so 17 digits give 100000000.00000001; a ceiling of 9
      // would give 100000000.000000015. The factors 1 ± 1e-12 reach far enough for the logarithm
      // to leave the whole number.
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, kInf);
      for (const double value : {power, below, above, power * (1 - 1e-12), power * (1 + 1e-12)}) {
        // Below 1 the precision is fixed at 8, so the neighbours under 10^0 have no ceiling to
        // test.
        if (!std::isfinite(value) || value < 1) continue;
        const std::string expected = cFormat("%.*g", doublePrecision(value), value);
        ASSERT_EQ(appended(value), u16(expected)) << expected;
      }
    }
  }
}

// --- Extraction of integers -------------------------------------------------

// Reads a T from text; the value and what is left.
template <class T>
std::pair<T, String> extracted(const String& text) {
  // The caller's string and s hold the same block, so the remainder has to go elsewhere and the
  // tables exercise extraction from shared text. TheSoleHolderDropsTheFrontInPlace covers a string
  // that holds its block alone.
  String s(text);
  // Starts at zero, so a zero result here does not show whether the operator wrote it; tests that
  // care start from another value.
  T value{};
  s >> value;
  return {value, s};
}

template <class T>
struct IntegerCase {
  const char16_t* text;  // null: NIL
  T value;
  const char16_t* rest;  // null: EMPTY
};

template <class T>
void checkIntegers(const char* type, std::initializer_list<IntegerCase<T>> cases) {
  for (const IntegerCase<T>& c : cases) {
    SCOPED_TRACE(::testing::Message() << type << " from " << ::testing::PrintToString(String(c.text)));
    const auto [value, rest] = extracted<T>(String(c.text));
    EXPECT_EQ(value, c.value);
    if (c.rest == nullptr) {
      EXPECT_TRUE(sameBlock(rest, String::EMPTY)) << ::testing::PrintToString(rest);
    } else {
      EXPECT_EQ(textOf(rest), c.rest);
    }
  }
}

void checkIntegerExtraction() {
  const int kMax = std::numeric_limits<int>::max();
  const int kMin = std::numeric_limits<int>::min();
  // Leading blanks and the separators , ; ! are skipped, and values out of range stop at the
  // limits. What is taken off is a run of minus signs and digits, which need not match what was
  // read: 1-2 gives 1 and leaves nothing, --5 gives 0 and leaves nothing, and +5 gives 5 but
  // leaves its text untouched because the plus is not in that run.
  checkIntegers<int>("int", {
                                {u"  -12 rest", -12, u" rest"},
                                {u"4 5", 4, u" 5"},
                                {u"+5", 5, u"+5"},
                                {u"abc 12", 0, u"abc 12"},
                                {u"1.5", 1, u".5"},
                                {u"-5", -5, nullptr},
                                {u"", 0, nullptr},
                                {nullptr, 0, nullptr},
                                {u", ;!", 0, nullptr},
                                {u"; 12abc", 12, u"abc"},
                                {u"2147483647", kMax, nullptr},
                                {u"2147483648", kMax, nullptr},
                                {u"99999999999999999999999", kMax, nullptr},
                                {u"-2147483648", kMin, nullptr},
                                {u"-2147483649x", kMin, u"x"},
                                {u"--5", 0, nullptr},
                                {u"-x", 0, u"x"},
                                {u"1-2", 1, nullptr},
                                {u"007", 7, nullptr},
                                {u"1,5", 1, u",5"},
                            });
  // The same rules with 64-bit limits: one past the maximum stays at the maximum, and 2147483648,
  // which int would cut, comes through whole.
  checkIntegers<long>("long", {
                                  {u"9223372036854775807", std::numeric_limits<long>::max(), nullptr},
                                  {u"9223372036854775808", std::numeric_limits<long>::max(), nullptr},
                                  {u"-9223372036854775809 ", std::numeric_limits<long>::min(), u" "},
                                  {u"2147483648", 2147483648L, nullptr},
                              });
  checkIntegers<long long>("long long", {{u"-42;", -42, u";"}});
  // The number is limited as a signed int and then converted, so 4294967295 gives 2147483647 and
  // -5 wraps to 4294967291. Here a minus is not taken off: 7-3 leaves -3, and -5 keeps its whole
  // text although its value was read.
  checkIntegers<unsigned>("unsigned", {
                                          {u"4294967295", 2147483647u, nullptr},
                                          {u"-5", 4294967291u, u"-5"},
                                          {u"7-3", 7u, u"-3"},
                                          {u"12 ", 12u, u" "},
                                      });
  // The limit is that of signed long, so the largest unsigned long comes back as
  // 9223372036854775807. Unlike unsigned, the minus goes with the digits.
  checkIntegers<unsigned long>("unsigned long", {
                                                    {u"-1", std::numeric_limits<unsigned long>::max(), nullptr},
                                                    {u"18446744073709551615", 9223372036854775807ul, nullptr},
                                                });
  checkIntegers<unsigned long long>("unsigned long long", {{u"-2 x", 18446744073709551614ull, u" x"}});
  // Narrow types keep the low bits of the number instead of stopping at their own limits: 70000 -
  // 65536 = 4464 for short, 300 - 256 = 44 for char and 200 - 256 = -56 for signed char. Of these
  // types, unsigned char leaves a minus in the text as unsigned does.
  checkIntegers<short>("short", {{u"70000", 4464, nullptr}, {u"-1", -1, nullptr}});
  checkIntegers<unsigned short>("unsigned short", {{u"-1", 65535, nullptr}, {u"65537", 1, nullptr}});
  checkIntegers<char>("char", {{u"300", 44, nullptr}, {u"65", 'A', nullptr}});
  checkIntegers<signed char>("signed char", {{u"200", -56, nullptr}});
  checkIntegers<unsigned char>("unsigned char", {{u"-1", 255, u"-1"}, {u"511", 255, nullptr}});
}

TEST(StringExtraction, Integers) { checkIntegerExtraction(); }

TEST(StringExtraction, ReadsValuesOneAfterAnother) {
  String s(u"4 5");
  // The start value of -1 shows that extraction from an empty string writes 0 and does not leave
  // the variable alone.
  int a = -1, b = -1, c = -1;
  s >> a;
  EXPECT_EQ(textOf(s), u" 5");
  s >> b;
  EXPECT_TRUE(sameBlock(s, String::EMPTY));
  s >> c;
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 0);

  String record(u"3 -1.5e-3 true \"a b\" 0x");
  int i = 0;
  double d = 0;
  bool flag = false;
  String token;
  record >> i >> d >> flag;
  EXPECT_EQ(i, 3);
  EXPECT_EQ(d, -1.5e-3);
  EXPECT_TRUE(flag);
  // Token extraction does not skip blanks, and a quote counts as an opening quote just at the very
  // front. Without this call the blank left behind true would make the whole rest, quotes
  // included, one token.
  record.eatwhite();
  record >> token;
  EXPECT_EQ(textOf(token), u"a b");
  EXPECT_EQ(textOf(record), u" 0x");
}

// The remainder is a new block: copies of the text keep it.
TEST(StringExtraction, OtherHoldersKeepTheirText) {
  const String original(u"12 34");
  String s(original);
  int value = 0;
  s >> value;
  EXPECT_EQ(textOf(original), u"12 34");
  EXPECT_EQ(textOf(s), u" 34");
  // Nothing taken off: the string keeps its block.
  String word(u"abc");
  const String copy(word);
  word >> value;
  // An extraction that finds no number leaves the string on its old block and does not build an
  // equal one.
  EXPECT_TRUE(sameBlock(word, copy));
}

// --- Extraction of floating values --------------------------------------------

struct FloatingCase {
  // Held as a string and not a pointer because some cases are built at run time with hundreds of
  // zeros.
  std::u16string text;
  double value;
  const char16_t* rest;  // null: EMPTY
};

void checkFloatingExtraction() {
  // The longest valid number is taken and an unfinished tail is given back: 1e+ gives 1 and leaves
  // e+, and 0x gives 0 and leaves x. Unlike the integers, a leading plus is taken off, and --1
  // stays whole. Overflow gives infinity and underflow zero, but digits and exponent are weighed
  // together: 299 zeros, a 1 and e300 make exactly 1. In hexadecimal, 0x1.8p1 is 1.5 * 2 = 3.
  const std::vector<FloatingCase> cases = {
      {u", 2.5e3 x", 2500, u" x"},
      {u"", 0, nullptr},
      {u";;", 0, nullptr},
      {u"abc", 0, u"abc"},
      {u"x1", 0, u"x1"},
      {u"-.5e-2z", -0.005, u"z"},
      {u"1e", 1, u"e"},
      {u"1e+", 1, u"e+"},
      {u"1E+2", 100, nullptr},
      {u".", 0, u"."},
      {u"+", 0, u"+"},
      {u"--1", 0, u"--1"},
      {u"  +.5", 0.5, nullptr},
      {u"1,5", 1, u",5"},
      {u"1.5.5", 1.5, u".5"},
      {u"0.1", 0.1, nullptr},
      {u"123456789.122999996", 123456789.123, nullptr},
      {u"1e400", kInf, nullptr},
      {u"-1e400;", -kInf, u";"},
      {u"1e-400", 0, nullptr},
      {u"4.9406565e-324", 5e-324, nullptr},
      {u"0.000000000000000000000000000000000000001e+99999999999999999999", kInf, nullptr},
      {u"inf", kInf, nullptr},
      {u"-Infinity,", -kInf, u","},
      {u"INFINIT", kInf, u"INIT"},
      {u"0x1.8p1 ", 3, u" "},
      {u"0X10", 16, nullptr},
      {u"-0x.8", -0.5, nullptr},
      {u"0x", 0, u"x"},
      {u"0xg", 0, u"xg"},
      {u"0x1p", 1, u"p"},
      {u"1" + std::u16string(400, u'0'), kInf, nullptr},
      {u"0." + std::u16string(299, u'0') + u"1e300", 1, nullptr},
      {u"0." + std::u16string(400, u'0') + u"1x", 0, u"x"},
      {u"12\u00B3", 12, u"\u00B3"},
  };
  for (const FloatingCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "double from " << ::testing::PrintToString(String(c.text.c_str())));
    const auto [value, rest] = extracted<double>(String(c.text.c_str()));
    EXPECT_EQ(value, c.value);
    // Zero and negative zero compare equal, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(value) != std::signbit(c.value));
    if (c.rest == nullptr) {
      EXPECT_TRUE(sameBlock(rest, String::EMPTY)) << ::testing::PrintToString(rest);
    } else {
      EXPECT_EQ(textOf(rest), c.rest);
    }
  }
  // NaN is unequal to itself and cannot go through the table. A bracketed part behind the word is
  // taken when it is closed; an open one such as (x stays in the text, as the checks below show.
  for (const char16_t* text : {u"nan", u"-NaN(0x7f_a) y", u"nan(", u"nan(x"}) {
    SCOPED_TRACE(::testing::PrintToString(String(text)));
    EXPECT_TRUE(std::isnan(extracted<double>(String(text)).first));
  }
  EXPECT_EQ(textOf(extracted<double>(String(u"-NaN(0x7f_a) y")).second), u" y");
  EXPECT_EQ(textOf(extracted<double>(String(u"nan(x")).second), u"(x");
  EXPECT_EQ(extracted<float>(String(u"0.1")).first, 0.1f);
  // Limits apply to the float type: this text gives FLT_MAX, and 1e39 is already infinite although
  // a double could hold it.
  EXPECT_EQ(extracted<float>(String(u"3.4028235e38")).first, FLT_MAX);
  EXPECT_EQ(extracted<float>(String(u"1e39")).first, std::numeric_limits<float>::infinity());
  EXPECT_EQ(textOf(extracted<float>(String(u"2.5e3 x")).second), u" x");
}

TEST(StringExtraction, FloatingValues) { checkFloatingExtraction(); }

// What the appending writes, the floating reader reads back: exactly where
// the form carries 17 significant digits or more, and non-finite values.
TEST(StringExtraction, ReadsBackTheAdaptiveForm) {
  std::mt19937_64 random(7);
  // From 1e8 upwards the rounded-up logarithm is at least 8, so the form has 8 + 9 = 17 digits or
  // more, which identify a double exactly.
  std::uniform_real_distribution<double> large(1e8, 1e15);
  for (int i = 0; i < 2000; ++i) {
    const double value = large(random);
    String s;
    s << value;
    EXPECT_EQ(extracted<double>(s).first, value) << value;
  }
  // 1e-5 and 0.33333333 survive because 8 digits are enough to write them; a value such as 1.0 / 3
  // would not come back the same.
  for (const double value : {kInf, -kInf, 0.0, -0.0, 1e-5, 0.33333333}) {
    String s;
    s << value;
    const double read = extracted<double>(s).first;
    EXPECT_EQ(read, value);
    EXPECT_EQ(std::signbit(read), std::signbit(value));
  }
  String s;
  s << kNaN;
  EXPECT_TRUE(std::isnan(extracted<double>(s).first));
}

// --- Extraction of bools, characters and tokens ---------------------------------

TEST(StringExtraction, Bools) {
  struct Case {
    const char16_t* text;
    bool value;
    const char16_t* rest;  // null: EMPTY
  };
  // The words match in either case and need no boundary behind them, so TrUeX leaves X. For a
  // number the value is whether its integer part is non-zero, yet a single character is taken off:
  // 12 gives true and leaves 2, +1 gives true and leaves 1, and .5 gives false and leaves 5. A
  // partial word such as fals is left alone.
  const Case cases[] = {
      {u"TRUE;", true, u";"}, {u"yes", false, u"yes"},   {u"12", true, u"2"},   {u"0", false, nullptr},
      {u"-0", false, u"0"},   {u"+1", true, u"1"},       {u".5", false, u"5"},  {u"  false x", false, u" x"},
      {u"TrUeX", true, u"X"}, {u"fals", false, u"fals"}, {u"", false, nullptr}, {u" ;", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(String(c.text)));
    const auto [value, rest] = extracted<bool>(String(c.text));
    EXPECT_EQ(value, c.value);
    if (c.rest == nullptr) {
      EXPECT_TRUE(sameBlock(rest, String::EMPTY));
    } else {
      EXPECT_EQ(textOf(rest), c.rest);
    }
  }
  // Another word leaves the very block.
  String yes(u"  yes");
  const String copy(yes);
  // Starts as true to show that an unknown word writes false. The leading blanks stay too, since
  // the string keeps its block.
  bool value = true;
  yes >> value;
  EXPECT_FALSE(value);
  EXPECT_TRUE(sameBlock(yes, copy));
}

TEST(StringExtraction, Characters) {
  const auto [x, rest] = extracted<char16_t>(String(u" \t x y"));
  EXPECT_EQ(x, u'x');
  EXPECT_EQ(textOf(rest), u" y");
  const auto [last, after] = extracted<char16_t>(String(u"z"));
  EXPECT_EQ(last, u'z');
  EXPECT_TRUE(sameBlock(after, String::EMPTY));
  // Blank, empty and NIL strings all give a NUL character and end up on the block of EMPTY, so the
  // caller can tell from the character that nothing was there.
  for (const String& blank : {String(u"  \r\n"), String(u""), String()}) {
    const auto [c, left] = extracted<char16_t>(blank);
    EXPECT_EQ(c, u'\0');
    EXPECT_TRUE(sameBlock(left, String::EMPTY));
  }
}

TEST(StringExtraction, Tokens) {
  struct Case {
    const char* what;
    const char16_t* text;  // null: NIL
    const char16_t* token;
    const char16_t* rest;  // null: EMPTY
  };
  // A token runs to the next line feed, which is dropped. If the text starts with a quote, it runs
  // to the closing quote instead, may contain line feeds, and nothing behind the quote is taken.
  // Backslashes stay in the token. A quote directly behind a backslash does not close it, even
  // when that backslash is itself escaped.
  const Case cases[] = {
      {"quoted", u"\"abc\" tail", u"abc", u" tail"},
      {"escaped quote kept", u"\"a\\\"b\"", u"a\\\"b", nullptr},
      {"line", u"line1\nline2", u"line1", u"line2"},
      {"carriage return stays", u"a\r\nb", u"a\r", u"b"},
      {"quoted with a line feed", u"\"a\nb\"c\nd", u"a\nb", u"c\nd"},
      {"unterminated quote", u"\"open", u"open", nullptr},
      {"lone quote", u"\"", u"", nullptr},
      {"empty quotes", u"\"\"x", u"", u"x"},
      {"quote after a blank is not a quote", u" \"x\"", u" \"x\"", nullptr},
      {"leading line feed", u"\nx", u"", u"x"},
      {"escaped backslash still escapes", u"\"a\\\\\" b\"", u"a\\\\\" b", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [token, rest] = extracted<String>(String(c.text));
    EXPECT_EQ(textOf(token), c.token);
    EXPECT_FALSE(token.isNil());
    if (c.rest == nullptr) {
      EXPECT_TRUE(sameBlock(rest, String::EMPTY)) << ::testing::PrintToString(rest);
    } else {
      EXPECT_EQ(textOf(rest), c.rest);
    }
  }
}

TEST(StringExtraction, AWholeWordMovesItsBlock) {
  const String word(u"word");
  String s(word), token(u"old");
  s >> token;
  EXPECT_TRUE(sameBlock(token, word));
  EXPECT_TRUE(sameBlock(s, String::EMPTY));

  String nil;
  // The token is given a text first, so that the check below shows NIL passing through and not a
  // token that was NIL anyway.
  token = word;
  nil >> token;
  EXPECT_TRUE(token.isNil());
  EXPECT_TRUE(sameBlock(nil, String::EMPTY));

  String self(u"a\nb");
  self >> self;
  // With one string as source and target, the remainder wins over the token a.
  EXPECT_EQ(textOf(self), u"b");
}

// A string that holds its block alone drops the values off the block's
// front instead of copying the remainder; what a caller sees is the same as
// with a new block: the remainder's text, length and narrow copy, and
// copies taken in between keep their text.
TEST(StringExtraction, TheSoleHolderDropsTheFrontInPlace) {
  String s(u"12 345 -6 \"q\"\nline\nlast");
  // Asking for the narrow copy before the first extraction makes it exist already, so the check
  // further down would catch a copy left over from the longer text.
  EXPECT_STREQ(s.stringAnsi(), "12 345 -6 \"q\"\nline\nlast");
  int value = 0;
  s >> value;
  EXPECT_EQ(value, 12);
  EXPECT_EQ(s.length(), 21);
  EXPECT_STREQ(s.stringAnsi(), " 345 -6 \"q\"\nline\nlast") << "the narrow copy follows the text";
  // From here the block is shared, and the next extraction must not move the front under this
  // copy.
  const String copy(s);
  s >> value;
  EXPECT_EQ(value, 345);
  EXPECT_EQ(textOf(copy), u" 345 -6 \"q\"\nline\nlast");
  EXPECT_EQ(textOf(s), u" -6 \"q\"\nline\nlast");
  s >> value;
  s.eatwhite();
  String token = s;  // shares the block until it takes the token
  s >> token;
  EXPECT_EQ(textOf(token), u"q");
  EXPECT_EQ(textOf(s), u"\nline\nlast");
  // The text now starts with a line feed, so the first token is empty and the second is line.
  s >> token >> token;
  EXPECT_EQ(textOf(token), u"line");
  EXPECT_EQ(textOf(s), u"last");
  // Writing by index and appending after front drops check that positions count from the
  // remainder's first character and not from the start of the old text.
  s[0] = u'L';
  s += u"!";
  EXPECT_EQ(textOf(s), u"Last!");
  EXPECT_EQ(s, String(u"Last!"));

  // Many values off one string: every remainder is the text behind the value.
  String numbers;
  std::u16string expected;
  for (int i = 0; i < 500; ++i) numbers << i << u' ';
  expected = textOf(numbers);
  for (int i = 0; i < 500; ++i) {
    numbers >> value;
    ASSERT_EQ(value, i);
    // Removes the digits but keeps the blank behind them, which is what the extraction leaves. The
    // blank goes after the comparison, together with the call to eatwhite.
    expected.erase(0, expected.find(u' '));
    ASSERT_EQ(textOf(numbers), expected);
    expected.erase(0, 1);
    numbers.eatwhite();
  }
  // After 499 a single blank is left, and the last eatwhite leaves it there.
  EXPECT_EQ(textOf(numbers), u" ") << "white space alone is not eaten";
}

// --- Narrow streams -------------------------------------------------------------

TEST(StringStream, WritesTheUtf8Text) {
  std::ostringstream out;
  out << String() << String(u"") << String(u"\u00E4b c\"\n") << String(u"\xD83D\xDE00");
  // The surrogate pair must come out as one four-byte sequence, not as two separate halves. The
  // literal is split because a hex escape would take the following b as another digit.
  EXPECT_EQ(out.str(),
            "\xC3\xA4"
            "b c\"\n"
            "\xF0\x9F\x98\x80");
}

struct StreamRead {
  String token;
  std::string left;
  bool eof;
  bool fail;
};

StreamRead readToken(const std::string& input) {
  std::istringstream in(input);
  StreamRead read;
  // Text from before the read shows whether the operator replaces the token even when it reads
  // nothing.
  read.token = String(u"previous");
  in >> read.token;
  read.eof = in.eof();
  read.fail = in.fail();
  // Resets the flags, so they have to be saved before this point. The iterators below then read
  // the buffer directly, blanks included, to show exactly where the token stopped.
  in.clear();
  read.left.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return read;
}

TEST(StringStream, ReadsOneToken) {
  struct Case {
    const char* what;
    std::string input;
    std::u16string token;
    std::string left;
    bool eof;
    bool fail;
  };
  // Unlike extraction from a String, a word ends at white space, which stays in the stream, and a
  // backslash inside quotes is dropped while the character behind it is kept. Reaching the end
  // sets eof alone if a token was read, even an unterminated one; without a token fail is set as
  // well. Empty quotes count as a token. A NUL byte ends the text, but the rest of its word is
  // still consumed.
  const Case cases[] = {
      {"word", "x y", u"x", " y", false, false},
      {"blanks first", " \t\r\n\v\fword\tmore", u"word", "\tmore", false, false},
      {"word at the end", "tok", u"tok", "", true, false},
      {"quoted to the end", "\"ab", u"ab", "", true, false},
      {"quoted", "\"a b\"c d", u"a b", "c d", false, false},
      {"escapes", "\"a\\\"b\\\\c\\d\" rest", u"a\"b\\cd", " rest", false, false},
      {"backslash at the end", "\"ab\\", u"ab", "", true, false},
      {"quote inside a word", "a\"b c", u"a\"b", " c", false, false},
      {"empty quotes", "\"\" x", u"", " x", false, false},
      {"nothing", "", u"", "", true, true},
      {"only blanks", "  \n ", u"", "", true, true},
      {"UTF-8", "\xC3\xA4\xE2\x82\xAC x", u"\u00E4\u20AC", " x", false, false},
      {"invalid UTF-8",
       "\xFF"
       "a",
       u"\uFFFD"
       "a",
       "", true, false},
      {"a NUL ends the text", std::string("a\0b c", 5), u"a", " c", false, false},
      {"not a locale's blank",
       "a\xC2\xA0"
       "b",
       u"a\u00A0b", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StreamRead read = readToken(c.input);
    EXPECT_FALSE(read.token.isNil());
    EXPECT_EQ(textOf(read.token), c.token);
    EXPECT_EQ(read.left, c.left);
    EXPECT_EQ(read.eof, c.eof);
    EXPECT_EQ(read.fail, c.fail);
  }
}

TEST(StringStream, ReadsTokensInALoopAndKeepsTheFlags) {
  std::istringstream in("one \"two three\" four");
  in >> std::noskipws;
  std::vector<std::u16string> tokens;
  for (String token; in >> token;) tokens.push_back(textOf(token));
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"one", u"two three", u"four"}));
  EXPECT_FALSE(in.flags() & std::ios_base::skipws);

  std::istringstream failed("x");
  failed.setstate(std::ios_base::failbit);
  String token(u"kept?");
  failed >> token;
  // A stream that had already failed still replaces the token, with the block of EMPTY.
  EXPECT_TRUE(sameBlock(token, String::EMPTY));
}

// --- printf_apply ---------------------------------------------------------------

template <class... Values>
std::u16string printed(const char16_t* format, Values... values) {
  // The earlier text must vanish from each result, which shows that formatting replaces the string
  // and does not append.
  String s(u"previous text");
  detail::StringFormatAccess::printfApply(s, format, values...);
  return textOf(s);
}

TEST(StringPrintf, WindowsTextConventions) {
  // %s takes wide text and %S narrow UTF-8 text; h forces narrow and l or w force wide, whatever
  // the case of the letter.
  EXPECT_EQ(printed(u"%s and %S", u"wide", "narrow"), u"wide and narrow");
  EXPECT_EQ(printed(u"%hs|%ls|%ws|%hS|%lS", "n", u"w1", u"w2", "n2", u"w3"), u"n|w1|w2|n2|w3");
  EXPECT_EQ(printed(u"%c%C%hc%lc%wc", u'\u00E4', 'b', 'c', u'd', u'e'), u"\u00E4bcde");
  // A single byte above ASCII is not complete UTF-8, so it becomes the replacement character.
  EXPECT_EQ(printed(u"%C", '\xE4'), u"\uFFFD");
  EXPECT_EQ(printed(u"%S", "\xC3\xA4\xFF"), u"\u00E4\uFFFD");
  // Precision counts characters of the result and not bytes: %.1S takes both bytes of the first
  // letter.
  EXPECT_EQ(printed(u"[%5s|%-5s|%.2s|%5.1S|%.1S]", u"ab", u"ab", u"abcdef", "xyz", "\xC3\xA4\xC3\xB6"),
            u"[   ab|ab   |ab|    x|\u00E4]");
  EXPECT_EQ(printed(u"%s|%S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
            u"(null)|(null)");
  // Without a NUL within the precision the text is read no further.
  const char16_t unterminated[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(printed(u"%.3s", unterminated), u"abc");
}

TEST(StringPrintf, IntegersAsInC) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  // A precision switches off zero padding, so %08.3d pads 005 with blanks. A zero with precision 0
  // prints nothing, and a negative * width means left-justified. The h lengths cut the argument:
  // 70000 becomes 70000 - 65536 = 4464. Pointers take 16 upper-case digits without a prefix.
  const Case cases[] = {
      {printed(u"%d|%5d|%-5d|%05d|%+d|% d|%.3d|%.0d|%i", 42, 42, 42, -42, 42, 42, 7, 0, -1),
       u"42|   42|42   |-0042|+42| 42|007||-1"},
      {printed(u"%u %x %X %#x %#X %#o %o %#x %#o", 4294967295u, 255u, 255u, 255u, 255u, 8u, 8u, 0u, 0u),
       u"4294967295 ff FF 0xff 0XFF 010 10 0 0"},
      {printed(u"%08.3d|%-08d|%+u", 5, 5, 5u), u"     005|5       |5"},
      {printed(u"%ld %lu %lld %llu", std::numeric_limits<long>::min(), std::numeric_limits<unsigned long>::max(), -1LL,
               1ULL),
       u"-9223372036854775808 18446744073709551615 -1 1"},
      {printed(u"%I64d %I64u %I32d %Id %Iu %zu %td %jd", std::int64_t{-1} << 40, std::uint64_t{1} << 63,
               std::int32_t{-5}, std::ptrdiff_t{-6}, std::size_t{7}, std::size_t{8}, std::ptrdiff_t{9},
               std::intmax_t{10}),
       u"-1099511627776 9223372036854775808 -5 -6 7 8 9 10"},
      {printed(u"%hd %hu %hhd %hhu %hx", 70000, 70000, 300, 300, -1), u"4464 4464 44 44 ffff"},
      {printed(u"%*d|%-*d|%*d|%.*d", 4, 1, 3, 2, -4, 3, 3, 4), u"   1|2  |3   |004"},
      {printed(u"%p", reinterpret_cast<const void*>(std::uintptr_t{0x12ABCD})), u"000000000012ABCD"},
      {printed(u"%20p|", reinterpret_cast<const void*>(std::uintptr_t{0})), u"    0000000000000000|"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(StringPrintf, FloatingValues) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  // Exponents have three digits for %e and %g but not for %a. Ties round to even, so 2.5 gives 2.
  // Zero padding goes between sign and digits, while infinities and NaNs are padded with blanks
  // even under the 0 flag, and a NaN shows no sign.
  const Case cases[] = {
      {printed(u"%f %lf %.2f %.0f %#.0f %10.3f %-10.1f| %+f % f", 1.5, 2.25, 3.14159, 2.5, 2.0, -1.0, 1.0, 1.0, 1.0),
       u"1.500000 2.250000 3.14 2 2.     -1.000 1.0       | +1.000000  1.000000"},
      {printed(u"%e %E %.0e %#.0e %.2e", 1e-5, 123456.0, 5.0, 5.0, 1e300),
       u"1.000000e-005 1.234560E+005 5e+000 5.e+000 1.00e+300"},
      {printed(u"%g %G %g %g %.3g %g %#g %#.3g %g", 1e-5, 1e-10, 1234567.0, 0.0001, 3.14159, 100.0, 1.0, 1e-5, -0.0),
       u"1e-005 1E-010 1.23457e+006 0.0001 3.14 100 1.00000 1.00e-005 -0"},
      {printed(u"%010.2f|%-010.2f|%+010.2e", -3.14159, 3.14159, 31.4), u"-000003.14|3.14      |+3.14e+001"},
      {printed(u"%a %A %.1a %#a", 1.0, 3.0, 1.0, 1.0), u"0x1p+0 0X1.8P+1 0x1.0p+0 0x1.p+0"},
      {printed(u"%f %F %e %G %5.1f|%-6f|%+f %06f", kInf, kInf, -kInf, kNaN, kNaN, kInf, kInf, -kNaN),
       u"inf INF -inf NAN   nan|inf   |+inf    nan"},
      {printed(u"%Lf %.1Lf", 1.5L, 2.25L), u"1.500000 2.2"},
      {printed(u"%.3f", 1e300).substr(0, 4), u"1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(StringPrintf, OtherConversions) {
  int counter = 3;
  // An unknown conversion is copied as text and uses up no argument, so %d still gets the 5.
  EXPECT_EQ(printed(u"100%% %y %d", 5), u"100% %y 5");
  // %n takes its pointer from the arguments but writes nothing through it; the 7 must still reach
  // %d.
  EXPECT_EQ(printed(u"%n%d", &counter, 7), u"7");
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(printed(u"tail %"), u"tail %");
  EXPECT_EQ(printed(u"tail %-5"), u"tail %-5");
  EXPECT_EQ(printed(u"plain"), u"plain");
  // A NUL character from %c ends the text, so the de behind it is lost.
  EXPECT_EQ(printed(u"ab%cde", 0), u"ab");
  String s(u"old");
  detail::StringFormatAccess::printfApply(s, static_cast<const char16_t*>(nullptr));
  EXPECT_FALSE(s.isNil());
  EXPECT_EQ(s.length(), 0);
  // The previous text can be a value.
  String self(u"me");
  // Both arguments point into the string being replaced, so its old block has to live until the
  // new text is complete.
  detail::StringFormatAccess::printfApply(self, u"%s+%s", self.str(), self.str());
  EXPECT_EQ(textOf(self), u"me+me");
}

TEST(StringPrintf, CutsAt32768Characters) {
  const std::u16string longText(40000, u'x');
  const std::u16string cut = printed(u"%s tail", longText.c_str());
  EXPECT_EQ(cut, std::u16string(32768, u'x'));
  // The limit also cuts inside a conversion: one place is left, and 123 gives its first digit.
  EXPECT_EQ(printed(u"%s%d", std::u16string(32767, u'a').c_str(), 123), std::u16string(32767, u'a') + u"1");
  EXPECT_EQ(printed(u"%40000d", 1), std::u16string(32768, u' '));
  // A width too large for an int must still act as a very large one: the 1 is followed by blanks
  // up to the limit, and the bar is cut off.
  EXPECT_EQ(printed(u"%-99999999999d|", 1), u"1" + std::u16string(32767, u' '));
  EXPECT_EQ(printed(u"%.50000f", 1.0), u"1." + std::u16string(32766, u'0'));
  EXPECT_EQ(printed(u"%.99999d", 5), std::u16string(32768, u'0'));
  EXPECT_EQ(printed(u"%.40000S", std::string(40000, 'n').c_str()), std::u16string(32768, u'n'));
}

// The C library's text of a format whose exponent (if any) the library
// writes with three digits: where the C text was padded to its width, the
// wider exponent takes one padding character.
std::string cFormatted(const std::string& flags, int width, const std::string& rest, const auto& value) {
  char padded[512], plain[512];
  std::snprintf(padded, sizeof padded, ("%" + flags + (width > 0 ? std::to_string(width) : "") + rest).c_str(), value);
  std::snprintf(plain, sizeof plain, ("%" + flags + rest).c_str(), value);
  // Other conversions have no decimal exponent. This return also keeps %a text away from the
  // widening, where a hexadecimal e would be mistaken for an exponent.
  if (std::string("eEgG").find(rest.back()) == std::string::npos) return padded;
  std::string widened = withThreeDigitExponent(padded);
  const std::size_t plainLength = std::strlen(plain);
  // Nothing needs to give way if the exponent already had three digits, or if the text filled its
  // width without padding; then the result simply grows by one.
  if (widened.size() == std::strlen(padded) || plainLength >= static_cast<std::size_t>(width)) return widened;
  const std::size_t padding = static_cast<std::size_t>(width) - plainLength;
  if (flags.find('-') != std::string::npos) {
    widened.pop_back();
  } else if (std::string(padded).substr(padding) == plain) {
    widened.erase(0, 1);
  } else {
    // Zeros follow the sign.
    widened.erase(plain[0] == '-' || plain[0] == '+' || plain[0] == ' ' ? 1 : 0, 1);
  }
  return widened;
}

// Numbers with random flags, widths and precisions give what the C library
// gives, with exponents of three digits.
TEST(StringPrintf, NumbersMatchTheCLibraryOnRandomFormats) {
  std::mt19937_64 random(99);
  const std::string conversions = "diuoxXfFeEgGaA";
  const std::string allFlags = "-+ #0";
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 100000; ++i) {
    std::string flags;
    for (const char flag : allFlags) {
      if (random() % 4 == 0) flags += flag;
    }
    // Half of the formats have no width, and a drawn 0 is left out as well, since a 0 in the
    // format would read as a flag.
    const int width = random() % 2 ? static_cast<int>(random() % 30) : 0;
    const std::string precision = random() % 2 ? "." + std::to_string(random() % 25) : "";
    const char conversion = conversions[random() % conversions.size()];
    const bool floating = std::string("fFeEgGaA").find(conversion) != std::string::npos;
    // Integers go with ll so that both sides read the full 64-bit argument.
    const std::string rest = precision + (floating ? "" : "ll") + conversion;
    const std::u16string format = u16("%" + flags + (width > 0 ? std::to_string(width) : "") + rest);
    std::string expected;
    std::u16string text;
    if (floating) {
      double value = mantissa(random) * std::pow(10.0, exponent(random));
      // Every tenth round takes raw bits, which reach magnitudes far outside the scaled range and
      // exponents that have three digits already.
      if (i % 10 == 0) {
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
      }
      // Non-finite values have their own spelling rules, which FloatingValues checks against fixed
      // text.
      if (!std::isfinite(value)) continue;
      expected = cFormatted(flags, width, rest, value);
      text = printed(format.c_str(), value);
    } else {
      // The random shift spreads the values over all lengths from one digit to 19. A negative
      // number needs the top bit, which can remain just with a shift of 0.
      const auto value = static_cast<long long>(random() >> (random() % 64));
      expected = cFormatted(flags, width, rest, value);
      text = printed(format.c_str(), value);
    }
    ASSERT_EQ(text, u16(expected)) << ::testing::PrintToString(String(format.c_str()));
  }
}

// --- Independence of the process locale ---------------------------------------

// Switches the process to a locale with a decimal comma while it lives, when
// the machine has one.
class CommaLocale {
 public:
  CommaLocale() {
    // Copied into a string because later setlocale calls may overwrite the text that the returned
    // pointer refers to.
    previous_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) == nullptr) continue;
      // The name alone is not enough: a locale that loads but uses another decimal sign is passed
      // over. If none fits, the loop ends and the saved locale is put back.
      if (std::localeconv()->decimal_point[0] == ',') {
        name_ = name;
        return;
      }
    }
    std::setlocale(LC_ALL, previous_.c_str());
  }
  ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  // A copy would restore the locale a second time when it is destroyed, possibly while the first
  // object is still in use.
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool isActive() const { return !name_.empty(); }

 private:
  std::string previous_;
  std::string name_;
};

TEST(StringFormatLocale, NumbersAreTheSameWithADecimalComma) {
  // Has to stay a named local for the whole test; a temporary would put the old locale back at
  // once. Its destructor also runs when the test is skipped or an assertion leaves early.
  const CommaLocale locale;
  if (!locale.isActive()) GTEST_SKIP() << "no locale with a decimal comma on this machine (see locale -a)";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  // Proves that the C library really writes a comma now; without that, the checks below would pass
  // without testing anything new.
  ASSERT_STREQ(probe, "2,5");
  checkAdaptiveForms();
  checkIntegerExtraction();
  checkFloatingExtraction();
  EXPECT_EQ(printed(u"%.2f %g %e", 2.5, 0.5, 1e-5), u"2.50 0.5 1.000000e-005");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
