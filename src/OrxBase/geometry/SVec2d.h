// SVec2d: a planar vector, x then y, held and copied by value.
//
// The piecewise-linear functions take and give their samples as
// SVec2d<double>; SVec2ddMathInterf turns one into its direction angle and
// back.
#pragma once

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {

template <class T>
struct SVec2d {
  T x{};
  T y{};

  friend bool operator==(const SVec2d&, const SVec2d&) = default;
};

}  // namespace ORXBASE_NAMESPACE
