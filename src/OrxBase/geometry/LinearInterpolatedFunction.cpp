/*
 * Builds a piecewise linear function segment by segment: each accepted sample completes the
 * segment its predecessor left open, and evaluation scans those segments from the left.
 */
#include "OrxBase/geometry/LinearInterpolatedFunction.h"

#include <cmath>

namespace ORXBASE_NAMESPACE {

void LinearInterpolatedFunction::addSample(const double& x, const double& y) {
  if (!samples_.empty()) {
    Sample& last = samples_.back();
    if (!(x > last.x)) return;
    last.endX = x;
    // The samples (1, 10) and (3, 20) give slope 5, so x = 2 later evaluates to 15.
    last.slope = (y - last.y) / (x - last.x);
  }
  samples_.push_back({x, y, 0.0, x});
}

bool LinearInterpolatedFunction::evaluateAt(const double& x, double& y) const noexcept {
  for (const Sample& sample : samples_) {
    // Past the first sample x already lies beyond the previous endX, so only the first sample or a
    // NaN fails here.
    if (!(x >= sample.x)) return false;
    if (x <= sample.endX) {
      y = (x - sample.x) * sample.slope + sample.y;
      return true;
    }
  }
  return false;
}

void LinearInterpolatedFunction::clear() noexcept { samples_.clear(); }

void LinearInterpolatedFunction::applyValueFactor(double factor) noexcept {
  for (Sample& sample : samples_) {
    sample.y *= factor;
    sample.slope *= factor;
  }
}

void LinearInterpolatedFunction::extractValues(std::vector<SVec2d<double>>& values) const {
  values.reserve(values.size() + samples_.size());
  for (const Sample& sample : samples_) values.push_back({sample.x, sample.y});
}

void LinearInterpolatedFunction::setValues(const std::vector<SVec2d<double>>& values) {
  clear();
  for (const SVec2d<double>& value : values) addSample(value.x, value.y);
}

}  // namespace ORXBASE_NAMESPACE
