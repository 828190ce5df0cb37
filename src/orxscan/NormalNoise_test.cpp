// The simulated scanner's noise against the standard library it stands in
// for, bit for bit: the engine against std::mt19937_64, and two
// distributions taking turns against two std::normal_distribution<double>
// called in turn on one engine, over many seeds and runs of every length.
#include "NormalNoise.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace orxscan {
namespace {

TEST(NormalNoise, TheEngineGivesWhatStdMt19937_64Gives) {
  for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5489}, ~std::uint64_t{0}}) {
    SCOPED_TRACE(seed);
    MersenneTwister64 ours(seed);
    std::mt19937_64 theirs(seed);
    // Several renewals of the state.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours(), theirs()) << i;
  }
}

// The conversion to [0, 1) at the edges: both sides of the top bit, the
// outputs that round up to 1, and 0.
TEST(NormalNoise, CanonicalValuesAreThoseOfGenerateCanonical) {
  // An engine that returns the values it is given.
  struct Replay {
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type value;
    result_type operator()() const { return value; }
  };
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t edges[] = {
      0,       1,       0x7FFFFFFFFFFFFFFFu, top, top + 1, top + 0x3FF, top + 0x400, top + 0xC00, ~0x7FFu,
      ~0x400u, ~0x3FFu, ~std::uint64_t{0}};
  for (const std::uint64_t x : edges) {
    Replay replay{x};
    EXPECT_EQ(std::bit_cast<std::uint64_t>(canonicalOf(x)),
              std::bit_cast<std::uint64_t>(std::generate_canonical<double, 53>(replay)))
        << x;
  }
}

TEST(NormalNoise, TakingTurnsGivesWhatTwoStdNormalDistributionsGive) {
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::uint64_t mixed = seed * 0x9E3779B97F4A7C15u;
    const NormalTurns::Distribution a{0.25 * static_cast<double>(seed % 3), 0.002 + static_cast<double>(seed)};
    const NormalTurns::Distribution b{-1.0, 0.01};
    NormalTurns ours(mixed, a, b);
    std::mt19937_64 rng(mixed);
    std::normal_distribution<double> first(a.mean, a.stddev);
    std::normal_distribution<double> second(b.mean, b.stddev);
    // Runs of every length up to the most, odd ones between even ones, so
    // that runs start with and without a saved value.
    std::vector<double> x(NormalTurns::MAX_RUN);
    std::vector<double> y(NormalTurns::MAX_RUN);
    for (const std::size_t count : {std::size_t{1}, NormalTurns::MAX_RUN, std::size_t{0}, std::size_t{7},
                                    std::size_t{2}, std::size_t{seed + 3}, std::size_t{255}, std::size_t{64}}) {
      ours.next(x.data(), y.data(), count);
      for (std::size_t i = 0; i < count; ++i) {
        const double expectedFirst = first(rng);
        const double expectedSecond = second(rng);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(expectedFirst)) << count << " " << i;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(y[i]), std::bit_cast<std::uint64_t>(expectedSecond))
            << count << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace orxscan
