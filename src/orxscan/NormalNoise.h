// orxscan: the normally distributed noise of the simulated scanner, drawn
// with exactly the values that the GNU C++ library's
// std::normal_distribution<double> gives on a std::mt19937_64, so that a
// seed keeps giving the same scan, but inlined, without the branches on
// random bits that the library's engine and conversion to double take, and
// a run of values at a time.
//
// The library's method is Marsaglia's polar method: a candidate is two
// uniform values in [-1, 1) from two engine outputs, rejected outside the
// unit circle (and at its centre); an accepted one gives two values, the
// second returned now and the first saved for the next call. The arithmetic
// here is the same operations in the same order (the build contracts no
// multiply-add), so every value has the same bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orxscan {

// The uniform value in [0, 1) that std::generate_canonical<double, 53>
// makes of one output of a 64-bit engine: the output rounded to the nearest
// double, times 2^-64 (the library divides by 2^64, which is the same), and
// the largest double below 1 where that rounds to 1.
inline double canonicalOf(std::uint64_t x) noexcept {
  // Below 2^63 the signed conversion rounds x itself. From 2^63 on, half of
  // x with its lowest bit kept as a sticky bit rounds as x does, and
  // doubling that is exact: the usual unsigned conversion, chosen by a
  // multiplication instead of a branch.
  const std::uint64_t top = x >> 63;
  const std::uint64_t halved = (x >> top) | (x & top);
  const double rounded = static_cast<double>(static_cast<std::int64_t>(halved)) * static_cast<double>(1 + top);
  return std::min(rounded * 0x1p-64, 0x1.fffffffffffffp-1);
}

// The 64-bit Mersenne Twister, the engine std::mt19937_64 (its parameters
// and algorithm are the standard's, so the outputs of a seed are the same
// everywhere), with the state renewed without a branch on the lowest bit of
// each word, which is as random as the words are and which the processor
// would guess wrong half of the time.
class MersenneTwister64 {
 public:
  explicit MersenneTwister64(std::uint64_t seed) noexcept {
    state_[0] = seed;
    for (std::size_t i = 1; i < N; ++i) state_[i] = F * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
  }

  std::uint64_t operator()() noexcept {
    if (next_ >= N) renew();
    return tempered_[next_++];
  }

 private:
  static constexpr std::size_t N = 312;
  static constexpr std::size_t M = 156;
  static constexpr std::uint64_t F = 6364136223846793005u;
  static constexpr std::uint64_t A = 0xb5026f5aa96619e9u;
  static constexpr std::uint64_t UPPER = ~std::uint64_t{0} << 31;
  static constexpr std::uint64_t LOWER = ~UPPER;

  static std::uint64_t twist(std::uint64_t x, std::uint64_t y, std::uint64_t z) noexcept {
    const std::uint64_t v = (x & UPPER) | (y & LOWER);
    return z ^ (v >> 1) ^ ((0 - (v & 1)) & A);
  }
  void renew() noexcept {
    for (std::size_t k = 0; k < N - M; ++k) state_[k] = twist(state_[k], state_[k + 1], state_[k + M]);
    for (std::size_t k = N - M; k < N - 1; ++k) state_[k] = twist(state_[k], state_[k + 1], state_[k + M - N]);
    state_[N - 1] = twist(state_[N - 1], state_[0], state_[M - 1]);
    // The outputs of the new state, all at once: a loop of independent
    // words, which the compiler does two at a time.
    for (std::size_t k = 0; k < N; ++k) {
      std::uint64_t z = state_[k];
      z ^= (z >> 29) & 0x5555555555555555u;
      z ^= (z << 17) & 0x71d67fffeda60000u;
      z ^= (z << 37) & 0xfff7eee000000000u;
      z ^= z >> 43;
      tempered_[k] = z;
    }
    next_ = 0;
  }

  std::uint64_t state_[N];
  std::uint64_t tempered_[N];
  std::size_t next_ = N;
};

// Two normal distributions that take turns on one std::mt19937_64: the
// values that two std::normal_distribution<double>, fresh from their
// constructors, give when called first(rng), second(rng), first(rng), ...
// with an engine seeded with the seed, made a run at a time. The engine is
// drawn ahead of the values handed out, so it is the object's own.
//
// The turns decide which accepted candidate is whose: the first
// distribution takes candidates 0, 2, 4, ..., the second 1, 3, 5, ...; and
// each keeps the first value of its pair for its next call. A run draws the
// candidates a block at a time, keeping each accepted one without a branch,
// and then takes their logarithms in a loop of its own.
class NormalTurns {
 public:
  // The most values of each distribution that one run hands out.
  static constexpr std::size_t MAX_RUN = 256;

  struct Distribution {
    double mean;
    double stddev;
  };
  NormalTurns(std::uint64_t seed, Distribution first, Distribution second) noexcept
      : rng_(seed), first_(first), second_(second) {}

  // The next count (at most MAX_RUN) values of each distribution: first[i]
  // and second[i] are what their i-th call in turn gives.
  void next(double* first, double* second, std::size_t count) {
    std::size_t i = 0;
    if (saved_ && count > 0) {
      first[0] = savedFirst_ * first_.stddev + first_.mean;
      second[0] = savedSecond_ * second_.stddev + second_.mean;
      saved_ = false;
      i = 1;
    }
    const std::size_t pairs = (count - i + 1) / 2;
    accept(2 * pairs);
    for (std::size_t c = 0; c < 2 * pairs; c += 2, i += 2) {
      // The value a distribution returns from a new candidate is y * mult,
      // the one it keeps x * mult.
      const double multFirst = std::sqrt(-2 * std::log(r2_[c]) / r2_[c]);
      const double multSecond = std::sqrt(-2 * std::log(r2_[c + 1]) / r2_[c + 1]);
      first[i] = y_[c] * multFirst * first_.stddev + first_.mean;
      second[i] = y_[c + 1] * multSecond * second_.stddev + second_.mean;
      if (i + 1 < count) {
        first[i + 1] = x_[c] * multFirst * first_.stddev + first_.mean;
        second[i + 1] = x_[c + 1] * multSecond * second_.stddev + second_.mean;
      } else {
        savedFirst_ = x_[c] * multFirst;
        savedSecond_ = x_[c + 1] * multSecond;
        saved_ = true;
      }
    }
    // The accepted candidates beyond the run wait for the next one.
    std::copy(x_ + 2 * pairs, x_ + accepted_, x_);
    std::copy(y_ + 2 * pairs, y_ + accepted_, y_);
    std::copy(r2_ + 2 * pairs, r2_ + accepted_, r2_);
    accepted_ -= 2 * pairs;
  }

 private:
  static constexpr std::size_t BLOCK = 32;
  static constexpr std::size_t CAPACITY = MAX_RUN + 2 * BLOCK;

  // At least wanted (at most MAX_RUN) accepted candidates at the front.
  void accept(std::size_t wanted) {
    while (accepted_ < wanted) {
      for (std::size_t b = 0; b < BLOCK; ++b) {
        const double x = 2.0 * canonicalOf(rng_()) - 1.0;
        const double y = 2.0 * canonicalOf(rng_()) - 1.0;
        const double r2 = x * x + y * y;
        x_[accepted_] = x;
        y_[accepted_] = y;
        r2_[accepted_] = r2;
        // The distribution draws again for r2 > 1 or r2 == 0 (r2 is never
        // NaN).
        accepted_ += static_cast<std::size_t>(r2 <= 1.0) & static_cast<std::size_t>(r2 != 0.0);
      }
    }
  }

  MersenneTwister64 rng_;
  Distribution first_;
  Distribution second_;
  std::size_t accepted_ = 0;
  double x_[CAPACITY];
  double y_[CAPACITY];
  double r2_[CAPACITY];
  double savedFirst_ = 0.0;
  double savedSecond_ = 0.0;
  bool saved_ = false;
};

}  // namespace orxscan
