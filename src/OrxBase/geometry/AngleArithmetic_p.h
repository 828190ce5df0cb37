// The small pieces of arithmetic that the angle converters share: the circle
// constants and the integer conversions and wraps of encoder indices.
//
// Every converter must give the same bits on every x86-64 machine, so these
// are written out instead of left to whatever the compiler or the C library
// would pick for a conversion that C++ leaves undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::detail {

inline constexpr double pi = std::numbers::pi;
inline constexpr double halfPi = pi / 2;  // exact: halving only changes the exponent
inline constexpr double twoPi = 2 * pi;   // 6.283185307179586
// 1/(2π) as the angle normalisations multiply by it; the literal is the
// double nearest to 1.0 / twoPi.
inline constexpr double inverseTwoPi = 0.15915494309189535;
static_assert(inverseTwoPi == 1.0 / twoPi);

// What the processor's conversion of a double to a signed 32-bit integer
// gives for an argument outside the 32-bit range or not a number: the
// "integer indefinite" value -2^31. C++ leaves these conversions undefined,
// so the converters spell the value out.
inline constexpr std::int32_t int32Indefinite = INT32_MIN;

// The signed 32-bit value of v rounded towards zero; int32Indefinite when that
// lies outside the 32-bit range (infinities and NaN included).
inline std::int32_t int32TowardZero(double v) noexcept {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return int32Indefinite;
  return static_cast<std::int32_t>(v);
}

// The largest signed 32-bit integer not greater than q; int32Indefinite when
// that lies outside the 32-bit range (infinities and NaN included).
inline std::int32_t int32Floor(double q) noexcept {
  if (!(q >= -2147483648.0 && q < 2147483648.0)) return int32Indefinite;
  auto k = static_cast<std::int32_t>(q);
  if (static_cast<double>(k) > q) --k;
  return k;
}

// Brings a signed index into [0, n) by whole revolutions: the result of adding
// n while the index is negative and subtracting it while it is n or more, in
// constant time however far the index lies outside. With n = 0 the index is
// left as it is.
inline std::int32_t wrapIndex(std::int32_t index, std::uint32_t n) noexcept {
  if (n == 0) return index;
  std::int64_t r = static_cast<std::int64_t>(index) % static_cast<std::int64_t>(n);
  if (r < 0) r += n;
  return static_cast<std::int32_t>(r);
}

// An angle difference brought into [-π, π) by whole turns: 2π is subtracted
// while it is π or more and added while it is below -π, each step rounded
// like the plain loop. A difference that is not finite is left as it is.
// Differences many turns away (which only angles far outside the revolution
// give) are first reduced exactly with fmod, so that no value loops for long.
inline double angleDifferenceInHalfOpenTurn(double d) noexcept {
  if (!std::isfinite(d)) return d;
  if (std::fabs(d) > 256 * pi) d = std::fmod(d, twoPi);
  while (d >= pi) d -= twoPi;
  while (d < -pi) d += twoPi;
  return d;
}

// index + offset in wrapping 32-bit arithmetic, read as signed.
inline std::int32_t int32Sum(std::uint32_t index, std::int64_t offset) noexcept {
  return static_cast<std::int32_t>(index + static_cast<std::uint32_t>(offset));
}

}  // namespace ORXBASE_NAMESPACE::detail
