// LinearInterpolatedFunction: a function of one variable given by samples
// and evaluated by linear interpolation between them.
//
// The samples are kept in the order they were added, with strictly
// increasing x: a sample whose x is not greater than the last one's (equal,
// smaller, or not a number) is dropped without notice. Each sample keeps the
// slope to the next one and the next one's x, computed when that one is
// added, so that evaluation multiplies and never divides. Evaluation walks
// the samples from the first, so its cost grows with the position of the
// sample found.
//
// A plain value: copies hold all samples; nothing is shared or synchronised.
#pragma once

#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/geometry/SVec2d.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API LinearInterpolatedFunction {
 public:
  LinearInterpolatedFunction() = default;
  LinearInterpolatedFunction(const LinearInterpolatedFunction& other) = default;
  LinearInterpolatedFunction& operator=(const LinearInterpolatedFunction& other) = default;
  ~LinearInterpolatedFunction() = default;

  // Appends the sample (x, y) if x is greater than the last sample's x. Any
  // x starts an empty function, NaN too; after a NaN no sample is greater,
  // so such a function keeps its one sample.
  void addSample(const double& x, const double& y);

  // True, with y the interpolated value, when x lies between the first and
  // the last sample's x, both included. At a sample's own x, y is that
  // sample's value: exactly at the first sample, otherwise as the segment
  // that ends there reaches it, within rounding. False, and y untouched,
  // otherwise (no samples, x outside, x not a number).
  [[nodiscard]] bool evaluateAt(const double& x, double& y) const noexcept;

  void clear() noexcept;

  // Multiplies every sample's value (and so every slope) by factor.
  void applyValueFactor(double factor) noexcept;

  // Appends (x, y) of every sample, in order, behind what values holds.
  void extractValues(std::vector<SVec2d<double>>& values) const;

  // clear, then addSample for each element in order.
  void setValues(const std::vector<SVec2d<double>>& values);

 private:
  struct Sample {
    double x;
    double y;
    // (y of the next sample - y) / (x of the next sample - x); 0 for the last.
    double slope;
    // The next sample's x; the sample's own x for the last.
    double endX;
  };

  std::vector<Sample> samples_;
};

}  // namespace ORXBASE_NAMESPACE
