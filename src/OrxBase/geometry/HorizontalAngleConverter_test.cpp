#include "OrxBase/geometry/HorizontalAngleConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string_view>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double tolerance = 1e-12;

// The distance of two angles on the circle.
double circularDistance(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2 * pi);
  return std::min(d, 2 * pi - d);
}

struct ScanHalfAngles {
  double startOfHalf, positionIncrement, angleOfStart, angleIncrement;
};

ScanHalfAngles scanHalfAngles(const HorizontalAngleConverter& converter, double e0, double e1, std::uint32_t c,
                              std::uint32_t d, std::uint32_t f) {
  ScanHalfAngles r{};
  converter.computeScanHalfAngles(e0, e1, c, d, f, r.startOfHalf, r.positionIncrement, r.angleOfStart,
                                  r.angleIncrement);
  return r;
}

// An even mapper of N = 8: pulse centres at (i + 0.5) π/4.
class EightPulses : public ::testing::Test {
 protected:
  HorizontalAngleConverter converter{makeNode<EncoderAngleMapperHomogen>(8)};
};

TEST_F(EightPulses, AngleOfAPosition) {
  const struct {
    double position;
    double angle;
  } cases[] = {
      {2.0, 1.9634954084936207},
      {2.5, 2.356194490192345},
      {0.0, 0.39269908169872414},
      {8.0, 0.39269908169872414},
      {-8.0, 0.39269908169872414},
      {7.5, 0.0},                        // between pulse 7 and pulse 8 (= 0) across the end: 2π, taken as 0
      {-0.5, 0.0},                       // extrapolated below pulse 0 from pulses 0 and 1
      {-1.5, 5.497787143782138},         // between pulses 6 and 7
      {1048577.0, 1.1780972450961724},   // -1048575, pulse 1
      {1048576.0, 0.39269908169872414},  // 2^20 itself is a positive count: pulse 0
      {2097151.0, 5.890486225480862},    // -1, pulse 7
  };
  for (const auto& c : cases) EXPECT_EQ(converter.angleFromEncoderIndex(c.position), c.angle) << c.position;
}

// Between whole positions the angle moves linearly at one step per pulse,
// across the end of the revolution and for negative positions too.
TEST_F(EightPulses, AnglesRunEvenlyThroughEveryPosition) {
  for (double position = -20.0; position <= 20.0; position += 0.125) {
    const double angle = converter.angleFromEncoderIndex(position);
    EXPECT_GE(angle, 0.0) << position;
    EXPECT_LE(angle, 2 * pi) << position;
    EXPECT_LT(circularDistance(angle, (position + 0.5) * (pi / 4)), tolerance) << position;
  }
}

// Positions above 2^20 are negative counts of the 21-bit counter.
TEST(HorizontalAngleConverter, CounterReadingsAboveHalfTheRangeAreNegativeCounts) {
  const HorizontalAngleConverter converter(makeNode<EncoderAngleMapperHomogen>(1978368));
  for (double count : {-1.0, -0.25, -1.75, -1048575.0, -1048575.5, -123456.5, -1048575.75}) {
    EXPECT_EQ(converter.angleFromEncoderIndex(count + 2097152.0), converter.angleFromEncoderIndex(count)) << count;
  }
  EXPECT_NE(converter.angleFromEncoderIndex(1048576.0), converter.angleFromEncoderIndex(1048576.0 - 2097152.0));
}

TEST_F(EightPulses, PositionsWithoutAPulseEnd) {
  EXPECT_TRUE(std::isnan(converter.angleFromEncoderIndex(nan)));
  for (double position : {inf, -inf, 1e300, -1e300, 4294967296.5}) {
    const double angle = converter.angleFromEncoderIndex(position);
    EXPECT_GE(angle, 0.0) << position;
    EXPECT_LE(angle, 2 * pi) << position;
  }
}

TEST_F(EightPulses, EncoderIndexOfAnAngleIsAWholeIndex) {
  EXPECT_EQ(converter.encoderIndexFromAngle(pi / 2), 2.0);
  EXPECT_EQ(converter.encoderIndexFromAngle(0.1), 0.0);
  EXPECT_EQ(converter.encoderIndexFromAngle(2 * pi - 0.1), 7.0);
}

TEST_F(EightPulses, ScanHalfAngles) {
  const struct {
    double e0, e1;
    std::uint32_t c, d, f;
    ScanHalfAngles expected;
  } cases[] = {
      {0, 2, 1, 1, 2, {0.5, 0.5, pi / 4, pi / 8}},
      {0, 1, 3, 2, 1, {7, 1, -pi / 8, pi / 4}},   // the start -1 brought into range; the angle left negative
      {0, 4, 1, 1, 2, {1, 1, -pi / 8, -pi / 4}},  // an angle sweep of exactly π counts as -π
      {2, 2, 0, 1, 1, {2, 0, 5 * pi / 8, 0}},
  };
  for (const auto& c : cases) {
    const ScanHalfAngles r = scanHalfAngles(converter, c.e0, c.e1, c.c, c.d, c.f);
    EXPECT_NEAR(r.startOfHalf, c.expected.startOfHalf, tolerance) << c.e0 << " " << c.e1;
    EXPECT_NEAR(r.positionIncrement, c.expected.positionIncrement, tolerance) << c.e0 << " " << c.e1;
    EXPECT_NEAR(r.angleOfStart, c.expected.angleOfStart, tolerance) << c.e0 << " " << c.e1;
    EXPECT_NEAR(r.angleIncrement, c.expected.angleIncrement, tolerance) << c.e0 << " " << c.e1;
  }
}

// An end position below the start is a sweep across the counter's zero, or
// a sweep backwards: the position sweep is taken the same way round as the
// angle sweep, the shorter one. (c = 2, d = 1, f = 4: steps of a quarter of
// the half sweep, the start two steps before the middle.)
TEST_F(EightPulses, EndBelowStartIsTheShorterSweep) {
  const struct {
    double e0, e1;
    ScanHalfAngles expected;
  } cases[] = {
      // Forwards across zero by 2 pulses: 1 pulse and π/4 each half.
      {7, 1, {7.5, 0.25, 2 * pi, pi / 16}},
      // Forwards across zero by 1.75 pulses.
      {6.5, 0.25, {6.9375, 0.21875, 59.5 * pi / 32, 7 * pi / 128}},
      // The counter's -2 (pulse 6) to 1: forwards by 3 pulses; the start
      // stays in the counter's reading (2097150.75 is -1.25).
      {2097150, 1, {2097150.75, 0.375, 29 * pi / 16, 3 * pi / 32}},
      // Backwards by 2 pulses.
      {5, 3, {4.5, -0.25, 5 * pi / 4, -pi / 16}},
  };
  for (const auto& c : cases) {
    const ScanHalfAngles r = scanHalfAngles(converter, c.e0, c.e1, 2, 1, 4);
    EXPECT_NEAR(r.startOfHalf, c.expected.startOfHalf, tolerance) << c.e0 << " " << c.e1;
    EXPECT_NEAR(r.positionIncrement, c.expected.positionIncrement, tolerance) << c.e0 << " " << c.e1;
    EXPECT_NEAR(r.angleOfStart, c.expected.angleOfStart, tolerance) << c.e0 << " " << c.e1;
    EXPECT_NEAR(r.angleIncrement, c.expected.angleIncrement, tolerance) << c.e0 << " " << c.e1;
  }
  // The sweep across zero gives what the same sweep written without the wrap gives.
  const ScanHalfAngles wrapped = scanHalfAngles(converter, 7, 1, 2, 1, 4);
  const ScanHalfAngles unwrapped = scanHalfAngles(converter, 7, 9, 2, 1, 4);
  EXPECT_EQ(wrapped.startOfHalf, unwrapped.startOfHalf);
  EXPECT_EQ(wrapped.positionIncrement, unwrapped.positionIncrement);
  EXPECT_EQ(wrapped.angleOfStart, unwrapped.angleOfStart);
  EXPECT_EQ(wrapped.angleIncrement, unwrapped.angleIncrement);
}

// For an even mapper the position increment and the angle increment describe
// one sweep: the angle increment is the position increment in steps of 2π/N,
// for every sweep shorter than half a revolution, in either direction and
// across zero.
TEST(HorizontalAngleConverter, PositionAndAngleSweepsAgree) {
  constexpr std::uint32_t n = 1978368;
  const HorizontalAngleConverter converter(makeNode<EncoderAngleMapperHomogen>(n));
  std::mt19937_64 random(4711);
  std::uniform_real_distribution<double> count(-1048575.0, 1048576.0);
  std::uniform_real_distribution<double> sweep(-0.49 * n, 0.49 * n);
  int compared = 0;
  for (int i = 0; i < 5000; ++i) {
    const double c0 = count(random);
    const double c1 = c0 + sweep(random);
    if (!(c1 > -1048575.0 && c1 <= 1048576.0)) continue;
    // Positions as the 21-bit counter gives them.
    const double e0 = c0 < 0 ? c0 + 2097152.0 : c0;
    const double e1 = c1 < 0 ? c1 + 2097152.0 : c1;
    if (e1 >= e0 && e1 - e0 >= n / 2.0) continue;  // written as a long forward sweep: taken as it is
    const ScanHalfAngles r = scanHalfAngles(converter, e0, e1, 0, 1, 1);
    EXPECT_NEAR(r.angleIncrement, r.positionIncrement * (2 * pi / n), 1e-9) << e0 << " " << e1;
    EXPECT_NEAR(r.positionIncrement, (c1 - c0) * 0.5, 1e-6) << e0 << " " << e1;
    ++compared;
  }
  EXPECT_GT(compared, 2000);
}

TEST_F(EightPulses, ScanHalfAnglesOfPositionsWithoutAPulseEnd) {
  for (double position : {nan, inf, -inf}) {
    (void)scanHalfAngles(converter, position, 1.0, 1, 1, 2);
    (void)scanHalfAngles(converter, 1.0, position, 1, 1, 2);
  }
  const ScanHalfAngles noSteps = scanHalfAngles(converter, 0.0, 2.0, 1, 1, 0);
  EXPECT_FALSE(std::isfinite(noSteps.positionIncrement));
  EXPECT_FALSE(std::isfinite(noSteps.angleIncrement));
}

TEST(HorizontalAngleConverter, CalibratedPulsesAreInterpolatedAlongTheShorterArc) {
  // Index 7's calibrated angle lies above 2π (6.5976), index 0's at 1.3927.
  const SmartPtr<const EncoderAngleMapperInterface> mapper(
      makeNode<EncoderAngleMapperCalib>(8, CompressedEncoderCalibParams{{{1.0, 1.0, 0.0}}}));
  const HorizontalAngleConverter converter(mapper);
  const double a7 = mapper->alphaFromEncoderIndex(7) - 2 * pi;
  const double a0 = mapper->alphaFromEncoderIndex(0);
  EXPECT_NEAR(converter.angleFromEncoderIndex(7.0), a7, tolerance);
  EXPECT_NEAR(converter.angleFromEncoderIndex(7.5), (a7 + a0) * 0.5, tolerance);
}

TEST(HorizontalAngleConverter, CopiesShareTheMapper) {
  const SmartPtr<const EncoderAngleMapperInterface> mapper(makeNode<EncoderAngleMapperHomogen>(8));
  const SmartPtr<HorizontalAngleConverter> converter(makeNode<HorizontalAngleConverter>(mapper));
  const HorizontalAngleConverter copy(*converter);
  EXPECT_EQ(copy.getEncoderAngleMapper(), mapper);
  HorizontalAngleConverter assigned(makeNode<EncoderAngleMapperHomogen>(16));
  assigned = *converter;
  EXPECT_EQ(assigned.getEncoderAngleMapper(), mapper);
  EXPECT_EQ(mapper->getRefCounter(), 4u);
  const SmartPtr<const EncoderAngleMapperInterface> other(makeNode<EncoderAngleMapperHomogen>(4));
  assigned.setEncoderAngleMapper(other);
  EXPECT_EQ(assigned.angleFromEncoderIndex(1.0), 3 * pi / 4);
}

TEST(HorizontalAngleConverter, IsDescribed) {
  const OrxClass* descriptor = HorizontalAngleConverter::Class();
  EXPECT_EQ(std::u16string_view(descriptor->getClassName()), u"HorizontalAngleConverter");
  EXPECT_EQ(descriptor->getBaseClass(), BaseNode::Class());
  const SmartPtr<BaseNode> node(makeNode<HorizontalAngleConverter>(makeNode<EncoderAngleMapperHomogen>(8)));
  EXPECT_EQ(node->getClassType(), descriptor);
  EXPECT_NE(SmartPtr<const HorizontalAngleConverter>(node), nullptr);
}

TEST(HorizontalAngleConverter, ANullMapperIsRefusedAndTheOldOneKept) {
  ContractViolationsReportOnly reportOnly;
  ScopedDebugOutputCapture capture;
  const SmartPtr<const EncoderAngleMapperInterface> mapper(makeNode<EncoderAngleMapperHomogen>(8));
  SmartPtr<HorizontalAngleConverter> converter = makeNode<HorizontalAngleConverter>(mapper);
  const double before = converter->angleFromEncoderIndex(3.0);
  converter->setEncoderAngleMapper(nullptr);
  EXPECT_EQ(converter->getEncoderAngleMapper(), mapper);
  EXPECT_EQ(converter->angleFromEncoderIndex(3.0), before);
  SmartPtr<HorizontalAngleConverter> withoutMapper = makeNode<HorizontalAngleConverter>(nullptr);
  EXPECT_EQ(capture.messages().size(), 2u) << "the setter and the constructor report";
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
