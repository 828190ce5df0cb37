/*
 * Tests the reduction of raw scan lines into reduced ones, for growing, shrinking and null
 * destinations. Each test builds its source with rawLineOf; the successful reductions are then
 * compared with that source by expectReduced, and the status is checked separately because only
 * the Ex form copies it.
 */
#include "OrxBase/scan/ScanLineInterf.h"

#include <gtest/gtest.h>

#include <string>

#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"
#include "OrxBase/scan/ScanLineTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

ScanLineBase2<RawScanLinePt> rawLineOf(std::uint32_t n) {
  ScanLineBase2<RawScanLinePt> line;
  line.resize(n);
  line.getHeader() = testing::headerWithEveryValueSet();
  for (std::uint32_t i = 0; i < n; ++i) {
    RawScanLinePt& p = line[i];
    // Points get -1, -1001, -2001 and so on: negative and distinct, so a lost sign or a shifted
    // point shows.
    p.distance = -1000 * static_cast<int>(i) - 1;
    p.value = static_cast<unsigned short>(60000 + i);
    p.phases.clear();
    p.extra = 5;
  }
  line.setStatus(1);
  return line;
}

void expectReduced(const ScanLineBase<ScanLinePt>& reduced, const ScanLineBase<RawScanLinePt>& raw) {
  // Must stop here on a mismatch, since the loop below indexes both lines by the raw count.
  ASSERT_EQ(reduced.getNumPoints(), raw.getNumPoints());
  testing::expectSameHeader(reduced.getHeader(), raw.getHeader());
  for (std::uint32_t i = 0; i < raw.getNumPoints(); ++i) {
    EXPECT_EQ(reduced[i].distance, raw[i].distance) << "the coded distance, not decoded";
    EXPECT_EQ(reduced[i].value, raw[i].value);
  }
}

TEST(ScanLineInterf, FillScanLineResizesAndCopiesHeaderDistancesAndValues) {
  const auto raw = rawLineOf(3);
  ScanLineBase<ScanLinePt> reduced;
  // A new line already holds one point, so reducing three has to grow it.
  ASSERT_EQ(reduced.getNumPoints(), 1u);
  ASSERT_TRUE(ScanLineInterf::fillScanLine(&reduced, raw));
  expectReduced(reduced, raw);
  // Shrinking works the same way.
  const auto shorter = rawLineOf(2);
  ASSERT_TRUE(ScanLineInterf::fillScanLine(&reduced, shorter));
  expectReduced(reduced, shorter);
}

TEST(ScanLineInterf, FillScanLineExAlsoCopiesTheStatus) {
  const auto raw = rawLineOf(4);
  ScanLineBase2<ScanLinePt> reduced;
  ASSERT_TRUE(ScanLineInterf::fillScanLineEx(&reduced, raw));
  expectReduced(reduced, raw);
  EXPECT_EQ(reduced.getStatus(), 1u);
}

TEST(ScanLineInterf, ANullDestinationIsAContractViolationAndFails) {
  ContractViolationsReportOnly reportOnly;
  ScopedDebugOutputCapture capture;
  const auto raw = rawLineOf(2);
  EXPECT_FALSE(ScanLineInterf::fillScanLine(nullptr, raw));
  EXPECT_FALSE(ScanLineInterf::fillScanLineEx(nullptr, raw));
  // One message per call: the Ex form has no check of its own and returns before setStatus when
  // fillScanLine fails.
  ASSERT_EQ(capture.messages().size(), 2u);
  for (const std::u16string& message : capture.messages()) {
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(message.rfind(u"Contract violated: destination != nullptr", 0), 0u);
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
