#include "OrxBase/geometry/EncoderAngleMapperCalib.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/Cosine_p.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"
#include "OrxBase/os/HeapWatch_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

CompressedEncoderCalibParams terms(std::initializer_list<EncoderCalibTerm> list) { return {list}; }

// A calibration like a real mirror encoder's: N = 40000 (a step of 157 µrad),
// a deviation of up to 3.1 steps, a slope far below one step per step. One
// frequency is not whole, as calibrations may give.
const CompressedEncoderCalibParams realisticTerms = terms({
    {2.6e-4, 1.0, 0.3},
    {1.5e-4, 2.0, -1.1},
    {0.6e-4, 5.0, 2.0},
    {0.2e-4, 7.5, 0.7},
});

TEST(EncoderAngleMapperCalib, WithoutTermsItIsTheEvenMapping) {
  const EncoderAngleMapperCalib calibrated(16, {});
  const EncoderAngleMapperHomogen even(16);
  EXPECT_EQ(calibrated.getMaxDeviation(), 0.0);
  EXPECT_EQ(calibrated.getEncoderPulsesPerRevolution(), 16u);
  for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(calibrated.alphaFromEncoderIndex(i), even.alphaFromEncoderIndex(i));
  for (double alpha = -2 * pi; alpha < 4 * pi; alpha += 0.01) {
    EXPECT_EQ(calibrated.encoderIndexFromAlpha(alpha), even.encoderIndexFromAlpha(alpha)) << alpha;
  }
  // Farther out, the even index lies outside the revolution; the calibrated
  // one is always wrapped into it.
  EXPECT_EQ(even.encoderIndexFromAlpha(-7.0), 0xFFFFFFFEu);
  EXPECT_EQ(calibrated.encoderIndexFromAlpha(-7.0), 14u);
  EXPECT_EQ(even.encoderIndexFromAlpha(4 * pi + 0.1), 16u);
  EXPECT_EQ(calibrated.encoderIndexFromAlpha(4 * pi + 0.1), 0u);
  EXPECT_EQ(EncoderAngleMapperCalib(0, {}).getEncoderPulsesPerRevolution(), 10u);
}

TEST(EncoderAngleMapperCalib, MaxDeviationIsTheSumOfAbsoluteAmplitudes) {
  EncoderAngleMapperCalib mapper(8, terms({{0.1, 1.0, 0.0}, {-0.2, 3.0, 1.0}}));
  EXPECT_EQ(mapper.getMaxDeviation(), 0.30000000000000004);
  mapper.setCalibParams(terms({{-0.5, 1.0, 0.0}}));
  EXPECT_EQ(mapper.getMaxDeviation(), 0.5);
  mapper.setCalibParams({});
  EXPECT_EQ(mapper.getMaxDeviation(), 0.0);
}

// N = 8, one term of amplitude 1 rad (more than a step of π/4): the
// deviation cos(2π i / 8) moves index 0 up by one radian and index 7 across
// the end of the revolution.
TEST(EncoderAngleMapperCalib, OneLargeCosineTerm) {
  const EncoderAngleMapperCalib mapper(8, terms({{1.0, 1.0, 0.0}}));
  const EncoderAngleMapperHomogen even(8);
  EXPECT_EQ(mapper.alphaFromEncoderIndex(0), 1.3926990816987241);
  EXPECT_EQ(mapper.alphaFromEncoderIndex(7), 6.597593006667409);  // above 2π, not wrapped
  // Where the search starts: for index 0 one above, for index 7 across the end.
  EXPECT_EQ(even.encoderIndexFromAlpha(mapper.alphaFromEncoderIndex(0)), 1u);
  EXPECT_EQ(even.encoderIndexFromAlpha(mapper.alphaFromEncoderIndex(7)), 0u);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(mapper.encoderIndexFromAlpha(mapper.alphaFromEncoderIndex(i)), i);
}

// The angles of the realistic calibration to the last bit, as the formula
// gives them in double arithmetic operation by operation (each cosine
// correctly rounded): ((1/N) * frequency) * i, its fractional part f,
// amplitude * cos(2π f + phase) summed in the order of the terms, added to
// the even angle. These hold on every processor.
TEST(EncoderAngleMapperCalib, AnglesHaveTheBitsOfTheFormula) {
  const EncoderAngleMapperCalib mapper(40000, realisticTerms);
  const struct {
    std::uint32_t index;
    double alpha;
  } cases[] = {
      {0, 0x1.9402c5f8cec32p-12},    {1, 0x1.1c587c367b70dp-11},    {12345, 0x1.f05ec4c22c0c7p+0},
      {20000, 0x1.921d9cc5c0fcfp+1}, {39999, 0x1.9222f224400ebp+2},
  };
  for (const auto& c : cases) EXPECT_EQ(mapper.alphaFromEncoderIndex(c.index), c.alpha) << c.index;
}

TEST(EncoderAngleMapperCalib, DeviationBelowOneStepKeepsTheEvenIndex) {
  const EncoderAngleMapperCalib mapper(8, terms({{0.5, 1.0, 0.0}}));
  EXPECT_EQ(mapper.alphaFromEncoderIndex(0), 0.8926990816987241);
  EXPECT_EQ(mapper.encoderIndexFromAlpha(0.8926990816987241), 1u);
}

// A term of frequency 0 is a constant deviation (its amplitude), which makes
// the search's reach visible: the calibrated angle of index j lies
// deviation / step intervals above the even one, and the search goes at most
// the whole steps of the deviation from the even answer.
struct ConstantShiftCase {
  double shiftInSteps;
  std::uint32_t index;     // whose calibrated angle is looked up
  std::uint32_t expected;  // what the search finds
};

TEST(EncoderAngleMapperCalib, SearchGoesOneWayForTheWholeStepsOfTheDeviation) {
  constexpr std::uint32_t n = 16;
  const double step = 2 * pi / n;
  const ConstantShiftCase cases[] = {
      {2.25, 5, 5},  // the even answer is 7, two steps down reach 5
      {2.25, 0, 0},
      {-2.25, 5, 5},  // the even answer is 3, two steps up reach 5
      {-2.25, 0, 0},  // the even answer is 14 (-2 wrapped): up across the end to 0
      {-2.25, 1, 1},
      {2.25, 15, 15},  // the even answer is 1 (17 wrapped): down across the end to 15
      {3.25, 4, 4},
      // A shift in the upper half of a step puts the even answer one index
      // further than the two whole steps reach: the search stops one short.
      {2.75, 5, 6},
      {-2.75, 5, 4},
      {0.75, 5, 6},  // below one step: no search at all
  };
  for (const auto& c : cases) {
    const EncoderAngleMapperCalib mapper(n, terms({{c.shiftInSteps * step, 0.0, 0.0}}));
    EXPECT_EQ(mapper.encoderIndexFromAlpha(mapper.alphaFromEncoderIndex(c.index)), c.expected)
        << "shift " << c.shiftInSteps << " steps, index " << c.index;
  }
}

// A deviation that alternates between +1.5 and -1.5 steps (frequency N/2)
// makes the calibrated angles non-monotonic: with N = 8 and step s, indices
// 0 ... 7 lie at 2s, 0, 4s, 2s, 6s, 4s, 8s, 6s. Nearer indices on the other
// side of the even answer, or beyond the reach, are not found.
TEST(EncoderAngleMapperCalib, SearchNeverLooksBackOrBeyondItsReach) {
  const double s = 2 * pi / 8;
  const EncoderAngleMapperCalib mapper(8, terms({{1.5 * s, 4.0, 0.0}}));
  const struct {
    double alphaInSteps;
    std::uint32_t expected;
  } cases[] = {
      {2.2, 2},  // even answer 2 (at 4s) goes down to 1 (at 0), no nearer; 3 (at 2s) lies up
      {4.2, 4},  // even answer 4 (at 6s) goes down to 3 (at 2s), no nearer; 5 (at 4s) lies up
      {0.2, 0},  // even answer 0 (at 2s) goes down to 7 (at 6s - 2π), no nearer; 1 (at 0) lies up
      {6.9, 6},  // even answer 6 (at 8s) goes down to 5 (at 4s), no nearer; 7 (at 6s) lies up
  };
  for (const auto& c : cases) EXPECT_EQ(mapper.encoderIndexFromAlpha(c.alphaInSteps * s), c.expected) << c.alphaInSteps;
}

// Only a strictly nearer candidate replaces the best one: at equal distance
// the index nearer to the even answer stays. In the alternating calibration
// above, index 2 (near 4s) and index 1 (at 0) are equally far from an angle
// near 2s, and the even answer there is 2.
TEST(EncoderAngleMapperCalib, TieKeepsTheIndexNearerToTheStart) {
  const double s = 2 * pi / 8;
  const EncoderAngleMapperCalib mapper(8, terms({{1.5 * s, 4.0, 0.0}}));
  const EncoderAngleMapperHomogen even(8);
  const double upper = mapper.alphaFromEncoderIndex(2);
  const double lower = mapper.alphaFromEncoderIndex(1);
  // Find an angle that is, in double arithmetic, exactly as far from both.
  double alpha = (upper + lower) * 0.5;
  for (int tries = 0; tries < 64 && std::fabs(upper - alpha) != std::fabs(lower - alpha); ++tries) {
    alpha = std::nextafter(alpha, std::fabs(upper - alpha) > std::fabs(lower - alpha) ? inf : -inf);
  }
  ASSERT_EQ(std::fabs(upper - alpha), std::fabs(lower - alpha));
  ASSERT_EQ(even.encoderIndexFromAlpha(alpha), 2u);
  EXPECT_EQ(mapper.encoderIndexFromAlpha(alpha), 2u);
}

TEST(EncoderAngleMapperCalib, EveryIndexOfARealisticCalibrationMapsBackToItself) {
  const EncoderAngleMapperCalib mapper(40000, realisticTerms);
  const double step = 2 * pi / 40000;
  ASSERT_GT(mapper.getMaxDeviation(), 3 * step);
  ASSERT_LT(mapper.getMaxDeviation(), 3.5 * step);
  const EncoderAngleMapperHomogen even(40000);
  std::uint32_t failures = 0;
  std::uint32_t searched = 0;  // indices whose even answer is not the index itself
  for (std::uint32_t i = 0; i < 40000; ++i) {
    const double alpha = mapper.alphaFromEncoderIndex(i);
    failures += mapper.encoderIndexFromAlpha(alpha) != i;
    searched += even.encoderIndexFromAlpha(alpha) != i;
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(searched, 20000u) << "the calibration should move most indices by a pulse or more";
}

// Converts as many indices as building the mapper's table costs (an
// evaluation for each of its entries, at most 126 976), so that the mapper
// has its table from then on.
void buildTable(const EncoderAngleMapperCalib& mapper) {
  const std::uint32_t n = mapper.getEncoderPulsesPerRevolution();
  const std::uint32_t cost = std::min<std::uint32_t>(n, 126976) + 1;
  for (std::uint32_t i = 0; i < cost; ++i) static_cast<void>(mapper.alphaFromEncoderIndex(i % n));
}

// The calibrated angle as the formula reads, operation by operation: the
// even angle plus, per term, amplitude * cos(2π frac((1/N) * frequency * i) + phase).
double angleAsWritten(const EncoderAngleMapperCalib& mapper, std::uint32_t index) {
  const std::uint32_t n = mapper.getEncoderPulsesPerRevolution();
  double deviation = 0.0;
  for (const EncoderCalibTerm& term : mapper.getCalibParams().terms) {
    double whole;
    const double f = std::modf(1.0 / static_cast<double>(n) * term.frequency * static_cast<double>(index), &whole);
    deviation += term.amplitude * detail::cosine(2 * pi * f + term.phase);
  }
  return EncoderAngleMapperHomogen(n).alphaFromEncoderIndex(index) + deviation;
}

// The search as its steps read, on the formula's angles: the direction
// from the even answer as it is, the best index from the even answer
// wrapped into the revolution.
std::uint32_t searchAsWritten(const EncoderAngleMapperCalib& mapper, double alpha) {
  const std::uint32_t n = mapper.getEncoderPulsesPerRevolution();
  const EncoderAngleMapperHomogen even(n);
  const std::uint32_t i0 = even.encoderIndexFromAlpha(alpha);
  const auto norm = [](double d) {
    while (d >= pi) d -= 2 * pi;
    while (d < -pi) d += 2 * pi;
    return d;
  };
  const auto wrap = [n](std::int64_t i) {
    auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(i));
    while (v < 0) v += static_cast<std::int32_t>(n);
    while (v >= static_cast<std::int32_t>(n)) v -= static_cast<std::int32_t>(n);
    return static_cast<std::uint32_t>(v);
  };
  const double d = norm(angleAsWritten(mapper, i0) - alpha);
  const std::int64_t direction = d > 0 ? -1 : 1;
  const auto count = static_cast<std::int64_t>(mapper.getMaxDeviation() / (2 * pi / n)) + 1;
  std::int64_t best = 0;
  for (std::int64_t k = 1; k < count; ++k) {
    const double candidate = std::fabs(norm(angleAsWritten(mapper, wrap(i0 + direction * k)) - alpha));
    if (candidate < std::fabs(norm(angleAsWritten(mapper, wrap(i0 + direction * best)) - alpha))) best = k;
  }
  return wrap(i0 + direction * best);
}

// A random calibration of a few terms whose deviation spans up to
// maxSteps steps; frequencies whole or not, up to maxFrequency.
CompressedEncoderCalibParams randomCalibration(std::mt19937_64& random, std::uint32_t n, double maxSteps,
                                               double maxFrequency) {
  const double step = 2 * pi / n;
  std::uniform_real_distribution<double> unit(0, 1), phase(-3.2, 3.2);
  CompressedEncoderCalibParams params;
  const int count = 1 + static_cast<int>(random() % 4);
  const double total = unit(random) * maxSteps * step;
  for (int t = 0; t < count; ++t) {
    const double share = unit(random);
    double frequency = unit(random) * maxFrequency;
    if (random() % 2 == 0) frequency = std::floor(frequency);
    params.terms.push_back({(random() % 2 == 0 ? 1 : -1) * total * share / count, frequency, phase(random)});
  }
  return params;
}

// The angles the inverse is asked about: the calibrated angles of some
// indices, the middles between neighbours (equal distances included) and
// the angles a bit beside them, and angles anywhere in and just outside
// the revolution.
std::vector<double> anglesToInvert(std::mt19937_64& random, const EncoderAngleMapperCalib& mapper, int count) {
  const std::uint32_t n = mapper.getEncoderPulsesPerRevolution();
  std::uniform_real_distribution<double> anywhere(-0.3, 2 * pi + 0.3);
  std::vector<double> angles;
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<std::uint32_t>(random() % n);
    const double a0 = angleAsWritten(mapper, index);
    const double a1 = angleAsWritten(mapper, (index + 1) % n);
    const double middle = (a0 + a1) * 0.5;
    angles.insert(angles.end(), {a0, middle, std::nextafter(middle, 10.0), std::nextafter(middle, -10.0),
                                 a0 + (a1 - a0) * 0.3, anywhere(random)});
  }
  angles.insert(angles.end(), {0.0, -0.0, 2 * pi, std::nextafter(2 * pi, 0.0), 1e-300});
  return angles;
}

// The conversions read tables built on first use (of every index's angle
// for the smaller encoders, of every K-th deviation for the larger ones); the
// results must be the formula's and the literal search's, bit for bit, for
// calibrations of every kind: small and large encoders, deviations below a
// step and of many steps, angles rising with the index and angles that do
// not (frequencies close to N/2).
TEST(EncoderAngleMapperCalib, ConversionsGiveTheLiteralResultsForRandomCalibrations) {
  std::mt19937_64 random(20261225);
  struct Kind {
    std::uint32_t smallest;
    std::uint32_t range;
    double maxSteps;
    double maxFrequency;
    int sets;
  } const kinds[] = {
      {8, 300, 6.0, 12.0, 60},          // tiny encoders, every index tried
      {8, 40, 2.5, 20.0, 40},           // angles that fall back between neighbours
      {1000, 125000, 8.0, 9.0, 40},     // a table of every index
      {40000, 1, 12.0, 8.0, 20},        // the mirror encoder
      {126977, 2000000, 8.0, 9.0, 25},  // a table of every K-th deviation
      {1978368, 1, 6.0, 6.0, 10},       // the horizontal encoder
  };
  for (const Kind& kind : kinds) {
    for (int set = 0; set < kind.sets; ++set) {
      const std::uint32_t n = kind.smallest + static_cast<std::uint32_t>(random() % kind.range);
      const EncoderAngleMapperCalib mapper(n, randomCalibration(random, n, kind.maxSteps, kind.maxFrequency));
      // Every other mapper converts with its table, the rest by the formula.
      if (set % 2 == 0) buildTable(mapper);
      const std::uint32_t forwardSamples = n <= 400 ? n : 300;
      for (std::uint32_t s = 0; s < forwardSamples; ++s) {
        const std::uint32_t index = n <= 400 ? s : static_cast<std::uint32_t>(random() % n);
        ASSERT_EQ(mapper.alphaFromEncoderIndex(index), angleAsWritten(mapper, index))
            << "N " << n << " index " << index;
      }
      for (double alpha : anglesToInvert(random, mapper, n <= 400 ? 60 : 150)) {
        ASSERT_EQ(mapper.encoderIndexFromAlpha(alpha), searchAsWritten(mapper, alpha))
            << "N " << n << " alpha " << std::hexfloat << alpha;
      }
    }
  }
}

// Above the size of a table of every index, the forward conversion reads
// the deviation off a cubic through the table's samples and takes it only
// where the rounding of the angle is the same at both ends of its error
// bound. Every index of the horizontal encoder with a realistic calibration
// (the indices next to rounding boundaries, which take the formula, among
// them), and long runs of indices, the first and last intervals included,
// of random calibrations of large encoders, against the formula as written.
TEST(EncoderAngleMapperCalib, EveryAngleOfALargeEncoderHasTheBitsOfTheFormula) {
  const auto mismatchesIn = [](const EncoderAngleMapperCalib& mapper, std::uint32_t first, std::uint32_t count) {
    std::uint32_t mismatches = 0;
    for (std::uint32_t i = first; i < first + count; ++i) {
      mismatches += mapper.alphaFromEncoderIndex(i) != angleAsWritten(mapper, i);
    }
    return mismatches;
  };
  const EncoderAngleMapperCalib horizontal(1978368,
                                           terms({{6.0e-6, 1.0, 0.4}, {3.5e-6, 2.0, -0.9}, {1.5e-6, 4.0, 2.2}}));
  EXPECT_EQ(mismatchesIn(horizontal, 0, 1978368), 0u);
  std::mt19937_64 random(1978368);
  for (int set = 0; set < 12; ++set) {
    const std::uint32_t n = 126977 + static_cast<std::uint32_t>(random() % 4000000);
    const EncoderAngleMapperCalib mapper(n, randomCalibration(random, n, 6.0, set < 6 ? 6.0 : 40.0));
    const auto middle = static_cast<std::uint32_t>(random() % (n - 20000));
    buildTable(mapper);
    EXPECT_EQ(
        mismatchesIn(mapper, 0, 2000) + mismatchesIn(mapper, middle, 20000) + mismatchesIn(mapper, n - 2000, 2000), 0u)
        << "N " << n;
  }
}

// Threads that convert together past the point where the table pays build
// it once and all see it whole: each conversion gives the same result
// whether it read the table or evaluated the formula while another thread
// built it.
TEST(EncoderAngleMapperCalib, ConversionsFromManyThreadsPastTheTablesCostGiveTheSameResults) {
  for (std::uint32_t n : {40000u, 1978368u}) {
    std::mt19937_64 random(n);
    const EncoderAngleMapperCalib mapper(n, randomCalibration(random, n, 4.0, 5.0));
    const EncoderAngleMapperCalib reference(mapper.getEncoderPulsesPerRevolution(), mapper.getCalibParams());
    const std::vector<double> angles = anglesToInvert(random, reference, 40);
    std::vector<std::uint32_t> expected;
    expected.reserve(angles.size());
    for (double alpha : angles) expected.push_back(searchAsWritten(reference, alpha));
    // Together well past the cost of the larger table.
    constexpr std::uint32_t PER_THREAD = 40000;
    std::vector<std::thread> threads;
    threads.reserve(4);
    std::vector<int> mismatches(4, 0);
    for (std::uint32_t t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (std::uint32_t i = 0; i < PER_THREAD; ++i) {
          const std::uint32_t index = (t * PER_THREAD + i) * 7919u % n;
          mismatches[t] += mapper.alphaFromEncoderIndex(index) != angleAsWritten(reference, index);
          if (i % 16 == 0)
            mismatches[t] += mapper.encoderIndexFromAlpha(angles[i % angles.size()]) != expected[i % angles.size()];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0) << "N " << n;
  }
}

// A mapper whose table cannot be had for want of memory converts by the
// formula: the same results, and no failure.
TEST(EncoderAngleMapperCalib, WithoutMemoryForTheTableTheFormulaGivesTheSameResults) {
  if (!testing::HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  for (std::uint32_t n : {40000u, 1978368u}) {
    std::mt19937_64 random(n + 1);
    const EncoderAngleMapperCalib reference(n, randomCalibration(random, n, 4.0, 5.0));
    const EncoderAngleMapperCalib starved(reference.getEncoderPulsesPerRevolution(), reference.getCalibParams());
    const std::vector<double> angles = anglesToInvert(random, reference, 200);
    std::vector<std::uint32_t> indices(angles.size());
    std::vector<double> alphas(angles.size());
    {
      testing::HeapWatch exhausted(true);
      buildTable(starved);  // tries to
      for (std::size_t i = 0; i < angles.size(); ++i) {
        indices[i] = starved.encoderIndexFromAlpha(angles[i]);
        alphas[i] = starved.alphaFromEncoderIndex(static_cast<std::uint32_t>(i * 7919 % n));
      }
    }
    for (std::size_t i = 0; i < angles.size(); ++i) {
      EXPECT_EQ(indices[i], reference.encoderIndexFromAlpha(angles[i])) << "N " << n << " alpha " << angles[i];
      EXPECT_EQ(std::bit_cast<std::uint64_t>(alphas[i]),
                std::bit_cast<std::uint64_t>(reference.alphaFromEncoderIndex(static_cast<std::uint32_t>(i * 7919 % n))))
          << "N " << n << " index " << i * 7919 % n;
    }
  }
}

// Angles of the next revolutions, where the even answer lies outside
// 0 ... N - 1 before it is wrapped: the search still starts from the
// wrapped index's distance.
TEST(EncoderAngleMapperCalib, AnglesOfOtherRevolutionsSearchFromTheWrappedStart) {
  std::mt19937_64 random(42);
  std::uint64_t differentStarts = 0;
  for (int set = 0; set < 200; ++set) {
    const std::uint32_t n = 8 + static_cast<std::uint32_t>(random() % 200);
    const double step = 2 * pi / n;
    std::uniform_real_distribution<double> amplitude(-2.5 * step, 2.5 * step), frequency(0, 6), phase(-3, 3);
    CompressedEncoderCalibParams params;
    for (int t = 0; t < 3; ++t)
      params.terms.push_back({amplitude(random), std::floor(frequency(random)), phase(random)});
    const EncoderAngleMapperCalib mapper(n, params);
    const EncoderAngleMapperHomogen even(n);
    std::uniform_real_distribution<double> beyond(4 * pi, 6 * pi);
    for (int i = 0; i < 50; ++i) {
      const double alpha = i % 2 == 0 ? beyond(random) : 2 * pi - beyond(random);
      if (even.encoderIndexFromAlpha(alpha) >= n) ++differentStarts;
      ASSERT_EQ(mapper.encoderIndexFromAlpha(alpha), searchAsWritten(mapper, alpha))
          << "N " << n << " alpha " << std::hexfloat << alpha;
    }
  }
  EXPECT_GT(differentStarts, 1000u) << "most of these angles should leave the even answer outside the revolution";
}

TEST(EncoderAngleMapperCalib, AnglesWithoutAnIntervalEndTheSearch) {
  const EncoderAngleMapperCalib mapper(40000, realisticTerms);
  const EncoderAngleMapperHomogen even(40000);
  // The even answer for these is -2^31 + N (see the even mapper); the result
  // is that index wrapped into the revolution as a signed value, since no
  // candidate is nearer to an angle that is no number or infinite.
  for (double alpha : {nan, inf, -inf}) {
    const std::int64_t start = static_cast<std::int32_t>(even.encoderIndexFromAlpha(alpha));
    EXPECT_EQ(mapper.encoderIndexFromAlpha(alpha), static_cast<std::uint32_t>((start % 40000 + 40000) % 40000))
        << alpha;
  }
  // Far outside the revolution but finite: the differences are reduced, the
  // search runs its usual length and ends.
  for (double alpha : {1e300, -1e300, 1e12}) {
    const std::uint32_t found = mapper.encoderIndexFromAlpha(alpha);
    EXPECT_LT(found, 40000u) << alpha;
  }
  const EncoderAngleMapperCalib broken(16, terms({{nan, 1.0, 0.0}}));
  EXPECT_EQ(broken.encoderIndexFromAlpha(1.0), 2u) << "a bound that is no number allows no search";
  const EncoderAngleMapperCalib huge(16, terms({{1e300, 1.0, 0.0}}));
  EXPECT_LT(huge.encoderIndexFromAlpha(1.0), 16u) << "the search covers one revolution at most";
}

TEST(EncoderAngleMapperCalib, CopiesAndCopyFromTakeTheCalibration) {
  const EncoderAngleMapperCalib source(40000, realisticTerms);
  const EncoderAngleMapperCalib copy(source);
  EncoderAngleMapperCalib assigned(16, {});
  assigned = source;
  EncoderAngleMapperCalib refilled(16, terms({{0.1, 1.0, 0.0}}));
  EXPECT_TRUE(refilled.copyFrom(&source));
  const EncoderAngleMapperCalib* const mappers[] = {&copy, &assigned, &refilled};
  for (const EncoderAngleMapperCalib* m : mappers) {
    EXPECT_EQ(m->getEncoderPulsesPerRevolution(), 40000u);
    EXPECT_EQ(m->getCalibParams(), realisticTerms);
    EXPECT_EQ(m->getMaxDeviation(), source.getMaxDeviation());
    for (std::uint32_t i : {0u, 1u, 12345u, 39999u})
      EXPECT_EQ(m->alphaFromEncoderIndex(i), source.alphaFromEncoderIndex(i));
  }
  EXPECT_TRUE(refilled.copyFrom(&refilled));
  EXPECT_EQ(refilled.getCalibParams(), realisticTerms);
}

TEST(EncoderAngleMapperCalib, IsAnEncoderAngleMapperInterface) {
  const OrxClass* descriptor = EncoderAngleMapperCalib::Class();
  EXPECT_EQ(std::u16string_view(descriptor->getClassName()), u"EncoderAngleMapperCalib");
  EXPECT_EQ(descriptor->getBaseClass(), EncoderAngleMapperInterface::Class());
  const SmartPtr<BaseNode> node(makeNode<EncoderAngleMapperCalib>(8, CompressedEncoderCalibParams{}));
  const SmartPtr<const EncoderAngleMapperInterface> mapper = node;
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->getClassType(), descriptor);
  EXPECT_EQ(SmartPtr<const EncoderAngleMapperHomogen>(node), nullptr);
}

TEST(EncoderAngleMapperCalib, CopyFromNullIsRefusedAndChangesNothing) {
  ContractViolationsReportOnly reportOnly;
  ScopedDebugOutputCapture capture;
  SmartPtr<EncoderAngleMapperCalib> mapper =
      makeNode<EncoderAngleMapperCalib>(40000, CompressedEncoderCalibParams{{{1e-3, 1.0, 0.5}}});
  const CompressedEncoderCalibParams before = mapper->getCalibParams();
  EXPECT_FALSE(mapper->copyFrom(nullptr));
  EXPECT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(mapper->getCalibParams(), before);
  EXPECT_EQ(mapper->getEncoderPulsesPerRevolution(), 40000u);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
