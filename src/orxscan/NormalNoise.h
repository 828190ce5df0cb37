// orxscan: the normally distributed noise of the simulated scanner, drawn
// from a std::mt19937_64 with exactly the values that the GNU C++ library's
// std::normal_distribution<double> gives, so that a seed keeps giving the
// same scan, but inlined and without the branch on the top bit of every
// engine output that the library's conversion to double takes.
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
#include <random>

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

// One accepted candidate of the polar method, scaled: the value returned
// first and the one saved for the next call, each before the mean and
// standard deviation are applied.
struct PolarPair {
  double first;
  double second;
};

inline PolarPair polarPair(std::mt19937_64& rng) {
  double x;
  double y;
  double r2;
  do {
    x = 2.0 * canonicalOf(rng()) - 1.0;
    y = 2.0 * canonicalOf(rng()) - 1.0;
    r2 = x * x + y * y;
  } while (r2 > 1.0 || r2 == 0.0);
  const double mult = std::sqrt(-2 * std::log(r2) / r2);
  return {y * mult, x * mult};
}

// A normal distribution of the given mean and standard deviation over a
// std::mt19937_64: the values, one call after the other, of a
// std::normal_distribution<double>(mean, stddev) fresh from its constructor
// and called with the same engine.
class NormalNoise {
 public:
  NormalNoise(double mean, double stddev) noexcept : mean_(mean), stddev_(stddev) {}

  double operator()(std::mt19937_64& rng) {
    double value;
    if (saved_) {
      saved_ = false;
      value = second_;
    } else {
      const PolarPair pair = polarPair(rng);
      second_ = pair.second;
      saved_ = true;
      value = pair.first;
    }
    return value * stddev_ + mean_;
  }

 private:
  double mean_;
  double stddev_;
  double second_ = 0.0;
  bool saved_ = false;
};

}  // namespace orxscan
