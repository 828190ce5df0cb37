#include "OrxBase/scan/ScanLineBase.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "OrxBase/scan/ScanLinePt.h"

namespace Orxv4m8p0i23502t0 {
namespace {

ScanLineHeader headerWithEveryValueSet() {
  ScanLineHeader h{};
  h.lineTag = 0x11111111;
  h.carried0 = 0x2222222222222222;
  h.carried1 = 0x3333333333333333;
  h.carried2 = 0x44444444;
  h.carried3 = 0x5555555555555555;
  h.carried4 = 0x6666666666666666;
  h.carried5 = 0x7777777777777777;
  h.carried6 = 0x8888888888888888;
  h.carried7 = 0x99999999;
  return h;
}

void expectHeader(const ScanLineHeader& a, const ScanLineHeader& b) {
  EXPECT_EQ(a.lineTag, b.lineTag);
  EXPECT_EQ(a.carried0, b.carried0);
  EXPECT_EQ(a.carried1, b.carried1);
  EXPECT_EQ(a.carried2, b.carried2);
  EXPECT_EQ(a.carried3, b.carried3);
  EXPECT_EQ(a.carried4, b.carried4);
  EXPECT_EQ(a.carried5, b.carried5);
  EXPECT_EQ(a.carried6, b.carried6);
  EXPECT_EQ(a.carried7, b.carried7);
}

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

TEST(ScanLineBase, ANewLineHasOnePointAndAZeroHeader) {
  const RawLine line;
  EXPECT_EQ(line.getNumPoints(), 1u);
  expectHeader(line.getHeader(), ScanLineHeader{});
  const ScanLineBase2<ScanLinePt> reduced;
  EXPECT_EQ(reduced.getNumPoints(), 1u);
  EXPECT_EQ(reduced.getStatus(), 0u);
}

TEST(ScanLineBase, ResizingToTheSameCountKeepsTheBlockAndThePoints) {
  RawLine line;
  line.resize(3);
  for (int i = 0; i < 3; ++i) line[i] = rawPoint(i);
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
  expectHeader(line.getHeader(), headerWithEveryValueSet());
  for (std::uint32_t i = 0; i < 1000; ++i) line[i] = rawPoint(static_cast<int>(i));
  line.resize(2);
  EXPECT_EQ(line.getNumPoints(), 2u);
  expectHeader(line.getHeader(), headerWithEveryValueSet());
}

TEST(ScanLineBase, AccessOutsideTheLineGivesOneDummyPerPointType) {
  RawLine a;
  RawLine b;
  a.resize(2);
  b.resize(5);
  RawScanLinePt& outside = a[2];
  EXPECT_EQ(&outside, &b[5]);
  EXPECT_EQ(&outside, &a[0xFFFFFFFF]);
  EXPECT_NE(&outside, &a[1]);
  const RawLine& view = a;
  EXPECT_EQ(&view[7], &outside);

  ScanLineBase<ScanLinePt> reduced;
  EXPECT_NE(static_cast<void*>(&reduced[1]), static_cast<void*>(&outside));
  EXPECT_EQ(&reduced[1], &ScanLineBase<ScanLinePt>()[3]);
}

TEST(ScanLineBase, ALineOfNoPointsStillHasABlockButEveryAccessIsOutside) {
  RawLine line;
  line.getHeader() = headerWithEveryValueSet();
  line.resize(0);
  EXPECT_EQ(line.getNumPoints(), 0u);
  expectHeader(line.getHeader(), headerWithEveryValueSet());
  EXPECT_EQ(&line[0], &RawLine()[1]);
}

TEST(ScanLineBase, CopiesCopyTheHeaderAndEveryPoint) {
  ScanLineBase2<RawScanLinePt> line;
  line.resize(4);
  line.getHeader() = headerWithEveryValueSet();
  for (int i = 0; i < 4; ++i) line[i] = rawPoint(i);
  line.setStatus(3);

  ScanLineBase2<RawScanLinePt> copy(line);
  ScanLineBase2<RawScanLinePt> assigned;
  assigned = line;
  for (const auto* other : {&copy, &assigned}) {
    EXPECT_EQ(other->getNumPoints(), 4u);
    EXPECT_NE(other->getPoints(), line.getPoints());
    expectHeader(other->getHeader(), line.getHeader());
    for (int i = 0; i < 4; ++i) expectSamePoint((*other)[i], rawPoint(i));
    EXPECT_EQ(other->getStatus(), 3u);
  }
  const auto& alias = assigned;
  assigned = alias;  // self-assignment changes nothing
  EXPECT_EQ(assigned.getNumPoints(), 4u);
  expectSamePoint(assigned[3], rawPoint(3));
}

}  // namespace
}  // namespace Orxv4m8p0i23502t0
