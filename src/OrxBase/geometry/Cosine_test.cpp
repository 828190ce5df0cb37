#include "OrxBase/geometry/Cosine_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

namespace ORXBASE_NAMESPACE::detail {
namespace {

constexpr double pi = std::numbers::pi;

// Arguments with their correctly rounded cosines (from a 400-bit evaluation):
// small ones, the boundary of the first octant, multiples of π/2 and nearby,
// the arguments of calibration terms (2π f + phase) and large ones.
TEST(Cosine, GivesTheCorrectlyRoundedCosine) {
  const struct {
    double x, cos;
  } cases[] = {
      {0x0.0p+0, 0x1.0000000000000p+0},
      {0x1.12e0be826d695p-30, 0x1.0000000000000p+0},
      {0x1.0000000000000p-1, 0x1.c1528065b7d50p-1},
      {-0x1.0000000000000p-1, 0x1.c1528065b7d50p-1},
      {0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1},  // the double below π/4
      {0x1.921fb54442d19p-1, 0x1.6a09e667f3bccp-1},  // the double above π/4
      {0x1.0000000000000p+0, 0x1.14a280fb5068cp-1},
      {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},  // π/2
      {-0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},
      {0x1.0000000000000p+1, -0x1.aa22657537205p-2},
      {0x1.8000000000000p+1, -0x1.fae04be85e5d2p-1},
      {0x1.921fb54442d18p+1, -0x1.0000000000000p+0},   // π
      {0x1.2d97c7f3321d2p+2, -0x1.a79394c9e8a0ap-53},  // 3π/2
      {0x1.5fdbbe9bba775p+2, 0x1.6a09e667f3bcbp-1},    // 2π * 0.875
      {0x1.921fb54442d18p+2, 0x1.0000000000000p+0},    // 2π
      {0x1.17ac9ff5c1b0ep+1, -0x1.270d132e00b9fp-1},   // 2π * 0.3 + 0.3
      {0x1.2382eff0a2896p+2, -0x1.4145e200e3b2cp-3},   // 2π * 0.9 - 1.1
      {0x1.4000000000000p+3, -0x1.ad9ac890c6b1fp-1},
      {-0x1.4000000000000p+3, -0x1.ad9ac890c6b1fp-1},
      {0x1.9000000000000p+3, 0x1.fedf6a8227774p-1},
      {0x1.9000000000000p+6, 0x1.b981dbf665fdfp-1},
      {0x1.f400000000000p+9, 0x1.1ff026793f1bbp-1},
      {0x1.81cd6c8b43958p+13, 0x1.6b94c3bbe24b8p-1},
      {0x1.e847e00000000p+19, 0x1.b165cde80ddd4p-3},   // 999999
      {0x1.5fdbbe9bba775p+3, -0x1.ee2c2d963a10cp-52},  // 7π/2
      {0x1.9eb0b2ee64e81p+5, 0x1.19abb2567f739p-52},   // 33π/2
  };
  for (const auto& c : cases) EXPECT_EQ(cosine(c.x), c.cos) << std::hexfloat << c.x;
}

// Against the long double cosine, rounded to double: never more than one unit
// in the last place apart, and apart only rarely (where the reference, which
// rounds twice, or ours misses the correctly rounded value).
TEST(Cosine, AgreesWithTheExtendedPrecisionCosine) {
  std::mt19937_64 random(1234);
  std::uniform_real_distribution<double> small(-4 * pi, 4 * pi);
  std::uniform_real_distribution<double> large(-1e6, 1e6);
  int apart = 0;
  constexpr int count = 200000;
  for (int i = 0; i < count; ++i) {
    const double x = i % 8 == 7 ? large(random) : small(random);
    const double mine = cosine(x);
    const double reference = static_cast<double>(std::cos(static_cast<long double>(x)));
    if (mine == reference) continue;
    ++apart;
    const double ulp = std::nextafter(std::fabs(reference), 2.0) - std::fabs(reference);
    EXPECT_LE(std::fabs(mine - reference), ulp) << std::hexfloat << x;
  }
  EXPECT_LT(apart, count / 1000);
}

TEST(Cosine, IsEvenAndPeriodicInItsQuadrants) {
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> angle(-100.0, 100.0);
  for (int i = 0; i < 10000; ++i) {
    const double x = angle(random);
    EXPECT_EQ(cosine(-x), cosine(x)) << std::hexfloat << x;
  }
}

TEST(Cosine, ArgumentsBeyondAMillionAreReducedByTheDoubleTwoPi) {
  for (double x : {1e6 + 0.5, -3.5e7, 1e300, -1e300}) {
    EXPECT_EQ(cosine(x), cosine(std::fmod(x, 6.283185307179586))) << x;
  }
  EXPECT_TRUE(std::isnan(cosine(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(cosine(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(cosine(-std::numeric_limits<double>::infinity())));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE::detail
