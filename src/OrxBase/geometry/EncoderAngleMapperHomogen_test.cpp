#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string_view>

#include "OrxBase/core/SmartPtr.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(EncoderAngleMapperHomogen, ZeroPulsesAreTakenAsTen) {
  const EncoderAngleMapperHomogen mapper(0);
  EXPECT_EQ(mapper.getEncoderPulsesPerRevolution(), 10u);
  EXPECT_EQ(mapper.getAngleStep(), 0.6283185307179586);
  EXPECT_EQ(mapper.alphaFromEncoderIndex(0) * 2, 0.6283185307179586);
}

struct IndexAngle {
  std::uint32_t index;
  double alpha;
};

// N = 4: the centres of the pulse intervals, each index wrapped once at most.
TEST(EncoderAngleMapperHomogen, AngleIsTheCentreOfThePulseWrappedOnce) {
  const EncoderAngleMapperHomogen mapper(4);
  const IndexAngle cases[] = {
      {0, 0.7853981633974483},          {1, 2.356194490192345},  {2, 3.9269908169872414},
      {3, 5.497787143782138},           {4, 0.7853981633974483},  // N wraps to 0
      {7, 5.497787143782138},                                     // 2N - 1 wraps to 3
      {0xFFFFFFFF, 5.497787143782138},                            // -1 wraps to 3
      {0xFFFFFFFC, 0.7853981633974483},                           // -N wraps to 0
      {8, 7.0685834705770345},                                    // 2N is wrapped once only: 4, beyond the revolution
  };
  for (const auto& c : cases) EXPECT_EQ(mapper.alphaFromEncoderIndex(c.index), c.alpha) << "index " << c.index;
  // -N - 1 is wrapped once to -1, which as an unsigned index lies far beyond the revolution.
  EXPECT_EQ(mapper.alphaFromEncoderIndex(0xFFFFFFFB), (4294967295.0 + 0.5) * (2 * pi / 4));
}

TEST(EncoderAngleMapperHomogen, IndexIsTheIntervalHoldingTheAngle) {
  const EncoderAngleMapperHomogen mapper(4);
  const struct {
    double alpha;
    std::uint32_t index;
  } cases[] = {
      {0.0, 0},
      {std::nextafter(pi / 2, 0.0), 0},
      {pi / 2, 1},
      {2 * pi, 0},
      {-0.1, 3},
      {4 * pi - 0.1, 3},
      {-2 * pi, 0},
      {4 * pi, 4},                  // wrapped once only: N
      {-2 * pi - 0.1, 0xFFFFFFFF},  // below -2π: -1 after the one wrap
      // Angles without a 32-bit interval number take the number -2^31, as
      // the processor's conversion gives it, wrapped once.
      {nan, 0x80000004},
      {inf, 0x80000004},
      {-inf, 0x80000004},
      {1e300, 0x80000004},
  };
  for (const auto& c : cases) EXPECT_EQ(mapper.encoderIndexFromAlpha(c.alpha), c.index) << "alpha " << c.alpha;
}

TEST(EncoderAngleMapperHomogen, EveryIndexMapsBackToItself) {
  const EncoderAngleMapperHomogen mapper(40000);
  std::uint32_t failures = 0;
  for (std::uint32_t i = 0; i < 40000; ++i)
    failures += mapper.encoderIndexFromAlpha(mapper.alphaFromEncoderIndex(i)) != i;
  EXPECT_EQ(failures, 0u);
}

// A class whose pulse count differs from the field of its base: copies must
// take N through the virtual accessor.
class ReportsSixteen : public EncoderAngleMapperHomogen {
 public:
  ReportsSixteen() : EncoderAngleMapperHomogen(4) {}
  std::uint32_t getEncoderPulsesPerRevolution() const override { return 16; }
};

TEST(EncoderAngleMapperHomogen, CopiesTakeTheSourcesPulseCountAndDeriveTheStep) {
  const ReportsSixteen source;
  const EncoderAngleMapperHomogen copy(source);
  EXPECT_EQ(copy.getEncoderPulsesPerRevolution(), 16u);
  EXPECT_EQ(copy.getAngleStep(), 2 * pi / 16);

  EncoderAngleMapperHomogen assigned(3);
  assigned = source;
  EXPECT_EQ(assigned.getEncoderPulsesPerRevolution(), 16u);
  EXPECT_EQ(assigned.alphaFromEncoderIndex(1), 1.5 * (2 * pi / 16));
}

TEST(EncoderAngleMapperHomogen, IsAnEncoderAngleMapperInterface) {
  const OrxClass* descriptor = EncoderAngleMapperHomogen::Class();
  EXPECT_EQ(std::u16string_view(descriptor->getClassName()), u"EncoderAngleMapperHomogen");
  EXPECT_EQ(descriptor->getBaseClass(), EncoderAngleMapperInterface::Class());
  EXPECT_EQ(std::u16string_view(EncoderAngleMapperInterface::Class()->getClassName()), u"EncoderAngleMapperInterface");
  EXPECT_EQ(EncoderAngleMapperInterface::Class()->getBaseClass(), BaseNode::Class());

  const SmartPtr<BaseNode> node(makeNode<EncoderAngleMapperHomogen>(16));
  EXPECT_EQ(node->getClassType(), descriptor);
  const SmartPtr<const EncoderAngleMapperInterface> mapper = node;
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->getEncoderPulsesPerRevolution(), 16u);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
