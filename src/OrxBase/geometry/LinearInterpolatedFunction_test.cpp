#include "OrxBase/geometry/LinearInterpolatedFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Values = std::vector<SVec2d<double>>;

Values valuesOf(const LinearInterpolatedFunction& f) {
  Values values;
  f.extractValues(values);
  return values;
}

// The value at x, or NaN when evaluateAt answers false (and then y must be
// left alone).
double at(const LinearInterpolatedFunction& g, double x) {
  double y = -12345.0;
  if (g.evaluateAt(x, y)) return y;
  EXPECT_EQ(y, -12345.0) << "a false answer leaves y alone, x " << x;
  return nan;
}

// The samples (0, 0), (1, 10), (3, 20): slopes 10 and 5.
class ThreeSamples : public ::testing::Test {
 protected:
  ThreeSamples() {
    f.addSample(0.0, 0.0);
    f.addSample(1.0, 10.0);
    f.addSample(3.0, 20.0);
  }

  LinearInterpolatedFunction f;
};

TEST_F(ThreeSamples, InterpolatesWithinTheSampledRangeOnly) {
  const struct {
    double x, y;  // y NaN: outside
  } cases[] = {
      {0.0, 0.0},  {0.5, 5.0}, {1.0, 10.0}, {2.0, 15.0}, {3.0, 20.0}, {2.5, 17.5},
      {-0.1, nan}, {3.1, nan}, {-inf, nan}, {inf, nan},  {nan, nan},
  };
  for (const auto& c : cases) {
    const double y = at(f, c.x);
    if (std::isnan(c.y)) {
      EXPECT_TRUE(std::isnan(y)) << c.x;
    } else {
      EXPECT_EQ(y, c.y) << c.x;
    }
  }
}

// Any first sample starts the function, one at NaN too; nothing is greater
// than NaN, so no later sample joins it.
TEST(LinearInterpolatedFunction, ANaNFirstSampleStaysTheOnlyOne) {
  LinearInterpolatedFunction f;
  f.addSample(nan, 1.0);
  f.addSample(1.0, 2.0);
  std::vector<SVec2d<double>> values;
  f.extractValues(values);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(std::isnan(values[0].x));
  EXPECT_EQ(values[0].y, 1.0);
  EXPECT_TRUE(std::isnan(at(f, 1.0)));
}

TEST_F(ThreeSamples, SamplesNotBeyondTheLastAreDropped) {
  const Values before = valuesOf(f);
  for (double x : {3.0, 2.0, -1.0, nan}) f.addSample(x, 99.0);
  EXPECT_EQ(valuesOf(f), before);
  EXPECT_EQ(at(f, 3.0), 20.0);
  EXPECT_TRUE(std::isnan(at(f, 3.5)));
  // A sample beyond the last joins and gives the last one its slope.
  f.addSample(4.0, 0.0);
  EXPECT_EQ(at(f, 3.5), 10.0);
}

TEST_F(ThreeSamples, ValueFactorScalesValuesAndSlopes) {
  f.applyValueFactor(2.0);
  EXPECT_EQ(at(f, 2.0), 30.0);
  EXPECT_EQ(at(f, 0.5), 10.0);
  EXPECT_EQ(valuesOf(f), (Values{{0, 0}, {1, 20}, {3, 40}}));
}

TEST_F(ThreeSamples, ExtractAppendsBehindWhatTheVectorHolds) {
  Values values{{-5.0, 7.0}};
  f.extractValues(values);
  EXPECT_EQ(values, (Values{{-5, 7}, {0, 0}, {1, 10}, {3, 20}}));
}

TEST_F(ThreeSamples, CopiesHoldAllSamplesOfTheirOwn) {
  LinearInterpolatedFunction copy(f);
  LinearInterpolatedFunction assigned;
  assigned.addSample(100.0, 1.0);
  assigned = f;
  f.clear();
  EXPECT_TRUE(std::isnan(at(f, 1.0)));
  for (const LinearInterpolatedFunction* g : {&copy, &assigned}) {
    EXPECT_EQ(valuesOf(*g), (Values{{0, 0}, {1, 10}, {3, 20}}));
    EXPECT_EQ(at(*g, 2.0), 15.0);
  }
  LinearInterpolatedFunction& self = copy;
  copy = self;
  EXPECT_EQ(at(copy, 2.0), 15.0);
}

TEST(LinearInterpolatedFunction, SetValuesKeepsTheIncreasingSamples) {
  LinearInterpolatedFunction f;
  f.addSample(-10.0, -10.0);
  f.setValues({{0, 1}, {0, 2}, {1, 3}, {0.5, 9}, {nan, 9}, {2, 5}});
  EXPECT_EQ(valuesOf(f), (Values{{0, 1}, {1, 3}, {2, 5}}));
  EXPECT_EQ(at(f, 0.5), 2.0);
  EXPECT_TRUE(std::isnan(at(f, -10.0)));
}

TEST(LinearInterpolatedFunction, AnEmptyFunctionHasNoValue) {
  const LinearInterpolatedFunction f;
  for (double x : {0.0, -1.0, 1e300, inf, nan}) {
    double y = 7.0;
    EXPECT_FALSE(f.evaluateAt(x, y)) << x;
    EXPECT_EQ(y, 7.0);
  }
  EXPECT_TRUE(valuesOf(f).empty());
}

TEST(LinearInterpolatedFunction, ASingleSampleHasItsValueAtItsX) {
  LinearInterpolatedFunction f;
  f.addSample(2.0, -4.0);
  double y = 0.0;
  EXPECT_TRUE(f.evaluateAt(2.0, y));
  EXPECT_EQ(y, -4.0);
  EXPECT_FALSE(f.evaluateAt(std::nextafter(2.0, 3.0), y));
  EXPECT_FALSE(f.evaluateAt(std::nextafter(2.0, 1.0), y));
}

// Many samples of a smooth function: between samples the value is the
// straight line through its two neighbours, at the samples their values
// within rounding.
TEST(LinearInterpolatedFunction, FollowsTheSegmentsOfManySamples) {
  LinearInterpolatedFunction f;
  std::vector<double> xs;
  for (int i = 0; i <= 200; ++i) xs.push_back(0.01 * i + 1e-4 * i * i);
  const auto g = [](double x) { return 3.0 - x * x * x + 0.5 * x; };
  for (double x : xs) f.addSample(x, g(x));
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const double a = xs[i], b = xs[i + 1];
    double y = nan;
    ASSERT_TRUE(f.evaluateAt(a, y));
    EXPECT_NEAR(y, g(a), 1e-12) << a;
    const double mid = 0.25 * a + 0.75 * b;
    ASSERT_TRUE(f.evaluateAt(mid, y));
    EXPECT_NEAR(y, g(a) + (mid - a) * (g(b) - g(a)) / (b - a), 1e-12) << mid;
  }
}

// Infinite abscissae and NaN values are kept like any other sample; where
// they enter, evaluation gives what the arithmetic gives (a segment that
// reaches to an infinite x is flat, one that starts there gives inf * 0, NaN),
// and it always ends.
TEST(LinearInterpolatedFunction, InfiniteAndNaNSamplesNeverHang) {
  LinearInterpolatedFunction f;
  f.addSample(-inf, 1.0);
  f.addSample(0.0, 2.0);
  f.addSample(1.0, 4.0);
  f.addSample(inf, 0.0);
  EXPECT_EQ(valuesOf(f).size(), 4u);
  for (double x : {-inf, -1.0, 0.0, 0.5, 1.5, 3.0, inf, nan}) {
    double y = 0.0;
    (void)f.evaluateAt(x, y);
  }
  EXPECT_EQ(at(f, 0.5), 3.0);
  EXPECT_EQ(at(f, 1e300), 4.0);
  EXPECT_TRUE(std::isnan(at(f, nan)));

  LinearInterpolatedFunction g;
  g.addSample(0.0, nan);
  g.addSample(1.0, 1.0);
  double y = 0.0;
  EXPECT_TRUE(g.evaluateAt(0.5, y));
  EXPECT_TRUE(std::isnan(y));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
