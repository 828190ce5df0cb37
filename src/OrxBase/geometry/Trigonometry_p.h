// The sine, arcsine and arccosine of the angle geometry: the same bits on
// every x86-64 machine, like the cosine of Cosine_p.h.
//
// The C library's sin, asin and acos, like its cos, may pick a variant for
// the processor when the program starts, and those variants round some
// arguments differently. The planar angle of a vector and the vector of an
// angle must not depend on the processor, so the library computes these
// functions itself from additions, subtractions, multiplications, divisions
// and square roots (all correctly rounded by IEEE 754, and never contracted
// into fused multiply-adds by the build):
//
// - sine: the reduction by π/2 and the sine and cosine series of Cosine_p.h;
//   the result is the correctly rounded sine with the same rare exceptions as
//   the cosine, and never more than one unit in the last place off.
// - arcSine, arcCosine: the arcsine series in double-double arithmetic for
//   arguments up to 1/2, and beyond that the half-angle identities
//   asin x = π/2 - 2 asin √((1 - x)/2), acos x = 2 asin √((1 - x)/2) and
//   acos x = π - 2 asin √((1 + x)/2). The error before the final rounding is
//   below 2^-68 of the result, so the result is the correctly rounded value
//   but for arguments whose function value lies that close to a rounding
//   boundary; it is never more than one unit in the last place off.
//
// Arguments outside [-1, 1] and NaN give NaN for the inverses; infinities and
// NaN give NaN for the sine.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "OrxBase/geometry/Cosine_p.h"

namespace ORXBASE_NAMESPACE::detail {

// a + b for double-doubles without much cancellation between them (the
// leading parts of terms of one sign, or a difference that keeps at least
// half of its larger operand), renormalised so that hi is the rounded sum.
inline DoubleDouble ddSum(DoubleDouble a, DoubleDouble b) noexcept {
  const DoubleDouble s = twoSum(a.hi, b.hi);
  return fastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

inline double sine(double x) noexcept {
  if (!std::isfinite(x)) return x - x;
  // sin x rounds to x below 2^-26 (x³/6 is less than half a unit of x); this
  // also keeps the sign of a zero.
  if (std::fabs(x) < 0x1.0p-26) return x;
  x = withoutWholeTurnsIfLarge(x);
  if (std::fabs(x) <= quarterPi) return sineKernel({x, 0.0});
  const QuarterTurns reduced = reduceByHalfPi(x);
  switch (reduced.quadrant) {
    case 0:
      return sineKernel(reduced.r);
    case 1:
      return cosineKernel(reduced.r);
    case 2:
      return -sineKernel(reduced.r);
    default:
      return -cosineKernel(reduced.r);
  }
}

// asin(x) as a double-double for |x| <= 1/2 (x.lo at most half a unit of
// x.hi): x + x³ S(x²), where S(z) = Σ c_k z^(k-1), c_k = (2k)! / (4^k k!² (2k+1)),
// is summed up to k = 31 (the terms left out are below 2^-68 of S for
// z <= 1/4). c_1 ... c_6 and the sums they enter are double-doubles; the
// terms from c_7 on, below 2^-15 of S and all of one sign, are summed in
// double by Estrin's scheme (short chains).
inline DoubleDouble arcSineKernel(DoubleDouble x) noexcept {
  const DoubleDouble xx = twoProduct(x.hi, x.hi);
  const DoubleDouble z = fastTwoSum(xx.hi, xx.lo + 2 * x.hi * x.lo);
  // c_7 ... c_31.
  double e[] = {
      0x1.c99999999999ap-7, 0x1.7a87878787878p-7,  0x1.3fde50d79435ep-7,  0x1.12ef3cf3cf3cfp-7,  0x1.df3bd37a6f4dfp-8,
      0x1.a6863d70a3d71p-8, 0x1.782dda12f684cp-8,  0x1.51ba308d3dcb1p-8,  0x1.31683bdef7bdfp-8,  0x1.15ee9d45d1746p-8,
      0x1.fcaf8fb6db6dbp-9, 0x1.d3d2a8e0dd67dp-9,  0x1.b026f57b13b14p-9,  0x1.90cb77f60c7cep-9,  0x1.750de64d7d05fp-9,
      0x1.5c5f56efaaaabp-9, 0x1.464c0950f7d47p-9,  0x1.3275586c5f2f0p-9,  0x1.208d3570ae5a6p-9,  0x1.1052bc5fa960ap-9,
      0x1.018f963c229bfp-9, 0x1.e82be60d9127ep-10, 0x1.cf7dea5b6e830p-10, 0x1.b8d2e5667ce6cp-10, 0x1.a3f1ef82137eep-10,
  };
  // Each pass pairs neighbours, e[2i] + w e[2i+1], with w = z, z², z⁴, ...
  double w = z.hi;
  // (n counts the loop; w only follows it.)
  for (int n = static_cast<int>(sizeof e / sizeof e[0]); n > 1; n = (n + 1) / 2, w *= w) {  // NOLINT(cert-flp30-c)
    for (int i = 0; i < n / 2; ++i) e[i] = e[2 * i] + w * e[2 * i + 1];
    if (n % 2 != 0) e[n / 2] = e[n - 1];
  }
  // c_6 ... c_1 by Horner's scheme in double-double: s = c + z s. Each term
  // of the series is at least three times the rest behind it, so c.hi + the
  // product's leading part is summed exactly by fastTwoSum, and the low parts
  // are carried unrenormalised (the leading part alone goes on to the next
  // product, which keeps the chain from step to step short).
  constexpr DoubleDouble cdd[] = {
      {0x1.1c4ec4ec4ec4fp-6, -0x1.d89d89d89d89ep-61}, {0x1.6e8ba2e8ba2e9p-6, -0x1.1745d1745d174p-60},
      {0x1.f1c71c71c71c7p-6, 0x1.c71c71c71c71cp-62},  {0x1.6db6db6db6db7p-5, -0x1.2492492492492p-60},
      {0x1.3333333333333p-4, 0x1.999999999999ap-59},  {0x1.5555555555555p-3, 0x1.5555555555555p-57},
  };
  DoubleDouble s = {e[0], 0.0};
  for (const DoubleDouble& c : cdd) {
    const DoubleDouble p = twoProduct(z.hi, s.hi);
    const DoubleDouble h = fastTwoSum(c.hi, p.hi);
    s = {h.hi, h.lo + ((c.lo + p.lo) + (z.hi * s.lo + z.lo * s.hi))};
  }
  // x³ S, then x + x³ S (x³ S is below a twentieth of x).
  const DoubleDouble cube0 = twoProduct(x.hi, z.hi);
  const DoubleDouble cube = {cube0.hi, cube0.lo + (x.hi * z.lo + x.lo * z.hi)};
  const DoubleDouble q = twoProduct(cube.hi, s.hi);
  const DoubleDouble sum = fastTwoSum(x.hi, q.hi);
  return fastTwoSum(sum.hi, sum.lo + (x.lo + (q.lo + (cube.hi * s.lo + cube.lo * s.hi))));
}

// √z as a double-double, for 0 <= z <= 1/2.
inline DoubleDouble squareRootDD(double z) noexcept {
  const double w = std::sqrt(z);
  if (w == 0.0) return {w, 0.0};
  const DoubleDouble ww = twoProduct(w, w);
  return {w, ((z - ww.hi) - ww.lo) / (w + w)};  // z - ww.hi is exact: ww.hi lies within an ulp of z
}

inline constexpr DoubleDouble halfPiDD = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr DoubleDouble piDD = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

inline DoubleDouble negated(DoubleDouble a) noexcept { return {-a.hi, -a.lo}; }
inline DoubleDouble doubled(DoubleDouble a) noexcept { return {2 * a.hi, 2 * a.lo}; }

inline double arcSine(double x) noexcept {
  const double a = std::fabs(x);
  if (!(a <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  // asin x rounds to x below 2^-27; this also keeps the sign of a zero.
  if (a < 0x1.0p-27) return x;
  if (a <= 0.5) return arcSineKernel({x, 0.0}).hi;
  // 1 - a and the halving are exact for a in [1/2, 1].
  const DoubleDouble half = arcSineKernel(squareRootDD((1.0 - a) * 0.5));
  const double result = ddSum(halfPiDD, negated(doubled(half))).hi;
  return x < 0 ? -result : result;
}

inline double arcCosine(double x) noexcept {
  if (!(std::fabs(x) <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  if (std::fabs(x) <= 0.5) return ddSum(halfPiDD, negated(arcSineKernel({x, 0.0}))).hi;
  // 1 - x and 1 + x are exact for |x| in [1/2, 1].
  if (x > 0) return 2 * arcSineKernel(squareRootDD((1.0 - x) * 0.5)).hi;
  return ddSum(piDD, negated(doubled(arcSineKernel(squareRootDD((1.0 + x) * 0.5))))).hi;
}

}  // namespace ORXBASE_NAMESPACE::detail
