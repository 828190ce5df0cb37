/*
 * Runs the same format and values through formatString and straight through printf_apply, and
 * expects equal text. Since the expected side comes from the primitive, the comparisons show that
 * the compile-time front end passes arguments on unchanged, not that the formatting itself is
 * right. Two cases stand apart with fixed expectations: the NIL String and the length limit.
 */
#include "OrxBase/text/StringPrintf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "OrxBase/text/OrxString_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

// printf_apply itself, with the values as C's variable arguments take them.
template <class... Values>
std::u16string unchecked(const char16_t* format, Values... values) {
  // Nothing checks or converts the values here, so callers must pass what the conversion reads:
  // name.str() for a String, narrow.c_str() for a std::string.
  String s;
  detail::StringFormatAccess::printfApply(s, format, values...);
  return std::u16string(s.view());
}

std::u16string text(const String& s) { return std::u16string(s.view()); }

// The checked front end writes what printf_apply writes, conversion by
// conversion, over each kind of argument it accepts.
TEST(FormatString, WritesExactlyWhatPrintfApplyWrites) {
  const String name(u"Ma\u00dfe");
  const std::string narrow = "na\xc3\xafve";
  const short small = -7;
  const unsigned char byte = 200;
  const std::int64_t big = std::numeric_limits<std::int64_t>::min();
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  const std::size_t count = 12345;
  const float f = 0.1f;
  const void* pointer = &count;

  EXPECT_EQ(text(formatString(u"plain")), unchecked(u"plain"));
  EXPECT_EQ(text(formatString(u"100%% sure")), unchecked(u"100%% sure"));
  EXPECT_EQ(text(formatString(u"%d|%5i|%-5d|%+d", -42, 7, 3, 9)), unchecked(u"%d|%5i|%-5d|%+d", -42, 7, 3, 9));
  EXPECT_EQ(text(formatString(u"%u %x %X %o %#x", 42u, 255u, 255u, 8u, 16u)),
            unchecked(u"%u %x %X %o %#x", 42u, 255u, 255u, 8u, 16u));
  // An unsigned char counts as SmallInteger, which fits signed and unsigned 32-bit conversions
  // alike; it arrives as an int, so %d prints 200.
  EXPECT_EQ(text(formatString(u"%hd %hhu %d", small, byte, byte)), unchecked(u"%hd %hhu %d", small, byte, byte));
  // The extreme values would show a cut to 32 bits: the low half of big is 0.
  EXPECT_EQ(text(formatString(u"%lld %I64d %llu %I64x", big, big, huge, huge)),
            unchecked(u"%lld %I64d %llu %I64x", big, big, huge, huge));
  EXPECT_EQ(text(formatString(u"%zu %Iu %ld", count, count, 5L)), unchecked(u"%zu %Iu %ld", count, count, 5L));
  EXPECT_EQ(text(formatString(u"%.3lf %g %e %f %a", 1.0 / 3, 1e-5, 12345.678, f, 1.5)),
            unchecked(u"%.3lf %g %e %f %a", 1.0 / 3, 1e-5, 12345.678, static_cast<double>(f), 1.5));
  // Stars take their ints before the value: width 6 for 42, then width 9 and precision 2 for
  // 3.14159.
  EXPECT_EQ(text(formatString(u"%*d|%-*.*f", 6, 42, 9, 2, 3.14159)), unchecked(u"%*d|%-*.*f", 6, 42, 9, 2, 3.14159));
  EXPECT_EQ(text(formatString(u"%s %ls %ws %.2s", name, name, u"wide", name)),
            unchecked(u"%s %ls %ws %.2s", name.str(), name.str(), u"wide", name.str()));
  EXPECT_EQ(text(formatString(u"%S %hs %S", narrow, "lit", "c")), unchecked(u"%S %hs %S", narrow.c_str(), "lit", "c"));
  EXPECT_EQ(text(formatString(u"%c%C%hc%lc", u'\u00e9', 'x', 'y', u'z')),
            unchecked(u"%c%C%hc%lc", u'\u00e9', 'x', 'y', u'z'));
  EXPECT_EQ(text(formatString(u"%p", pointer)), unchecked(u"%p", pointer));
  EXPECT_EQ(text(formatString(u"%s|", String())), u"|") << "a NIL String prints as no text";
}

TEST(FormatString, CutsAtTheLimitLikePrintfApply) {
  const std::u16string longText(40000, u'x');
  const String s = formatString(u"%s!", longText);
  // The whole text would be 40001 characters, so the cut also drops the "!".
  EXPECT_EQ(s.length(), 32768);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
