/*
 * Holds the fixed-size vectors SVec3d and SVec5d to their memory layout, clearing, copying and
 * comparison, and to their two text forms, the library's String and the standard streams. The
 * typed tests run over eight instantiations, while the others work from literal texts and values.
 * vectorOf builds a vector, textOfVector writes one through a String, and expectReads drives the
 * String reader over a table of cases. The two readers follow different rules: the String reader
 * throws nothing and gives 0 where it finds no value, whereas the stream reader reports failure in
 * the stream's state.
 */
#include "OrxBase/scan/StaticVector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Carries no state; it only gives the typed tests a suite to be instantiated for each vector type.
template <class V>
class StaticVectorTest : public ::testing::Test {};

using Instantiations = ::testing::Types<SVec3d<unsigned short>, SVec3d<int>, SVec3d<unsigned int>, SVec3d<double>,
                                        SVec5d<unsigned short>, SVec5d<int>, SVec5d<unsigned int>, SVec5d<double>>;
TYPED_TEST_SUITE(StaticVectorTest, Instantiations);

// Derived from the object's size instead of size(), so an additional member as large as an element
// would change the result: 40 / 8 = 5 for SVec5d<double>.
template <class V>
constexpr int elementsOf() {
  return sizeof(V) / sizeof(typename V::value_type);
}

TYPED_TEST(StaticVectorTest, SizeIsTheElementCountWhateverTheType) {
  TypeParam v;
  EXPECT_EQ(v.size(), elementsOf<TypeParam>());
  EXPECT_TRUE(v.size() == 3 || v.size() == 5);
}

TYPED_TEST(StaticVectorTest, ElementsAreStoredInIndexOrderAndCopiedElementWise) {
  using T = typename TypeParam::value_type;
  TypeParam v;
  // The values 7, 17, 27 and so on are distinct and non-zero, so a swapped or skipped element
  // shows.
  for (int i = 0; i < v.size(); ++i) v[i] = static_cast<T>(10 * i + 7);
  // Index order in memory, nothing in front.
  T raw[5];
  // raw has room for the longer vector; with three elements only its first three places are filled
  // and compared.
  std::memcpy(raw, &v, sizeof v);
  for (int i = 0; i < v.size(); ++i) EXPECT_EQ(raw[i], static_cast<T>(10 * i + 7)) << i;

  TypeParam copy;
  copy = v;
  // Changing the source after the copy shows that the copy has elements of its own. Putting back
  // 7, which is 10 * 0 + 7, must make the two equal again.
  v[0] = T{1};
  const TypeParam& view = copy;
  for (int i = 0; i < copy.size(); ++i) EXPECT_EQ(view[i], static_cast<T>(10 * i + 7)) << i;
  EXPECT_FALSE(copy == v);
  v[0] = T{7};
  EXPECT_TRUE(copy == v);
}

TYPED_TEST(StaticVectorTest, ClearZeroesEveryElement) {
  using T = typename TypeParam::value_type;
  TypeParam v;
  // Without this pattern the elements would be indeterminate and might be zero by chance, hiding a
  // clear() that skips one.
  std::memset(static_cast<void*>(&v), 0xA5, sizeof v);
  v.clear();
  for (int i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], T{}) << i;
  // The bytes are compared as well because -0.0 == 0.0: the element check alone would accept a
  // double whose sign bit is set.
  unsigned char zero[sizeof v] = {};
  EXPECT_EQ(std::memcmp(&v, zero, sizeof v), 0) << "all bits zero, 0.0 for double";
}

TEST(StaticVector, ValueInitialisationIsZeroTheDefaultLeavesTheElements) {
  // The braces matter: without them the elements stay indeterminate, so a vector must be filled or
  // cleared before it is read.
  SVec5d<int> zero{};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(zero[i], 0);
  static_assert(std::is_trivially_default_constructible_v<SVec5d<unsigned short>>,
                "point arrays are made without touching their elements");
}

// Clearing first makes a list shorter than the vector end in zeros. The list must not be longer
// than the vector, as the index is not checked here.
template <class V>
V vectorOf(std::initializer_list<typename V::value_type> values) {
  V v;
  v.clear();
  unsigned i = 0;
  for (const auto value : values) v[i++] = value;
  return v;
}

template <class V>
std::u16string textOfVector(const V& v) {
  String s;
  s << v;
  return textOf(s);
}

// Every instantiation through both text forms: integral element values come
// back exactly, and the String text is the stream text with default flags.
TYPED_TEST(StaticVectorTest, TextFormsReadBackWhatTheyWrote) {
  using T = typename TypeParam::value_type;
  // The String reader converts through a signed 32-bit int, so unsigned ints
  // come back only up to 2147483647 (larger ones read as that limit).
  constexpr T top = std::is_same_v<T, unsigned> ? static_cast<T>(2147483647) : std::numeric_limits<T>::max();
  TypeParam v;
  // Values just below the top need all their digits: 65535, 65532, 65529 for unsigned short. The
  // signed types also get a negative element.
  for (int i = 0; i < v.size(); ++i) v[i] = static_cast<T>(top - static_cast<T>(3 * i));
  if constexpr (std::is_signed_v<T>) v[1] = static_cast<T>(-12);

  String s;
  s << v;
  TypeParam fromString;
  std::memset(static_cast<void*>(&fromString), 0xA5, sizeof fromString);
  s >> fromString;
  // A double is written with limited digits (1.0 / 3 becomes 0.33333333), so equality is asked of
  // integers only; doubles are compared by their text below.
  EXPECT_TRUE(fromString == v || std::is_floating_point_v<T>) << "integers read back exactly";
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(textOfVector(fromString), textOfVector(v));

  std::ostringstream out;
  out << v;
  // Doubles are left out because the two forms differ: 1e20 is written out in full in a String but
  // as 1e+20 in a stream.
  if constexpr (!std::is_floating_point_v<T>) {
    EXPECT_EQ(utf8FromUtf16(textOfVector(v)), out.str());
  }
  std::istringstream in(out.str());
  TypeParam fromStream;
  fromStream.clear();
  in >> fromStream;
  // Reaching the end of the text sets only eofbit. The largest double passes too, since six digits
  // round it down to 1.79769e+308, which is still in range.
  EXPECT_FALSE(in.fail());
  if constexpr (!std::is_floating_point_v<T>) {
    EXPECT_TRUE(fromStream == v);
  }
}

// The written text is produced while the table is built, which lets vectors of different types
// share one table.
struct WriteCase {
  std::u16string expected;
  std::u16string written;
};

TEST(StaticVectorText, AppendsTheElementsWithOneSpaceBetweenThem) {
  const std::vector<WriteCase> cases = {
      {u"1 -2 3", textOfVector(vectorOf<SVec3d<int>>({1, -2, 3}))},
      {u"-2147483648 0 2147483647 -1 10",
       textOfVector(
           vectorOf<SVec5d<int>>({std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), -1, 10}))},
      {u"65535 0 7 8 9", textOfVector(vectorOf<SVec5d<unsigned short>>({65535, 0, 7, 8, 9}))},
      {u"0 1 65535", textOfVector(vectorOf<SVec3d<unsigned short>>({0, 1, 65535}))},
      {u"4294967295 0 1", textOfVector(vectorOf<SVec3d<unsigned>>({4294967295u, 0, 1}))},
      {u"1 0.5 0.33333333", textOfVector(vectorOf<SVec3d<double>>({1.0, 0.5, 1.0 / 3}))},
      // The adaptive form of each double: exponents of three digits, large
      // values written out, -0.0 keeps its sign.
      {u"-42.75 1e-005 0 66.666666667 100000000000000000000",
       textOfVector(vectorOf<SVec5d<double>>({-42.75, 1e-5, 0.0, 200.0 / 3, 1e20}))},
      {u"123456789.122999996 -0 2.5", textOfVector(vectorOf<SVec3d<double>>({123456789.123, -0.0, 2.5}))},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(StaticVectorText, AppendingAddsNoSeparatorInFront) {
  String s(u"x");
  s << vectorOf<SVec3d<int>>({1, 2, 3});
  EXPECT_EQ(textOf(s), u"x1 2 3");
  // The old 3 and the new 4 now form 34, which would read back as one number.
  s << vectorOf<SVec3d<int>>({4, 5, 6});
  EXPECT_EQ(textOf(s), u"x1 2 34 5 6") << "the caller separates one vector from the next";
}

// One extraction from a String: the elements read and the text left.
template <class V>
struct ReadCase {
  std::u16string text;
  std::vector<typename V::value_type> elements;
  // The text that must still be in the String afterwards, with any separator that was not taken
  // off.
  std::u16string rest;
};

template <class V>
void expectReads(const std::vector<ReadCase<V>>& cases) {
  for (const ReadCase<V>& c : cases) {
    SCOPED_TRACE(utf8FromUtf16(c.text));
    String s(c.text.c_str(), static_cast<int>(c.text.size()));
    V v;
    // An expected 0 must come from the reader and not from memory that happened to be zero.
    std::memset(static_cast<void*>(&v), 0xA5, sizeof v);
    EXPECT_NO_THROW(s >> v);
    // Each case must list a value for every element, zeros included, because elements is indexed
    // without a check.
    for (int i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], c.elements[i]) << "element " << i;
    // A String that has been read to its end is empty, not NIL.
    EXPECT_FALSE(s.isNil());
    EXPECT_EQ(textOf(s), c.rest);
  }
}

TEST(StaticVectorText, ReadsIntegersWithStringsIntegerRule) {
  expectReads<SVec3d<int>>({
      {u"1 -2 3", {1, -2, 3}, u""},
      {u"4 5", {4, 5, 0}, u""},
      {u"", {0, 0, 0}, u""},
      {u"  7,8;9 tail", {7, 8, 9}, u" tail"},
      {u"1 2 3 4", {1, 2, 3}, u" 4"},
      // Beyond the 32-bit range: the nearest limit.
      {u"99999999999 -99999999999 0", {2147483647, -2147483648, 0}, u""},
      // A letter reads 0 and takes nothing off, so the rest read 0 too.
      {u"abc 12", {0, 0, 0}, u"abc 12"},
      // "." reads 0 and is not taken off either.
      {u"1.5", {1, 0, 0}, u".5"},
      // Text that ends inside a value.
      {u"12 -", {12, 0, 0}, u""},
      {u"+", {0, 0, 0}, u"+"},
  });
}

// 70000 - 65536 leaves 4464, and -65535 + 65536 leaves 1. 4294967295 is first limited to
// 2147483647, whose low 16 bits are 65535.
TEST(StaticVectorText, ReadsUnsignedShortsAsIntsKeepingTheLow16Bits) {
  expectReads<SVec5d<unsigned short>>({
      {u"65535 0 7 8 9", {65535, 0, 7, 8, 9}, u""},
      {u"70000 65536 -1 -65535 4294967295", {4464, 0, 65535, 1, 65535}, u""},
      {u"3", {3, 0, 0, 0, 0}, u""},
  });
}

// -5 becomes 4294967296 - 5 = 4294967291. As it is not taken off, the third element reads it too
// and the 8 is never reached.
TEST(StaticVectorText, ReadsUnsignedIntsByBitPatternAndStopsAtAMinus) {
  // An unsigned value ends at a "-", so "-5" is read again and again.
  expectReads<SVec3d<unsigned>>({
      {u"4294967295 0 1", {2147483647u, 0, 1}, u""},
      {u"2147483647 2147483648", {2147483647u, 2147483647u, 0}, u""},
      {u"7 -5 8", {7, 4294967291u, 4294967291u}, u"-5 8"},
  });
}

// In "1e" the exponent has no digits, so the value is 1 and the "e" stays in the text.
TEST(StaticVectorText, ReadsDoublesWithStringsFloatingRule) {
  expectReads<SVec3d<double>>({
      {u"1 0.5 0.33333333", {1.0, 0.5, 0.33333333}, u""},
      {u", 2.5e3 x", {2500.0, 0.0, 0.0}, u"x"},
      {u"1e-005 -42.75", {1e-5, -42.75, 0.0}, u""},
      {u"1e", {1.0, 0.0, 0.0}, u"e"},
      {u"-", {0.0, 0.0, 0.0}, u"-"},
  });
}

// Text -> vector -> text gives the text back where it is in the written form.
TEST(StaticVectorText, WrittenTextsReadBackToTheSameText) {
  // Comparing texts instead of values catches a lost sign, since -0 and 0 are equal as doubles.
  for (const std::u16string text : {u"1 0.5 0.33333333 -42.75 1e-005", u"0 -0 66.666666667 123456789.122999996 inf"}) {
    String s(text.c_str());
    SVec5d<double> v;
    s >> v;
    EXPECT_EQ(textOfVector(v), text);
  }
  for (const std::u16string text : {u"65535 0 7 8 9", u"1 2 3 4 5"}) {
    String s(text.c_str());
    SVec5d<unsigned short> v;
    s >> v;
    EXPECT_EQ(textOfVector(v), text);
  }
}

TEST(StaticVectorStream, WritesWithTheStreamsOwnInserter) {
  std::ostringstream out;
  out << vectorOf<SVec3d<int>>({1, -2, 3});
  EXPECT_EQ(out.str(), "1 -2 3");
  out.str("");
  out << std::hex << vectorOf<SVec3d<unsigned>>({255, 16, 1});
  EXPECT_EQ(out.str(), "ff 10 1") << "the stream's flags apply";
  out.str("");
  // str("") empties the text but keeps the flags, so hex has to be undone here; otherwise the
  // 65535 below would come out as ffff.
  out << std::dec << std::setprecision(3) << vectorOf<SVec3d<double>>({1.23456, 0.5, 1e20});
  EXPECT_EQ(out.str(), "1.23 0.5 1e+20") << "and its precision";
  out.str("");
  out << vectorOf<SVec5d<unsigned short>>({65535, 0, 7, 8, 9});
  EXPECT_EQ(out.str(), "65535 0 7 8 9");
}

TEST(StaticVectorStream, AFailureStaysInTheStreamAndResetsNothing) {
  std::istringstream in("1 x 3");
  // The 7s mark elements that were never written. The element at which reading fails is not
  // compared in any of the three parts.
  SVec3d<int> v = vectorOf<SVec3d<int>>({7, 7, 7});
  in >> v;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 7) << "an element not reached keeps its value";

  // The String reader would turn the same 70000 into 4464 without complaint.
  std::istringstream tooLarge("1 70000 3");
  SVec3d<unsigned short> u = vectorOf<SVec3d<unsigned short>>({7, 7, 7});
  tooLarge >> u;
  EXPECT_TRUE(tooLarge.fail()) << "the stream reads unsigned short itself and rejects 70000";
  EXPECT_EQ(u[0], 1);
  EXPECT_EQ(u[2], 7);

  // Input that ends early is a failure here, while the String reader gives 0 for the missing third
  // element.
  std::istringstream shortInput("4 5");
  SVec3d<double> d = vectorOf<SVec3d<double>>({7, 7, 7});
  shortInput >> d;
  EXPECT_TRUE(shortInput.fail());
  EXPECT_EQ(d[0], 4.0);
  EXPECT_EQ(d[1], 5.0);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
