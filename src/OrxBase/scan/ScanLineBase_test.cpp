/*
 * Checks the memory layout rules of scan lines and the text forms of their points. Two builders
 * make points with known fields and one helper compares them field by field, so the tests share
 * their notion of equality. The text tests write a point, read it back and look at what is left in
 * the source, first with String and then with standard streams, which treat bad input differently.
 * The line tests resize, index and copy lines, and compare block addresses where it matters
 * whether memory was kept, replaced or shared.
 */
#include "OrxBase/scan/ScanLineBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "OrxBase/scan/ScanLinePt.h"
#include "OrxBase/scan/ScanLineTesting_test.h"
#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using testing::expectSameHeader;
using testing::headerWithEveryValueSet;

// The fields of one point all differ, so swapped or shifted fields show up: i = 3 gives distance
// -15, value 10, phases 300 to 304 and extra 12.
RawScanLinePt rawPoint(int i) {
  RawScanLinePt p{};
  p.distance = -5 * i;
  p.value = static_cast<unsigned short>(7 + i);
  for (unsigned k = 0; k < 5; ++k) p.phases[k] = static_cast<unsigned short>(100 * i + k);
  p.extra = static_cast<unsigned short>(9 + i);
  return p;
}

void expectSamePoint(const RawScanLinePt& a, const RawScanLinePt& b) {
  EXPECT_EQ(a.distance, b.distance);
  EXPECT_EQ(a.value, b.value);
  EXPECT_TRUE(a.phases == b.phases);
  EXPECT_EQ(a.extra, b.extra);
}

using RawLine = ScanLineBase<RawScanLinePt>;

TEST(ScanLinePt, NilIsAllZero) {
  expectSamePoint(RawScanLinePt::NIL, RawScanLinePt{});
  EXPECT_EQ(RawScanLinePt::NIL.distance, 0);
}

// phases may hold at most five values, since k is not checked against the array; fewer leave the
// remaining phases 0.
RawScanLinePt rawPointOf(int distance, unsigned short value, std::initializer_list<unsigned short> phases,
                         unsigned short extra) {
  RawScanLinePt p{};
  p.distance = distance;
  p.value = value;
  unsigned k = 0;
  for (const unsigned short phase : phases) p.phases[k++] = phase;
  p.extra = extra;
  return p;
}

struct RawPointText {
  RawScanLinePt point;
  std::string text;
};

// The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int before the
// minus is applied. The rows cover both ends of the signed distance and of the 16-bit fields.
const std::vector<RawPointText> rawPointTexts = {
    {rawPointOf(-5, 7, {1, 2, 3, 4, 5}, 9), "-5 7 1 2 3 4 5 9"},
    {RawScanLinePt::NIL, "0 0 0 0 0 0 0 0"},
    {rawPointOf(-2147483647 - 1, 65535, {65535, 0, 65534, 1, 32768}, 65535),
     "-2147483648 65535 65535 0 65534 1 32768 65535"},
    {rawPointOf(2147483647, 0, {0, 0, 0, 0, 0}, 1), "2147483647 0 0 0 0 0 0 1"},
};

std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

TEST(ScanLinePtText, RawPointsWriteEightNumbersAndReadThemBack) {
  for (const RawPointText& c : rawPointTexts) {
    SCOPED_TRACE(c.text);
    String s;
    s << c.point;
    EXPECT_EQ(textOf(s), u16(c.text));
    // The target starts with ones, so a field that the read skips stands out wherever the expected
    // value is not 1.
    RawScanLinePt back = rawPointOf(1, 1, {1, 1, 1, 1, 1}, 1);
    EXPECT_NO_THROW(s >> back);
    expectSamePoint(back, c.point);
    EXPECT_EQ(s.length(), 0);

    // The byte-stream form is the same text, and reads back the same point.
    std::ostringstream out;
    out << c.point;
    EXPECT_EQ(out.str(), c.text);
    std::istringstream in(out.str());
    RawScanLinePt fromStream = rawPointOf(1, 1, {1, 1, 1, 1, 1}, 1);
    in >> fromStream;
    // Reading the last number runs into the end of the text, which sets only eofbit; fail() stays
    // false.
    EXPECT_FALSE(in.fail());
    expectSamePoint(fromStream, c.point);
  }
}

TEST(ScanLinePtText, ReducedPointsWriteDistanceAndValue) {
  const std::vector<std::pair<ScanLinePt, std::string>> cases = {
      {{-5, 7}, "-5 7"}, {{0, 0}, "0 0"}, {{-2147483647 - 1, 65535}, "-2147483648 65535"}};
  for (const auto& [point, text] : cases) {
    SCOPED_TRACE(text);
    String s(u"p=");
    s << point;
    EXPECT_EQ(textOf(s), u"p=" + u16(text)) << "nothing before the first number";
    ScanLinePt back{1, 1};
    String t(u16(text).c_str());
    t >> back;
    EXPECT_EQ(back.distance, point.distance);
    EXPECT_EQ(back.value, point.value);
    EXPECT_EQ(t.length(), 0);

    std::ostringstream out;
    out << point;
    EXPECT_EQ(out.str(), text);
    std::istringstream in(text);
    ScanLinePt fromStream{1, 1};
    in >> fromStream;
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(fromStream.distance, point.distance);
    EXPECT_EQ(fromStream.value, point.value);
  }
}

// rest is what the String must still hold after the read, which removes the text it consumes.
struct RawPointRead {
  std::u16string text;
  RawScanLinePt point;
  std::u16string rest;
};

// From a String every number is an int; 16-bit fields keep the low bits and
// missing numbers read 0. Nothing throws.
TEST(ScanLinePtText, ReadingFromAStringNeverFails) {
  // Wrapping keeps the value modulo 65536: 70000 gives 4464, -1 gives 65535 and -65535 gives 1,
  // while the 32-bit distance keeps 70000. A distance too large for an int stops at 2147483647.
  // Commas, semicolons, tabs and newlines separate numbers like spaces. The eighth number ends the
  // read, so the blank before 9 stays; at x the blank before it is gone, and the remaining fields
  // become 0.
  const std::vector<RawPointRead> cases = {
      {u"", RawScanLinePt::NIL, u""},
      {u"3", rawPointOf(3, 0, {0, 0, 0, 0, 0}, 0), u""},
      {u"70000 70000 -1 65536 65537 0 0 -65535", rawPointOf(70000, 4464, {65535, 0, 1, 0, 0}, 1), u""},
      {u"1,2;3\t4\n5 6 7 8 9 rest", rawPointOf(1, 2, {3, 4, 5, 6, 7}, 8), u" 9 rest"},
      {u"-5 7 x 1", rawPointOf(-5, 7, {0, 0, 0, 0, 0}, 0), u"x 1"},
      {u"99999999999 1 2 3 4 5 6 7", rawPointOf(2147483647, 1, {2, 3, 4, 5, 6}, 7), u""},
      {u"-", RawScanLinePt::NIL, u""},
  };
  for (const RawPointRead& c : cases) {
    SCOPED_TRACE(utf8FromUtf16(c.text));
    String s(c.text.c_str());
    RawScanLinePt p = rawPointOf(1, 1, {1, 1, 1, 1, 1}, 1);
    EXPECT_NO_THROW(s >> p);
    expectSamePoint(p, c.point);
    EXPECT_EQ(textOf(s), c.rest);
  }
  String reduced(u"70000 -1 next");
  ScanLinePt q{1, 1};
  reduced >> q;
  EXPECT_EQ(q.distance, 70000);
  EXPECT_EQ(q.value, 65535);
  EXPECT_EQ(textOf(reduced), u" next");
}

TEST(ScanLinePtText, AStreamFailureStaysInTheStream) {
  // The stream reads 16-bit fields as unsigned short itself, so 70000 fails
  // there instead of wrapping.
  std::istringstream tooLarge("-5 70000 1 2 3 4 5 9");
  RawScanLinePt p = rawPointOf(1, 1, {1, 1, 1, 1, 1}, 1);
  tooLarge >> p;
  EXPECT_TRUE(tooLarge.fail());
  EXPECT_EQ(p.distance, -5);
  EXPECT_EQ(p.extra, 1) << "a field not reached keeps its value";

  // The text ends after phase 1, so the next extraction fails and the later ones do nothing.
  std::istringstream cut("-5 7 1 2");
  RawScanLinePt q = rawPointOf(1, 1, {1, 1, 1, 1, 1}, 1);
  cut >> q;
  EXPECT_TRUE(cut.fail());
  EXPECT_EQ(q.phases[1], 2);
  EXPECT_EQ(q.extra, 1);
}

TEST(ScanLineBase, ANewLineHasOnePointAndAZeroHeader) {
  const RawLine line;
  EXPECT_EQ(line.getNumPoints(), 1u);
  expectSameHeader(line.getHeader(), ScanLineHeader{});
  const ScanLineBase2<ScanLinePt> reduced;
  EXPECT_EQ(reduced.getNumPoints(), 1u);
  EXPECT_EQ(reduced.getStatus(), 0u);
}

TEST(ScanLineBase, ResizingToTheSameCountKeepsTheBlockAndThePoints) {
  RawLine line;
  line.resize(3);
  for (int i = 0; i < 3; ++i) line[i] = rawPoint(i);
  // Equal addresses prove that no new block was made; comparing the points alone would not tell a
  // kept block from a copied one.
  const RawScanLinePt* block = line.getPoints();
  line.resize(3);
  EXPECT_EQ(line.getPoints(), block);
  for (int i = 0; i < 3; ++i) expectSamePoint(line[i], rawPoint(i));
}

TEST(ScanLineBase, ResizingToAnotherCountKeepsTheHeaderButNotThePoints) {
  RawLine line;
  line.getHeader() = headerWithEveryValueSet();
  line.resize(1000);
  EXPECT_EQ(line.getNumPoints(), 1000u);
  expectSameHeader(line.getHeader(), headerWithEveryValueSet());
  // The points are filled before shrinking, so a point area overlapping the header would spoil the
  // header compared below. After a resize the points are uninitialised and must not be read.
  for (std::uint32_t i = 0; i < 1000; ++i) line[i] = rawPoint(static_cast<int>(i));
  line.resize(2);
  EXPECT_EQ(line.getNumPoints(), 2u);
  expectSameHeader(line.getHeader(), headerWithEveryValueSet());
}

TEST(ScanLineBase, AccessOutsideTheLineGivesOneDummyPerPointType) {
  RawLine a;
  RawLine b;
  a.resize(2);
  b.resize(5);
  // Index 2 is the first one outside a line of two points.
  RawScanLinePt& outside = a[2];
  EXPECT_EQ(&outside, &b[5]);
  EXPECT_EQ(&outside, &a[0xFFFFFFFF]);
  EXPECT_NE(&outside, &a[1]);
  const RawLine& view = a;
  EXPECT_EQ(&view[7], &outside);

  ScanLineBase<ScanLinePt> reduced;
  EXPECT_NE(static_cast<void*>(&reduced[1]), static_cast<void*>(&outside));
  // The temporary line is gone after this statement, but the dummy is static, so its address does
  // not depend on that line.
  EXPECT_EQ(&reduced[1], &ScanLineBase<ScanLinePt>()[3]);
}

TEST(ScanLineBase, ALineOfNoPointsStillHasABlockButEveryAccessIsOutside) {
  RawLine line;
  line.getHeader() = headerWithEveryValueSet();
  line.resize(0);
  EXPECT_EQ(line.getNumPoints(), 0u);
  expectSameHeader(line.getHeader(), headerWithEveryValueSet());
  // The block has room for one point even at count 0, but the index is checked against the count,
  // so line[0] is the dummy, as index 1 is for a new line of one point.
  EXPECT_EQ(&line[0], &RawLine()[1]);
}

TEST(ScanLineBase, CopiesCopyTheHeaderAndEveryPoint) {
  ScanLineBase2<RawScanLinePt> line;
  line.resize(4);
  line.getHeader() = headerWithEveryValueSet();
  for (int i = 0; i < 4; ++i) line[i] = rawPoint(i);
  // The status lies outside the copied block, so the copy operations of ScanLineBase2 have to
  // carry it separately.
  line.setStatus(3);

  ScanLineBase2<RawScanLinePt> copy(line);
  ScanLineBase2<RawScanLinePt> assigned;
  // assigned has one point here, so this takes the path that replaces the block before copying.
  assigned = line;
  for (const auto* other : {&copy, &assigned}) {
    EXPECT_EQ(other->getNumPoints(), 4u);
    EXPECT_NE(other->getPoints(), line.getPoints());
    expectSameHeader(other->getHeader(), line.getHeader());
    for (int i = 0; i < 4; ++i) expectSamePoint((*other)[i], rawPoint(i));
    EXPECT_EQ(other->getStatus(), 3u);
  }
  const auto& alias = assigned;
  assigned = alias;  // self-assignment changes nothing
  EXPECT_EQ(assigned.getNumPoints(), 4u);
  expectSamePoint(assigned[3], rawPoint(3));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
