// The cosine of the angle geometry: the same bits on every x86-64 machine.
//
// The C library's cos may choose, when the program starts, among variants
// for the processor's instruction sets (glibc picks an FMA variant where the
// processor has one), and those variants round some arguments differently.
// The calibrated encoder angles must not depend on the processor, so the
// library computes its cosines itself, from additions, subtractions and
// multiplications alone (the build never contracts them into fused
// multiply-adds): a reduction by π/2 in three parts, then the series of cos
// or sin of the remainder, its leading terms in double-double arithmetic.
// The result is the correctly rounded cosine but for arguments whose cosine
// lies within about a thousandth of a unit in the last place of a rounding
// boundary, and never more than one unit in the last place off.
//
// Arguments beyond a million radians, which the geometry never forms, are
// first reduced by the double nearest 2π; their cosine is that of the
// reduced argument. Infinities and NaN give NaN.
#pragma once

#include <cmath>
#include <cstdint>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::detail {

// An unevaluated sum hi + lo with |lo| at most half an ulp of hi.
struct DoubleDouble {
  double hi;
  double lo;
};

// a + b exactly.
inline DoubleDouble twoSum(double a, double b) noexcept {
  const double s = a + b;
  const double bPart = s - a;
  const double aPart = s - bPart;
  return {s, (a - aPart) + (b - bPart)};
}

// a + b exactly, for |a| >= |b| (or a = 0).
inline DoubleDouble fastTwoSum(double a, double b) noexcept {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly (Dekker's product with Veltkamp's split into 26-bit halves).
inline DoubleDouble twoProduct(double a, double b) noexcept {
  constexpr double splitter = 134217729.0;  // 2^27 + 1
  const double ta = splitter * a;
  const double aHi = ta - (ta - a);
  const double aLo = a - aHi;
  const double tb = splitter * b;
  const double bHi = tb - (tb - b);
  const double bLo = b - bHi;
  const double p = a * b;
  return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

// The rounded product of a double-double and a double-double constant,
// returned with the rounding error of its leading product.
inline DoubleDouble ddTimes(DoubleDouble a, DoubleDouble c) noexcept {
  const DoubleDouble p = twoProduct(a.hi, c.hi);
  return {p.hi, p.lo + (a.hi * c.lo + a.lo * c.hi)};
}

// cos(r) for |r| <= π/4 + a little: 1 - z/2 + z²/24 - z³ (1/6! - z/8! + ... - z^7/20!),
// z = r², with 1 - z/2 and z²/24 in double-double, the rest, below 3.2e-4,
// in double.
inline double cosineKernel(DoubleDouble r) noexcept {
  const double x = r.hi;
  const DoubleDouble xx = twoProduct(x, x);
  const double z = xx.hi;
  const double zLow = xx.lo + 2 * x * r.lo;  // r² = z + zLow
  const double half = 0.5 * z;
  const double w = 1.0 - half;
  const double wLow = (1.0 - w) - half;  // exact: 1 >= half
  constexpr DoubleDouble inverse24 = {0x1.5555555555555p-5, 0x1.5555555555555p-59};
  const DoubleDouble zz = twoProduct(z, z);
  const DoubleDouble quartic = ddTimes({zz.hi, zz.lo + 2 * z * zLow}, inverse24);
  // 1/6! ... 1/20! with alternating signs, by Estrin's scheme (short chains).
  const double z2 = zz.hi;
  const double z4 = z2 * z2;
  const double p01 = -0x1.6c16c16c16c17p-10 + z * 2.48015873015873e-05;
  const double p23 = -2.755731922398589e-07 + z * 2.08767569878681e-09;
  const double p45 = -1.1470745597729725e-11 + z * 4.779477332387385e-14;
  const double p67 = -1.5619206968586225e-16 + z * 4.110317623312165e-19;
  const double rest = z * z2 * ((p01 + z2 * p23) + z4 * (p45 + z2 * p67));
  const DoubleDouble sum = fastTwoSum(w, quartic.hi);  // w > 0.69 > z²/24
  return sum.hi + (sum.lo + ((wLow - 0.5 * zLow) + (quartic.lo + rest)));
}

// sin(r) for |r| <= π/4 + a little: r - r³/6 + r⁵/120 - r⁷ (1/7! - z/9! + ... - z^6/19!),
// z = r², with r, r³/6 and r⁵/120 in double-double, the rest, below 5e-5 r,
// in double.
inline double sineKernel(DoubleDouble r) noexcept {
  const double x = r.hi;
  const DoubleDouble xx = twoProduct(x, x);
  const double z = xx.hi;
  const DoubleDouble cube0 = twoProduct(z, x);
  const DoubleDouble cube = {cube0.hi, cube0.lo + xx.lo * x};
  const DoubleDouble fifth0 = twoProduct(cube.hi, z);
  const DoubleDouble fifth = {fifth0.hi, fifth0.lo + (cube.hi * xx.lo + cube.lo * z)};
  constexpr DoubleDouble minusInverse6 = {-0x1.5555555555555p-3, -0x1.5555555555555p-57};
  constexpr DoubleDouble inverse120 = {0x1.1111111111111p-7, 0x1.1111111111111p-63};
  const DoubleDouble third = ddTimes(cube, minusInverse6);
  const DoubleDouble fifthTerm = ddTimes(fifth, inverse120);
  // 1/7! ... 1/19! with alternating signs, by Estrin's scheme (short chains).
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double p01 = -0x1.a01a01a01a01ap-13 + z * 2.7557319223985893e-06;
  const double p23 = -2.505210838544172e-08 + z * 1.6059043836821613e-10;
  const double p45 = -7.647163731819816e-13 + z * 2.8114572543455206e-15;
  const double p6 = -8.22063524662433e-18;
  const double rest = fifth.hi * z * ((p01 + z2 * p23) + z4 * (p45 + z2 * p6));
  // sin(x + lo) = sin x + lo cos x, cos x being close enough to 1 - z/2 + z²/24.
  const double low = r.lo * (1.0 - z * (0.5 - z * 0x1.5555555555555p-5));
  const DoubleDouble head = fastTwoSum(x, third.hi);  // |x| > |x³/6|
  const DoubleDouble next = twoSum(head.hi, fifthTerm.hi);
  return next.hi + (next.lo + (head.lo + ((third.lo + fifthTerm.lo) + (rest + low))));
}

// Arguments beyond a million radians brought back by the double nearest to
// 2π (which costs about x * 4e-17 of accuracy), so that the quarter-turn
// reduction's k stays below 2^20.
inline double withoutWholeTurnsIfLarge(double x) noexcept {
  constexpr double largest = 1e6;
  constexpr double twoPiDouble = 6.283185307179586;
  return std::fabs(x) > largest ? std::fmod(x, twoPiDouble) : x;
}

constexpr double quarterPi = 0x1.921fb54442d18p-1;

// x (finite, below a million in magnitude) as k π/2 + r, with r a
// double-double within ±π/4 and quadrant = k mod 4.
struct QuarterTurns {
  DoubleDouble r;
  int quadrant;
};

inline QuarterTurns reduceByHalfPi(double x) noexcept {
  // π/2 is split into two parts of 33 bits, whose products with k (below
  // 2^20) are exact, and a rest.
  constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
  constexpr double halfPi1 = 0x1.921fb54400000p+0;
  constexpr double halfPi2 = 0x1.0b4611a600000p-34;
  constexpr double halfPi3 = 0x1.3198a2e037073p-69;
  // k = x * 2/π rounded to the nearest integer (ties to even): adding and
  // subtracting 1.5 * 2^52 leaves no fraction.
  constexpr double rounder = 0x1.8p52;
  const double k = (x * twoOverPi + rounder) - rounder;
  const double first = x - k * halfPi1;  // exact: x lies within a factor of two of k * halfPi1
  const DoubleDouble second = twoSum(first, -(k * halfPi2));
  return {twoSum(second.hi, second.lo - k * halfPi3), static_cast<int>(static_cast<std::int64_t>(k) & 3)};
}

inline double cosine(double x) noexcept {
  if (!std::isfinite(x)) return x - x;
  x = withoutWholeTurnsIfLarge(x);
  if (std::fabs(x) <= quarterPi) return cosineKernel({x, 0.0});
  const QuarterTurns reduced = reduceByHalfPi(x);
  switch (reduced.quadrant) {
    case 0:
      return cosineKernel(reduced.r);
    case 1:
      return -sineKernel(reduced.r);
    case 2:
      return -cosineKernel(reduced.r);
    default:
      return sineKernel(reduced.r);
  }
}

}  // namespace ORXBASE_NAMESPACE::detail
