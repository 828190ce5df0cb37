// SVec2ddMathInterf: the direction angle of a planar vector, and the unit
// vector of an angle.
//
// An interface object works on one SVec2d<double> that it is bound to when it
// is made and that it does not own: the vector must outlive it, and a
// temporary cannot be bound. Copies work on the same vector, and assigning
// one interface object to another binds it to the other's vector.
//
// Both directions give the same bits on every x86-64 machine: the library
// computes the sine, cosine, arcsine and arccosine itself instead of taking
// the C library's, which may round differently from one processor to the
// next.
#pragma once

#include "OrxBase/base/Export.h"
#include "OrxBase/geometry/SVec2d.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API SVec2ddMathInterf {
 public:
  explicit SVec2ddMathInterf(SVec2d<double>& vector) noexcept : vector_(&vector) {}
  SVec2ddMathInterf(SVec2d<double>&&) = delete;

  // The angle of the vector in [0, 2π), measured from the positive x axis
  // towards the positive y axis. A vector shorter than 0.000005 has the
  // angle 0. The angle is taken from the components divided by the length:
  // the arccosine of the x part where |y| > |x|, the arcsine of the y part
  // otherwise, each brought into its quadrant. A direction a rounding below
  // the positive x axis, whose angle would round to 2π, gives 0. A vector so
  // long that its squared length overflows is first scaled down by a power
  // of two, which keeps its direction. A vector with an infinite or NaN
  // component has no direction: NaN.
  double evalPhi();

  // Sets the vector to (cos angle, sin angle); NaN for an angle that is not
  // finite. Angles beyond a million radians are reduced by the double
  // nearest to 2π, which costs about angle × 4e-17 of accuracy (4e-9 at
  // 1e8): no angle of a scan comes near that.
  void setFromPhi(double angle) noexcept;

 private:
  SVec2d<double>* vector_;
};

}  // namespace ORXBASE_NAMESPACE
