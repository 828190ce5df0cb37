#include "OrxBase/geometry/SVec2ddMathInterf.h"

#include <cmath>
#include <limits>

#include "OrxBase/geometry/AngleArithmetic_p.h"
#include "OrxBase/geometry/Cosine_p.h"
#include "OrxBase/geometry/Trigonometry_p.h"

namespace ORXBASE_NAMESPACE {

double SVec2ddMathInterf::evalPhi() {
  double x = vector_->x;
  double y = vector_->y;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::numeric_limits<double>::quiet_NaN();
  double r = std::sqrt(x * x + y * y);
  // Scaling by 2^-600 is exact (but for a component so much smaller than the
  // other that it does not count for the direction), so c and s come out as
  // they would without the overflow.
  if (std::isinf(r)) {
    x = std::ldexp(x, -600);
    y = std::ldexp(y, -600);
    r = std::sqrt(x * x + y * y);
  }
  // round(r * 100000) == 0, with halves rounded away from zero.
  if (r * 100000 < 0.5) return 0.0;
  const double inverse = 1 / r;
  const double c = inverse * x;
  const double s = inverse * y;
  if (std::fabs(s) > std::fabs(c)) {
    const double phi = detail::arcCosine(c);
    return s < 0 ? detail::twoPi - phi : phi;
  }
  double phi = detail::arcSine(s);
  if (c < 0) phi = detail::pi - phi;
  if (phi < 0) phi += detail::twoPi;
  // A small negative angle plus 2π may round to 2π, which is the direction 0.
  return phi == detail::twoPi ? 0.0 : phi;
}

void SVec2ddMathInterf::setFromPhi(double angle) noexcept {
  vector_->x = detail::cosine(angle);
  vector_->y = detail::sine(angle);
}

}  // namespace ORXBASE_NAMESPACE
