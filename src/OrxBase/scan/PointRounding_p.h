// The rounding of the point codec: halves away from zero, and the way a
// rounded double becomes a stored integer. Kept apart so that the tests can
// hold them against the plain definitions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::pointrounding {

inline constexpr double TWO_POW_52 = 4503599627370496.0;
inline constexpr double TWO_POW_63 = 9223372036854775808.0;

// floor(y) for y >= 0.5, for infinity and for NaN (returned as they are).
// Below 2^52 truncation is floor for a positive y; from 2^52 on every double
// is whole already. One conversion each way instead of a call into libm.
inline double floorOfPositive(double y) noexcept {
  if (y < TWO_POW_52) return static_cast<double>(static_cast<std::int64_t>(y));
  return y;
}

// Round half away from zero: floor(x + 0.5) for x >= 0, -floor(0.5 - x)
// otherwise (NaN included, which stays NaN). x + 0.5 is rounded to double
// first, as written.
inline double roundHalfAwayFromZero(double x) noexcept {
  if (x >= 0.0) return floorOfPositive(x + 0.5);
  return -floorOfPositive(0.5 - x);
}

// A whole double as a 64-bit integer; 0 when no 64-bit integer holds it
// (infinity, NaN, beyond the range).
inline std::int64_t int64FromWhole(double whole) noexcept {
  if (whole >= -TWO_POW_63 && whole < TWO_POW_63) return static_cast<std::int64_t>(whole);
  return 0;
}

// int64FromWhole(roundHalfAwayFromZero(x)) with one conversion and no
// branch, for the per-point paths. x + copysign(0.5, x) is x + 0.5 for
// x >= 0 and exactly -(0.5 - x) below (rounding to nearest is symmetric), so
// truncating it is floor(x + 0.5) and -floor(0.5 - x) respectively.
// The processor's truncation gives the lowest integer for every value out of
// range and for NaN, which only -2^63 itself truly converts to.
inline std::int64_t int64FromRounding(double x) noexcept {
  const double t = x + std::copysign(0.5, x);
#if defined(__SSE2__)
  const std::int64_t r = _mm_cvttsd_si64(_mm_set_sd(t));
  return r == std::numeric_limits<std::int64_t>::min() && t != -TWO_POW_63 ? 0 : r;
#else
  return t >= -TWO_POW_63 && t < TWO_POW_63 ? static_cast<std::int64_t>(t) : 0;
#endif
}

// The low 32 bits, as a signed int.
inline int intFromInt64(std::int64_t value) noexcept { return static_cast<int>(static_cast<std::uint32_t>(value)); }
inline int intFromRounding(double x) noexcept { return intFromInt64(int64FromRounding(x)); }

// The low 16 bits: a coded phase wraps modulo 65536.
inline unsigned short codedFromRounding(double x) noexcept {
  return static_cast<unsigned short>(static_cast<std::uint64_t>(int64FromRounding(x)));
}

}  // namespace ORXBASE_NAMESPACE::pointrounding
