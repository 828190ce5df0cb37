#include "OrxBase/geometry/Trigonometry_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

namespace ORXBASE_NAMESPACE::detail {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Arguments with their correctly rounded arcsines and arccosines (from a
// 400-bit evaluation): zero, tiny and small arguments, both sides of 1/2
// (where the half-angle identity takes over), the components of the unit
// vectors of π/4 and of (-3, 4)/5 as the planar angle forms them, and the
// neighbourhood of ±1.
TEST(Trigonometry, InversesGiveTheCorrectlyRoundedValue) {
  const struct {
    double x, asin, acos;
  } cases[] = {
      {0x0.0p+0, 0x0.0p+0, 0x1.921fb54442d18p+0},
      {0x1.0000000000000p-28, 0x1.0000000000000p-28, 0x1.921fb53442d18p+0},
      {0x1.4f8b588e368f1p-17, 0x1.4f8b588e4e940p-17, 0x1.921f0d7e968a6p+0},  // 1e-5
      {0x1.999999999999ap-4, 0x1.9a49276037884p-4, 0x1.787b22ce3f590p+0},    // 0.1
      {0x1.0000000000000p-2, 0x1.02be9ce0b87cdp-2, 0x1.51700e0c14b25p+0},
      {0x1.3333333333333p-2, 0x1.380159e14f6ffp-2, 0x1.441f5ecbeef59p+0},  // 0.3
      {0x1.fffffffffffffp-2, 0x1.0c152382d7365p-1, 0x1.0c152382d7366p+0},  // below 1/2
      {0x1.0000000000000p-1, 0x1.0c152382d7366p-1, 0x1.0c152382d7366p+0},
      {0x1.0000000000001p-1, 0x1.0c152382d7367p-1, 0x1.0c152382d7365p+0},   // above 1/2
      {0x1.3333333333334p-1, 0x1.4978fa3269ee2p-1, 0x1.dac670561bb4ep-1},   // 0.6000000000000001
      {0x1.6a09e667f3bccp-1, 0x1.921fb54442d17p-1, 0x1.921fb54442d19p-1},   // 0.7071067811865475
      {0x1.6a09e667f3bcdp-1, 0x1.921fb54442d19p-1, 0x1.921fb54442d18p-1},   // 0.7071067811865476
      {0x1.999999999999ap-1, 0x1.dac670561bb50p-1, 0x1.4978fa3269ee0p-1},   // 0.8
      {0x1.ccccccccccccdp-1, 0x1.1ea93705fa172p+0, 0x1.cdd9f8f922e98p-2},   // 0.9
      {0x1.fae147ae147aep-1, 0x1.6de3c6f33d51dp+0, 0x1.21df72882bfd8p-3},   // 0.99
      {0x1.ffffde7210be9p-1, 0x1.91c306b2c13adp+0, 0x1.72ba46065af16p-10},  // 0.999999
      {0x1.fffffffffffffp-1, 0x1.921fb50442d18p+0, 0x1.0000000000000p-26},  // below 1
      {0x1.0000000000000p+0, 0x1.921fb54442d18p+0, 0x0.0p+0},
      {-0x1.3333333333334p-1, -0x1.4978fa3269ee2p-1, 0x1.1b6e192ebbe45p+1},
      {-0x1.6a09e667f3bccp-1, -0x1.921fb54442d17p-1, 0x1.2d97c7f3321d2p+1},
      {-0x1.ccccccccccccdp-1, -0x1.1ea93705fa172p+0, 0x1.586476251e745p+1},
      {-0x1.fffffffffffffp-1, -0x1.921fb50442d18p+0, 0x1.921fb52442d18p+1},
      {-0x1.0000000000000p+0, -0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arcSine(c.x), c.asin) << std::hexfloat << c.x;
    EXPECT_EQ(arcCosine(c.x), c.acos) << std::hexfloat << c.x;
  }
}

// Arguments with their correctly rounded sines (from a 400-bit evaluation):
// tiny, the boundary of the first octant, multiples of π/2 and of π/4 and
// large arguments.
TEST(Trigonometry, SineGivesTheCorrectlyRoundedValue) {
  const struct {
    double x, sin;
  } cases[] = {
      {0x1.0000000000000p-30, 0x1.0000000000000p-30},
      {0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2},
      {-0x1.0000000000000p-1, -0x1.eaee8744b05f0p-2},
      {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1},  // the double below π/4
      {0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1},  // the double above π/4
      {0x1.0000000000000p+0, 0x1.aed548f090ceep-1},
      {0x1.921fb54442d18p+0, 0x1.0000000000000p+0},  // π/2
      {-0x1.921fb54442d18p+0, -0x1.0000000000000p+0},
      {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},   // π
      {0x1.2d97c7f3321d2p+2, -0x1.0000000000000p+0},   // 3π/2
      {0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52},  // 2π
      {0x1.f6a7a2955385ep+1, -0x1.6a09e667f3bccp-1},   // 5π/4
      {0x1.5fdbbe9bba775p+2, -0x1.6a09e667f3bcep-1},   // 7π/4
      {0x1.1b6e192ebbe45p+1, 0x1.9999999999998p-1},    // the angle of (-3, 4)
      {0x1.0000000000000p+1, 0x1.d18f6ead1b446p-1},
      {0x1.8000000000000p+1, 0x1.210386db6d55bp-3},
      {0x1.4000000000000p+3, -0x1.1689ef5f34f52p-1},
      {-0x1.4000000000000p+3, 0x1.1689ef5f34f52p-1},
      {0x1.9000000000000p+6, -0x1.03425b78c4db8p-1},
      {0x1.f400000000000p+9, 0x1.a75cc150a206bp-1},
      {0x1.e847e00000000p+19, -0x1.f4677c48458b4p-1},  // 999999
  };
  for (const auto& c : cases) EXPECT_EQ(sine(c.x), c.sin) << std::hexfloat << c.x;
}

// Against the long double functions, rounded to double: never more than one
// unit in the last place apart, and apart only rarely (where the reference,
// which rounds twice, or ours misses the correctly rounded value). The
// inverses are drawn from the whole domain and, more densely, near ±1/2 and
// ±1, where their reductions change.
TEST(Trigonometry, AgreesWithTheExtendedPrecisionFunctions) {
  std::mt19937_64 random(4711);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> nearBoundary(-1e-3, 1e-3);
  std::uniform_real_distribution<double> angle(-4 * pi, 4 * pi);
  std::uniform_real_distribution<double> large(-1e6, 1e6);
  const auto expectClose = [](double mine, double reference, double x, const char* what) {
    const double ulp = std::nextafter(std::fabs(reference), inf) - std::fabs(reference);
    EXPECT_LE(std::fabs(mine - reference), ulp) << what << " " << std::hexfloat << x;
  };
  int apart = 0;
  constexpr int count = 100000;
  for (int i = 0; i < count; ++i) {
    double x = unit(random);
    if (i % 4 == 1) x = std::copysign(0.5, x) + nearBoundary(random);
    if (i % 4 == 2) x = std::copysign(1.0 - std::fabs(nearBoundary(random)), x);
    const long double lx = x;
    const double asinReference = static_cast<double>(std::asin(lx));
    const double acosReference = static_cast<double>(std::acos(lx));
    const double t = i % 8 == 7 ? large(random) : angle(random);
    const double sinReference = static_cast<double>(std::sin(static_cast<long double>(t)));
    apart += arcSine(x) != asinReference;
    apart += arcCosine(x) != acosReference;
    apart += sine(t) != sinReference;
    expectClose(arcSine(x), asinReference, x, "asin");
    expectClose(arcCosine(x), acosReference, x, "acos");
    expectClose(sine(t), sinReference, t, "sin");
  }
  EXPECT_LT(apart, 3 * count / 1000);
}

TEST(Trigonometry, InversesAreOddAndComplementary) {
  std::mt19937_64 random(8);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 10000; ++i) {
    const double x = unit(random);
    EXPECT_EQ(arcSine(-x), -arcSine(x)) << std::hexfloat << x;
    EXPECT_NEAR(arcSine(x) + arcCosine(x), pi / 2, 1e-15) << std::hexfloat << x;
    EXPECT_NEAR(arcCosine(-x), pi - arcCosine(x), 1e-15) << std::hexfloat << x;
    EXPECT_EQ(sine(-x * 10), -sine(x * 10)) << std::hexfloat << x;
  }
}

TEST(Trigonometry, ZerosKeepTheirSignAndOutsideTheDomainIsNaN) {
  EXPECT_TRUE(std::signbit(arcSine(-0.0)));
  EXPECT_FALSE(std::signbit(arcSine(0.0)));
  EXPECT_TRUE(std::signbit(sine(-0.0)));
  EXPECT_EQ(arcCosine(-0.0), pi / 2);
  for (double x : {std::nextafter(1.0, 2.0), -std::nextafter(1.0, 2.0), 2.0, -1e300, inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(arcSine(x))) << x;
    EXPECT_TRUE(std::isnan(arcCosine(x))) << x;
  }
  for (double x : {inf, -inf, nan}) EXPECT_TRUE(std::isnan(sine(x))) << x;
  for (double x : {1e6 + 0.5, -3.5e7, 1e300}) EXPECT_EQ(sine(x), sine(std::fmod(x, 6.283185307179586))) << x;
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE::detail
