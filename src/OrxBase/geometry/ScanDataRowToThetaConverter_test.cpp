#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string_view>
#include <utility>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double tolerance = 1e-12;

using Converter = SmartPtr<ScanDataRowToThetaConverter>;

Converter makeConverter(SmartPtr<const EncoderAngleMapperInterface> mapper, std::uint32_t firstRow0,
                        std::uint32_t firstRow1, std::uint32_t subsampling, double triggerOffset,
                        std::uint32_t oversample = 1) {
  Converter converter(makeNode<ScanDataRowToThetaConverter>(std::move(mapper)));
  const std::uint32_t firstRows[2] = {firstRow0, firstRow1};
  converter->init(firstRows, subsampling, triggerOffset, oversample);
  return converter;
}

// Even mapper N = 16, subsampling 1, trigger offset 0, first rows at 7 and 8:
// L = 16 points π/8 apart; row r of the first half is point 7 - r, row r of
// the second half point 8 + r, both at theta π/2 - π/16 - r π/8.
class SixteenPulses : public ::testing::Test {
 protected:
  Converter converter = makeConverter(makeNode<EncoderAngleMapperHomogen>(16), 7, 8, 1, 0.0);
};

TEST_F(SixteenPulses, RowsAreThePointsOfTheirHalf) {
  for (std::uint32_t r = 0; r < 8; ++r) {
    EXPECT_EQ(converter->scanLineIndexFromRow(r, FirstHalf), 7 - r);
    EXPECT_EQ(converter->scanLineIndexFromRow(r, SecondHalf), 8 + r);
  }
  // Beyond the half: the first half wraps past point 0, rows from L / 2 on
  // are taken as row L / 2.
  for (std::uint32_t r : {8u, 9u, 100u, 0xFFFFFFFFu}) {
    EXPECT_EQ(converter->scanLineIndexFromRow(r, FirstHalf), 15u) << r;
    EXPECT_EQ(converter->scanLineIndexFromRow(r, SecondHalf), 0u) << r;
  }
  EXPECT_EQ(converter->sizeOfScanline(), 16u);
}

TEST_F(SixteenPulses, ThetaFallsByOneStepPerRowInBothHalves) {
  for (std::uint32_t r = 0; r < 8; ++r) {
    const double expected = pi / 2 - pi / 16 - r * (pi / 8);
    EXPECT_NEAR(converter->thetaFromRow(r, FirstHalf), expected, tolerance) << r;
    EXPECT_NEAR(converter->thetaFromRow(r, SecondHalf), expected, tolerance) << r;
  }
  EXPECT_NEAR(converter->thetaFromRow(0, FirstHalf), 1.37444678594553, tolerance);
  // Row 8 of the first half is point 15, far outside [-π/2, π/2].
  EXPECT_EQ(converter->thetaFromRow(8, FirstHalf), 4.516039439535327);
  EXPECT_EQ(converter->thetaFromRow(9, FirstHalf), 4.516039439535327);
}

TEST_F(SixteenPulses, PointsBelongToTheHalfOnTheirSideOfTheFirstRows) {
  const struct {
    std::uint32_t scanLineIndex;
    std::uint32_t row;
    ScanHalf half;
  } cases[] = {{7, 0, FirstHalf}, {0, 7, FirstHalf}, {8, 0, SecondHalf}, {15, 7, SecondHalf}};
  for (const auto& c : cases) {
    ScanHalf half = c.half == FirstHalf ? SecondHalf : FirstHalf;
    EXPECT_EQ(converter->rowFromScanLineIndex(c.scanLineIndex, half), c.row) << c.scanLineIndex;
    EXPECT_EQ(half, c.half) << c.scanLineIndex;
  }
  // With a gap of one point between the halves, that point belongs to neither.
  const Converter gap = makeConverter(makeNode<EncoderAngleMapperHomogen>(16), 7, 9, 1, 0.0);
  ScanHalf half = FirstHalf;
  EXPECT_EQ(gap->rowFromScanLineIndex(8, half), 0xFFFFFFFFu);
  EXPECT_EQ(half, SecondHalf);
}

TEST_F(SixteenPulses, NearestRow) {
  const struct {
    double theta;
    std::uint32_t first;
    std::uint32_t second;
  } cases[] = {
      {0.2, 3, 3},  {pi / 2, 0, 0},  {0.0, 3, 4},  // midway: the point with the higher scan line index wins
      {1.2, 0, 0},  {-pi / 2, 7, 0},  // the second half's alpha is 2π, which is pulse 0 again: clamped to row 0
      {-1.3, 7, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(converter->nearestRowFromTheta(c.theta, FirstHalf), c.first) << c.theta;
    EXPECT_EQ(converter->nearestRowFromTheta(c.theta, SecondHalf), c.second) << c.theta;
  }
}

TEST_F(SixteenPulses, NearestRowOfAnAngleWithoutAPointEnds) {
  for (double theta : {nan, inf, -inf, 1e300, -1e300, 10.0, -10.0}) {
    EXPECT_LE(converter->nearestRowFromTheta(theta, FirstHalf), 7u) << theta;
    (void)converter->nearestRowFromTheta(theta, SecondHalf);
  }
  EXPECT_EQ(converter->nearestRowFromTheta(nan, FirstHalf), 0u);
}

TEST_F(SixteenPulses, IncludingRowRange) {
  const struct {
    double a, b;
    std::uint32_t first, last;
  } cases[] = {
      {1.0, -1.0, 0, 7}, {-1.0, 1.0, 0, 7}, {pi / 2, -pi / 2, 0, 7}, {0.5, 0.5, 2, 3}, {0.0, 0.0, 3, 4},
  };
  for (const auto& c : cases) {
    std::uint32_t first = 99, last = 99;
    converter->computeIncludingRowRange(c.a, c.b, first, last);
    EXPECT_EQ(first, c.first) << c.a << " " << c.b;
    EXPECT_EQ(last, c.last) << c.a << " " << c.b;
  }
  for (double theta : {nan, inf, -inf}) {
    std::uint32_t first = 99, last = 99;
    converter->computeIncludingRowRange(theta, 0.0, first, last);
    EXPECT_LE(first, 8u);
    EXPECT_LE(last, 7u);
  }
}

TEST_F(SixteenPulses, InterpolatedThetaRunsFromThePointBeforeToThePoint) {
  EXPECT_EQ(converter->thetaFromRowVd(0, 0, FirstHalf), 0.9817477042468106);
  EXPECT_EQ(converter->thetaFromRowVd(0, 0, FirstHalf), converter->thetaFromRow(1, FirstHalf));
  EXPECT_NEAR(converter->thetaFromRowVd(0, 255, FirstHalf), converter->thetaFromRow(0, FirstHalf), tolerance);
  EXPECT_EQ(converter->thetaFromRowVd(0, 0, SecondHalf), 1.7671458676442588);  // point 7, above π/2
  EXPECT_NEAR(converter->thetaFromRowVd(0, 255, SecondHalf), converter->thetaFromRow(0, SecondHalf), tolerance);
  // Halfway (v = 128 of 255) in the first half, between points 6 and 7.
  EXPECT_NEAR(converter->thetaFromRowVd(0, 128, FirstHalf),
              converter->thetaFromRow(1, FirstHalf) + (128.0 / 255) * (pi / 8), tolerance);
  // Point 0 has no point before it: it is its own.
  for (unsigned char v : {0, 100, 255}) {
    EXPECT_EQ(converter->thetaFromRowVd(7, v, FirstHalf), converter->thetaFromRow(7, FirstHalf)) << int(v);
  }
}

TEST_F(SixteenPulses, AlphaAndThetaAreInverses) {
  for (double alpha : {0.0, 1.0, pi, 4.0, 2 * pi}) {
    for (ScanHalf half : {FirstHalf, SecondHalf}) {
      EXPECT_NEAR(converter->alphaFromTheta(converter->thetaFromAlpha(alpha, half), half), alpha, tolerance);
    }
  }
  EXPECT_NEAR(converter->thetaFromAlpha(pi, FirstHalf), pi / 2, tolerance);
  EXPECT_NEAR(converter->thetaFromAlpha(pi, SecondHalf), pi / 2, tolerance);
  EXPECT_NEAR(converter->thetaFromAlpha(0, FirstHalf), -pi / 2, tolerance);
  EXPECT_NEAR(converter->thetaFromAlpha(2 * pi, SecondHalf), -pi / 2, tolerance);
}

TEST(ScanDataRowToThetaConverter, OversampledRowsAreTheirMiddleRows) {
  using Range = std::pair<std::uint32_t, std::uint32_t>;
  const struct {
    std::uint32_t oversample;
    Range rows[3];
  } cases[] = {
      {1, {{0, 0}, {1, 1}, {2, 2}}},
      {2, {{0, 1}, {2, 3}, {4, 5}}},
      {3, {{1, 1}, {4, 4}, {7, 7}}},
      {4, {{1, 2}, {5, 6}, {9, 10}}},
  };
  for (const auto& c : cases) {
    for (std::uint32_t r = 0; r < 3; ++r) {
      EXPECT_EQ(ScanDataRowToThetaConverter::rowRangeFromOversampledRow(r, c.oversample, FirstHalf), c.rows[r])
          << "oversample " << c.oversample << " row " << r;
    }
  }
}

TEST(ScanDataRowToThetaConverter, OversampledThetaIsTheMiddleRowsTheta) {
  const SmartPtr<const EncoderAngleMapperInterface> mapper(makeNode<EncoderAngleMapperHomogen>(16));
  const Converter plain = makeConverter(mapper, 7, 8, 1, 0.0, 1);
  for (std::uint32_t oversample : {1u, 2u, 3u, 4u}) {
    const Converter over = makeConverter(mapper, 7, 8, 1, 0.0, oversample);
    for (ScanHalf half : {FirstHalf, SecondHalf}) {
      for (std::uint32_t r = 0; r < 3; ++r) {
        const auto [first, last] = ScanDataRowToThetaConverter::rowRangeFromOversampledRow(r, oversample, half);
        const double expected = first == last
                                    ? plain->thetaFromRow(first, half)
                                    : (plain->thetaFromRow(first, half) + plain->thetaFromRow(last, half)) * 0.5;
        EXPECT_EQ(over->thetaFromRowWithOversample(r, half), expected) << oversample << " " << r;
      }
    }
  }
}

TEST(ScanDataRowToThetaConverter, InitStoresTheSettings) {
  const SmartPtr<const EncoderAngleMapperInterface> mapper(makeNode<EncoderAngleMapperHomogen>(40000));
  const struct {
    std::uint32_t subsampling, oversample;
    std::uint32_t storedSubsampling, storedOversample;
  } cases[] = {{1, 0, 1, 1}, {2, 5, 2, 1}, {4, 4, 4, 4}, {3, 1, 3, 1}, {0, 2, 1, 2}, {7, 0xFFFFFFFF, 7, 1}};
  for (const auto& c : cases) {
    const Converter converter = makeConverter(mapper, 19999, 20001, c.subsampling, 0.25, c.oversample);
    EXPECT_EQ(converter->getSubsampling(), c.storedSubsampling);
    EXPECT_EQ(converter->getOversample(), c.storedOversample);
    EXPECT_EQ(converter->getTriggerOffset(), 0.25);
    EXPECT_EQ(converter->getEncoderIndexOfFirstRow(FirstHalf), 19999u);
    EXPECT_EQ(converter->getEncoderIndexOfFirstRow(SecondHalf), 20001u);
    EXPECT_EQ(converter->sizeOfScanline(), 40000 / c.storedSubsampling);
    EXPECT_EQ(converter->scanLineIndexFromRow(0, FirstHalf), 19999 / c.storedSubsampling);
    EXPECT_EQ(converter->scanLineIndexFromRow(0, SecondHalf), 20001 / c.storedSubsampling);
  }
}

// Before the first init a converter holds what init stores for all-zero
// arguments, so every conversion is defined.
TEST(ScanDataRowToThetaConverter, BeforeInitItHoldsTheZeroSettings) {
  const Converter converter(makeNode<ScanDataRowToThetaConverter>(makeNode<EncoderAngleMapperHomogen>(16)));
  EXPECT_EQ(converter->getSubsampling(), 1u);
  EXPECT_EQ(converter->getOversample(), 1u);
  EXPECT_EQ(converter->getTriggerOffset(), 0.0);
  EXPECT_EQ(converter->getEncoderIndexOfFirstRow(FirstHalf), 0u);
  EXPECT_EQ(converter->getEncoderIndexOfFirstRow(SecondHalf), 0u);
  EXPECT_EQ(converter->sizeOfScanline(), 16u);
  EXPECT_EQ(converter->scanLineIndexFromRow(0, FirstHalf), 0u);
  EXPECT_EQ(converter->scanLineIndexFromRow(3, SecondHalf), 3u);
  EXPECT_TRUE(std::isfinite(converter->thetaFromRowWithOversample(2, SecondHalf)));
  std::uint32_t first = 99, last = 99;
  converter->computeIncludingRowRange(0.5, -0.5, first, last);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 0u);
}

TEST(ScanDataRowToThetaConverter, CopiesShareTheMapperAndTakeEverySetting) {
  const SmartPtr<const EncoderAngleMapperInterface> mapper(makeNode<EncoderAngleMapperHomogen>(40000));
  const Converter source = makeConverter(mapper, 19998, 20000, 2, -0.125, 3);
  const Converter copy(makeNode<ScanDataRowToThetaConverter>(*source));
  const Converter assigned = makeConverter(makeNode<EncoderAngleMapperHomogen>(16), 7, 8, 1, 0.0);
  *assigned = *source;
  for (const Converter& c : {copy, assigned}) {
    EXPECT_EQ(c->getEncoderAngleMapper(), mapper);
    EXPECT_EQ(c->getSubsampling(), 2u);
    EXPECT_EQ(c->getOversample(), 3u);
    EXPECT_EQ(c->getTriggerOffset(), -0.125);
    EXPECT_EQ(c->getEncoderIndexOfFirstRow(SecondHalf), 20000u);
    EXPECT_EQ(c->thetaFromRowWithOversample(17, SecondHalf), source->thetaFromRowWithOversample(17, SecondHalf));
  }
  EXPECT_EQ(mapper->getRefCounter(), 4u);  // this test, the source and the two copies

  const SmartPtr<const EncoderAngleMapperInterface> other(makeNode<EncoderAngleMapperHomogen>(20000));
  copy->setEncoderAngleMapper(other);
  EXPECT_EQ(copy->getEncoderAngleMapper(), other);
  EXPECT_EQ(copy->getSubsampling(), 2u) << "replacing the mapper changes nothing else";
  EXPECT_EQ(copy->sizeOfScanline(), 10000u);
}

// Row -> scan line index -> row, and scan line index -> row -> scan line
// index, for every point of either half, in settings with and without a gap
// between the halves, with subsampling and with the first rows far from the
// middle of the line.
TEST(ScanDataRowToThetaConverter, RowsAndScanLineIndicesRoundTripInBothHalves) {
  const struct {
    std::uint32_t n, subsampling, firstRow0, firstRow1;
  } settings[] = {
      {16, 1, 7, 8}, {16, 1, 7, 9},   {40000, 1, 19999, 20000}, {40000, 4, 19996, 20004}, {40000, 3, 19998, 20004},
      {16, 1, 3, 4}, {16, 1, 12, 14}, {10000, 2, 0, 2},
  };
  for (const auto& set : settings) {
    const Converter converter =
        makeConverter(makeNode<EncoderAngleMapperHomogen>(set.n), set.firstRow0, set.firstRow1, set.subsampling, 0.0);
    const std::uint32_t size = converter->sizeOfScanline();
    const std::uint32_t f0 = set.firstRow0 / set.subsampling;
    const std::uint32_t f1 = set.firstRow1 / set.subsampling;
    std::uint32_t failures = 0;
    for (std::uint32_t s = 0; s < size; ++s) {
      if (s > f0 && s < f1) continue;  // between the halves
      ScanHalf half;
      const std::uint32_t row = converter->rowFromScanLineIndex(s, half);
      if (row > size / 2) continue;  // beyond what rows can reach
      failures += converter->scanLineIndexFromRow(row, half) != s;
      failures += half != (s <= f0 ? FirstHalf : SecondHalf);
    }
    for (ScanHalf half : {FirstHalf, SecondHalf}) {
      for (std::uint32_t row = 0; row <= size / 2; ++row) {
        const std::uint32_t s = converter->scanLineIndexFromRow(row, half);
        const bool inHalf = half == FirstHalf ? row <= f0 : row + f1 < size;
        if (!inHalf) continue;
        ScanHalf found;
        failures += converter->rowFromScanLineIndex(s, found) != row;
        failures += found != half;
      }
    }
    EXPECT_EQ(failures, 0u) << "N " << set.n << " subsampling " << set.subsampling << " first rows " << set.firstRow0
                            << ", " << set.firstRow1;
  }
}

// The mirror encoder with a realistic calibration (see the calibrated
// mapper's tests), subsampling 4, rows of both halves aligned.
class CalibratedMirror : public ::testing::Test {
 protected:
  static constexpr std::uint32_t n = 40000;
  static constexpr std::uint32_t subsampling = 4;
  static constexpr double triggerOffset = 0.0123;

  CalibratedMirror() {
    const CompressedEncoderCalibParams calib{
        {{2.6e-4, 1.0, 0.3}, {1.5e-4, 2.0, -1.1}, {0.6e-4, 5.0, 2.0}, {0.2e-4, 7.5, 0.7}}};
    mapper = makeNode<EncoderAngleMapperCalib>(n, calib);
    // Row 0 of the first half just below theta π/2, the second half's row 0
    // one or two points further on, whichever lines up better.
    std::uint32_t e = mapper->encoderIndexFromAlpha(triggerOffset + pi);
    if (mapper->alphaFromEncoderIndex(e) > triggerOffset + pi) --e;
    e -= e % subsampling;
    const Converter one = makeConverter(mapper, e, e + subsampling, subsampling, triggerOffset);
    const Converter two = makeConverter(mapper, e, e + 2 * subsampling, subsampling, triggerOffset);
    const double offOne = std::fabs(one->thetaFromRow(0, FirstHalf) - one->thetaFromRow(0, SecondHalf));
    const double offTwo = std::fabs(two->thetaFromRow(0, FirstHalf) - two->thetaFromRow(0, SecondHalf));
    converter = offOne <= offTwo ? one : two;
  }

  SmartPtr<const EncoderAngleMapperInterface> mapper;
  Converter converter;
};

TEST_F(CalibratedMirror, EveryRowIsTheNearestRowOfItsTheta) {
  const std::uint32_t size = converter->sizeOfScanline();
  const std::uint32_t f0 = converter->getEncoderIndexOfFirstRow(FirstHalf) / subsampling;
  const std::uint32_t f1 = converter->getEncoderIndexOfFirstRow(SecondHalf) / subsampling;
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    const std::uint32_t lastRow = std::min(size / 2, half == FirstHalf ? f0 : size - 1 - f1);
    std::uint32_t failures = 0;
    for (std::uint32_t r = 0; r <= lastRow; ++r) {
      failures += converter->nearestRowFromTheta(converter->thetaFromRow(r, half), half) != r;
    }
    EXPECT_EQ(failures, 0u) << "half " << half << ", rows 0 ... " << lastRow;
  }
}

// computeIncludingRowRange for random intervals within the halves: the range
// covers the interval in the first half; in the second half it falls short by
// at most secondHalfSlack (the bounds move by one row per half only, so the
// second half is covered as far as its rows line up with the first half's).
// And it is no wider than needed.
void expectIncludingRowRangesCover(const ScanDataRowToThetaConverter& converter, double secondHalfSlack) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> theta(-pi / 2 + 0.01, pi / 2 - 0.01);
  ScanHalf lastHalf;
  const std::uint32_t lastPointRow = converter.rowFromScanLineIndex(converter.sizeOfScanline() - 1, lastHalf);
  const std::uint32_t maxRow =
      std::min(lastPointRow, converter.getEncoderIndexOfFirstRow(FirstHalf) / converter.getSubsampling());
  for (int i = 0; i < 2000; ++i) {
    const double a = theta(random);
    const double b = theta(random);
    const double hi = std::max(a, b);
    const double lo = std::min(a, b);
    std::uint32_t first, last;
    converter.computeIncludingRowRange(a, b, first, last);
    ASSERT_LE(first, last);
    for (ScanHalf half : {FirstHalf, SecondHalf}) {
      const double slack = half == FirstHalf ? 0.0 : secondHalfSlack;
      if (first != 0) {
        EXPECT_GE(converter.thetaFromRow(first, half), hi - slack) << a << " " << b << " half " << half;
      }
      if (last != maxRow) {
        EXPECT_LE(converter.thetaFromRow(last, half), lo + slack) << a << " " << b << " half " << half;
      }
    }
    if (first + 1 < last) {
      EXPECT_TRUE(converter.thetaFromRow(first + 1, FirstHalf) < hi ||
                  converter.thetaFromRow(first + 1, SecondHalf) < hi);
      EXPECT_TRUE(converter.thetaFromRow(last - 1, FirstHalf) > lo ||
                  converter.thetaFromRow(last - 1, SecondHalf) > lo);
    }
  }
}

// Even rows, both halves lined up to a fraction of a row: covered in both.
TEST(ScanDataRowToThetaConverter, IncludingRowRangeCoversTheIntervalInBothHalves) {
  const Converter converter = makeConverter(makeNode<EncoderAngleMapperHomogen>(40000), 20076, 20080, 4, 0.0123);
  expectIncludingRowRangesCover(*converter, 0.0);
}

// With the calibration the rows of the two halves drift against each other
// (here by up to a little more than one row of 4 pulses), more than the one
// row a bound may move per half: the second half may then be short by a
// fraction of a row (this interval, for one: -1.3617 ... -1.0738 rad, short
// by 4.4e-7 rad).
TEST_F(CalibratedMirror, IncludingRowRangeCoversTheIntervalInTheFirstHalf) {
  const double row = subsampling * (2 * pi / n);
  expectIncludingRowRangesCover(*converter, 0.5 * row);
}

TEST(ScanDataRowToThetaConverter, IsDescribed) {
  const OrxClass* descriptor = ScanDataRowToThetaConverter::Class();
  EXPECT_EQ(std::u16string_view(descriptor->getClassName()), u"ScanDataRowToThetaConverter");
  EXPECT_EQ(descriptor->getBaseClass(), BaseNode::Class());
  const SmartPtr<BaseNode> node(makeNode<ScanDataRowToThetaConverter>(nullptr));
  EXPECT_EQ(node->getClassType(), descriptor);
  EXPECT_EQ(SmartPtr<const ScanDataRowToThetaConverter>(node)->getEncoderAngleMapper(), nullptr);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
