#include "OrxBase/geometry/ScanAreaEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string_view>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Mapper = SmartPtr<const EncoderAngleMapperInterface>;

struct FirstRows {
  std::uint32_t first, second;
  bool operator==(const FirstRows&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FirstRows& rows) {
  return out << "(" << rows.first << ", " << rows.second << ")";
}

FirstRows firstRowsOf(Mapper mapper, std::uint32_t subsampling, double triggerOffset, bool addHalfSpacing) {
  std::uint32_t indices[2] = {12345, 67890};  // not read
  ScanAreaEvaluation::computeIndecesOfFirstRows(std::move(mapper), subsampling, triggerOffset, indices, addHalfSpacing);
  return {indices[0], indices[1]};
}

// Even mappers. Without half spacing the first five are the classic cases:
// the top π falls on the boundary of pulses 7 and 8 (N = 16), and the second
// half moves on (0.1) or the first half down (-0.1, and subsampling 2 with
// 0.3). With half spacing the offset moves by half a point, π/L, which both
// the choice of the pulse and the converter that compares the rows take (the
// expected pairs were worked out step by step, each differs from what the
// offset without the half spacing would give). An angle of pulse 0 above the
// target wraps e below 0 (offset -π). Ties move nothing.
TEST(ScanAreaEvaluation, FirstRowsOfEvenMappers) {
  const struct {
    std::uint32_t n, subsampling;
    double triggerOffset;
    bool addHalfSpacing;
    FirstRows expected;
  } cases[] = {
      {16, 1, 0.0, false, {7, 8}},
      {16, 1, 0.1, false, {7, 9}},
      {16, 1, -0.1, false, {6, 8}},
      {16, 2, 0.3, false, {6, 10}},
      {40000, 1, 0.0, false, {19999, 20000}},
      {40000, 4, 0.0123, false, {20076, 20080}},
      {16, 1, 0.0, true, {7, 9}},
      {16, 1, 0.1, true, {8, 9}},
      {16, 1, -0.2, true, {7, 8}},
      {16, 2, 0.1, true, {8, 10}},
      {16, 4, 0.3, true, {8, 12}},
      {40000, 4, 0.0123, true, {20076, 20084}},
      {40000, 1, -0.2, true, {18726, 18728}},
      {16, 1, -pi, false, {4294967294, 0}},
      {16, 2, -pi, false, {4294967292, 0}},
      {8, 16, 0.0, false, {0, 16}},  // no point per line: all three differences tie, nothing moves
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstRowsOf(makeNode<EncoderAngleMapperHomogen>(c.n), c.subsampling, c.triggerOffset, c.addHalfSpacing),
              c.expected)
        << "N " << c.n << " subsampling " << c.subsampling << " offset " << c.triggerOffset << " half spacing "
        << c.addHalfSpacing;
  }
}

// The differences that decide the classic cases, as a converter on the
// candidate pairs sees them.
TEST(ScanAreaEvaluation, TheDifferencesOfTheCandidates) {
  const struct {
    std::uint32_t subsampling;
    double triggerOffset;
    std::uint32_t e;
    double dA, dB, dC;
  } cases[] = {
      {1, 0.1, 7, 0.2, 0.5927, 0.1927},
      {1, -0.1, 7, 0.2, 0.1927, 0.5927},
      {2, 0.3, 8, 0.5781, 0.2073, 1.3635},
  };
  const Mapper mapper(makeNode<EncoderAngleMapperHomogen>(16));
  for (const auto& c : cases) {
    const SmartPtr<ScanDataRowToThetaConverter> converter(makeNode<ScanDataRowToThetaConverter>(mapper));
    const std::uint32_t candidates[2] = {c.e, c.e + c.subsampling};
    converter->init(candidates, c.subsampling, c.triggerOffset, 1);
    const auto theta = [&](std::uint32_t row, ScanHalf half) { return converter->thetaFromRow(row, half); };
    EXPECT_NEAR(std::fabs(theta(0, FirstHalf) - theta(0, SecondHalf)), c.dA, 1e-4) << c.triggerOffset;
    EXPECT_NEAR(std::fabs(theta(1, FirstHalf) - theta(0, SecondHalf)), c.dB, 1e-4) << c.triggerOffset;
    EXPECT_NEAR(std::fabs(theta(0, FirstHalf) - theta(1, SecondHalf)), c.dC, 1e-4) << c.triggerOffset;
  }
}

TEST(ScanAreaEvaluation, SubsamplingZeroIsTakenAsOne) {
  for (double offset : {0.0, 0.1, -0.1, 0.3}) {
    for (bool halfSpacing : {false, true}) {
      const Mapper mapper(makeNode<EncoderAngleMapperHomogen>(16));
      EXPECT_EQ(firstRowsOf(mapper, 0, offset, halfSpacing), firstRowsOf(mapper, 1, offset, halfSpacing)) << offset;
    }
  }
}

// The mirror encoder of a real scanner with a calibration whose deviation
// spans about three pulses: for offsets and subsamplings as scanners use
// them, both first rows are points of the scan line, the second half's lies
// one or two points on, and row 0 of both halves lies below the top (theta
// π/2) by less than two points and a pulse.
TEST(ScanAreaEvaluation, FirstRowsOfACalibratedMirrorLieJustBelowTheTop) {
  constexpr std::uint32_t n = 40000;
  const Mapper mapper(makeNode<EncoderAngleMapperCalib>(
      n,
      CompressedEncoderCalibParams{{{2.6e-4, 1.0, 0.3}, {1.5e-4, 2.0, -1.1}, {0.6e-4, 5.0, 2.0}, {0.2e-4, 7.5, 0.7}}}));
  const double pulse = 2 * pi / n;
  for (std::uint32_t subsampling : {1u, 2u, 3u, 4u, 8u}) {
    for (double offset : {-0.2, -0.0123, 0.0, 0.0123, 0.05, 0.2}) {
      for (bool halfSpacing : {false, true}) {
        const FirstRows rows = firstRowsOf(mapper, subsampling, offset, halfSpacing);
        const double usedOffset = halfSpacing ? offset + pi / static_cast<double>(n / subsampling) : offset;
        EXPECT_EQ(rows.first % subsampling, 0u);
        EXPECT_EQ(rows.second % subsampling, 0u);
        const std::uint32_t apart = rows.second - rows.first;
        EXPECT_TRUE(apart == subsampling || apart == 2 * subsampling) << apart;

        const SmartPtr<ScanDataRowToThetaConverter> converter(makeNode<ScanDataRowToThetaConverter>(mapper));
        const std::uint32_t indices[2] = {rows.first, rows.second};
        converter->init(indices, subsampling, usedOffset, 1);
        for (ScanHalf half : {FirstHalf, SecondHalf}) {
          const double belowTop = pi / 2 - converter->thetaFromRow(0, half);
          EXPECT_GE(belowTop, -1e-12) << subsampling << " " << offset << " " << halfSpacing << " half " << half;
          EXPECT_LT(belowTop, (2 * subsampling + 1) * pulse)
              << subsampling << " " << offset << " " << halfSpacing << " half " << half;
        }
      }
    }
  }
}

// Offsets that are not finite, and more pulses of subsampling than the
// revolution has (no point per line, so an infinite half spacing): the
// evaluation ends, and with NaN or infinite differences nothing moves.
TEST(ScanAreaEvaluation, AnglesThatAreNotFiniteEnd) {
  const Mapper even(makeNode<EncoderAngleMapperHomogen>(16));
  const Mapper calibrated(makeNode<EncoderAngleMapperCalib>(16, CompressedEncoderCalibParams{{{0.3, 1.0, 0.2}}}));
  for (const Mapper& mapper : {even, calibrated}) {
    for (double offset : {nan, inf, -inf}) {
      for (bool halfSpacing : {false, true}) {
        const FirstRows rows = firstRowsOf(mapper, 2, offset, halfSpacing);
        EXPECT_EQ(rows.second - rows.first, 2u) << offset;
      }
    }
    const FirstRows rows = firstRowsOf(mapper, 32, 0.0, true);
    EXPECT_EQ(rows.second - rows.first, 32u);
    const FirstRows withoutSpacing = firstRowsOf(mapper, 32, 0.0, false);
    EXPECT_EQ(withoutSpacing.first % 32, 0u);
  }
}

TEST(ScanAreaEvaluation, IsDescribed) {
  const OrxClass* descriptor = ScanAreaEvaluation::Class();
  EXPECT_EQ(std::u16string_view(descriptor->getClassName()), u"ScanAreaEvaluation");
  EXPECT_EQ(descriptor->getBaseClass(), BaseNode::Class());
  const SmartPtr<BaseNode> node(makeNode<ScanAreaEvaluation>());
  EXPECT_EQ(node->getClassType(), descriptor);
  EXPECT_TRUE(SmartPtr<const ScanAreaEvaluation>(node));
}

TEST(ScanAreaEvaluation, ANullMapperGivesTheInvalidIndexForBothHalves) {
  ContractViolationsReportOnly reportOnly;
  ScopedDebugOutputCapture capture;
  std::uint32_t first[2] = {1, 2};
  ScanAreaEvaluation::computeIndecesOfFirstRows(nullptr, 4, 0.0, first, false);
  EXPECT_EQ(first[FirstHalf], 0xFFFFFFFFu);
  EXPECT_EQ(first[SecondHalf], 0xFFFFFFFFu);
  EXPECT_EQ(capture.messages().size(), 1u);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
