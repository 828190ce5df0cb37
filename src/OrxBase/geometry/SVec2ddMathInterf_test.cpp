#include "OrxBase/geometry/SVec2ddMathInterf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <type_traits>

namespace ORXBASE_NAMESPACE {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Vec = SVec2d<double>;

static_assert(!std::is_constructible_v<SVec2ddMathInterf, Vec&&>, "a temporary vector cannot be bound");
static_assert(!std::is_default_constructible_v<SVec2ddMathInterf>);

double phiOf(Vec v) { return SVec2ddMathInterf(v).evalPhi(); }

// The axes, the diagonals, (-3, 4) and a vector too short to have a
// direction. Where all digits are known the bits are those of the formula
// ((-3, 4): the arccosine of the x part -0.6000000000000001, which is not the
// planar angle of (-3, 4) rounded, 2.214297435588181).
TEST(SVec2ddMathInterf, AnglesOfTheAxesAndDiagonals) {
  const struct {
    Vec v;
    double phi;
    bool exact;
  } cases[] = {
      {{1, 0}, 0.0, true},
      {{0, 1}, pi / 2, true},
      {{-1, 0}, pi, true},
      {{0, -1}, 3 * pi / 2, true},
      {{1, -1}, 7 * pi / 4, false},
      {{-1, -1}, 5 * pi / 4, false},
      {{1, 1}, pi / 4, false},
      {{-1, 1}, 3 * pi / 4, false},
      {{-3, 4}, 2.2142974355881813, true},
      {{0.000004, 0}, 0.0, true},
      {{0.0000049, 0.0}, 0.0, true},
      {{0.0, -0.000004}, 0.0, true},
      {{0, 0}, 0.0, true},
      {{0.0000051, 0.0}, 0.0, true},
      {{0.0, 0.0000051}, pi / 2, true},
      {{1e300, 1e300}, pi / 4, false},  // the squared length overflows
      {{-1e308, 1e-300}, pi, true},
      {{1e200, -1e100}, 0.0, true},  // 2π less 1e-100 is 2π: the direction 0
      {{1.0, -1e-20}, 0.0, true},
      {{1.0, 1e-20}, 1e-20, true},
  };
  for (const auto& c : cases) {
    const double phi = phiOf(c.v);
    if (c.exact) {
      EXPECT_EQ(phi, c.phi) << c.v.x << ", " << c.v.y;
    } else {
      EXPECT_NEAR(phi, c.phi, 1e-12) << c.v.x << ", " << c.v.y;
    }
  }
}

// Directions all round the circle, and lengths from just long enough to very
// long: the angle is that of the direction, within rounding, in [0, 2π).
TEST(SVec2ddMathInterf, AngleIsTheDirectionAllRound) {
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> direction(0.0, 2 * pi);
  std::uniform_real_distribution<double> exponent(-5.0, 150.0);
  for (int i = 0; i < 20000; ++i) {
    const double a = direction(random);
    const double r = std::pow(10.0, exponent(random));
    const double phi = phiOf({r * std::cos(a), r * std::sin(a)});
    EXPECT_GE(phi, 0.0);
    EXPECT_LT(phi, 2 * pi);
    const double off = std::remainder(phi - a, 2 * pi);
    EXPECT_NEAR(off, 0.0, 1e-14) << a << " " << r;
  }
}

TEST(SVec2ddMathInterf, UnitVectorsOfAngles) {
  const struct {
    double phi;
    Vec v;
  } cases[] = {
      {0.0, {1, 0}},
      {pi / 2, {6.123233995736766e-17, 1}},
      {pi, {-1, 1.2246467991473532e-16}},
      {3 * pi / 2, {-1.8369701987210297e-16, -1}},
      {-pi / 2, {6.123233995736766e-17, -1}},
  };
  for (const auto& c : cases) {
    Vec v{7, 7};
    SVec2ddMathInterf(v).setFromPhi(c.phi);
    EXPECT_EQ(v, c.v) << c.phi;
  }
  Vec v;
  SVec2ddMathInterf math(v);
  for (double phi : {0.3, 1.0, 2.5, 4.0, 6.0}) {
    math.setFromPhi(phi);
    EXPECT_NEAR(v.x * v.x + v.y * v.y, 1.0, 4e-16) << phi;
    EXPECT_NEAR(math.evalPhi(), phi, 1e-15) << phi;
  }
}

TEST(SVec2ddMathInterf, CopiesWorkOnTheSameVector) {
  Vec v{0, 1};
  const SVec2ddMathInterf bound(v);
  SVec2ddMathInterf copy = bound;
  copy.setFromPhi(pi);
  EXPECT_EQ(v.x, -1.0);
  Vec w{1, 0};
  SVec2ddMathInterf other(w);
  other = copy;
  EXPECT_EQ(other.evalPhi(), pi);
}

TEST(SVec2ddMathInterf, ComponentsThatAreNotFiniteHaveNoDirection) {
  for (Vec v : {Vec{inf, 0}, Vec{0, -inf}, Vec{inf, inf}, Vec{nan, 1}, Vec{1, nan}, Vec{nan, nan}}) {
    EXPECT_TRUE(std::isnan(phiOf(v))) << v.x << ", " << v.y;
  }
  for (double phi : {inf, -inf, nan}) {
    Vec v{1, 1};
    SVec2ddMathInterf(v).setFromPhi(phi);
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
