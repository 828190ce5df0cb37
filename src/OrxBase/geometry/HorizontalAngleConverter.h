// HorizontalAngleConverter: the conversion between positions of the
// horizontal axis, as its encoder reads them, and horizontal angles, through
// the axis's encoder angle mapper.
//
// A position is a real number: a whole pulse index plus a fraction between
// two pulses. The axis counter wraps at 2^21, so positions above 2^20 are
// negative counts (position - 2^21), which wrap into the revolution. Between
// two pulses the angle is interpolated along the shorter arc; at a whole
// position it is the mapper's angle of the pulse. Angles come out in
// [0, 2π]; a position that is not a number gives NaN.
//
// computeScanHalfAngles derives, from the positions at the two ends of a
// horizontal sweep, the start values and the increments of position and of
// angle for a scan half.
//
// The conversions are const and keep no caches; setEncoderAngleMapper and
// assignment must not overlap with them.
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API HorizontalAngleConverter : public BaseNode {
  ORX_DECLARE_CLASS(HorizontalAngleConverter)

  // Positions above this are negative counts of the 21-bit counter.
  static constexpr double HIGHEST_POSITIVE_POSITION = 1048576.0;  // 2^20
  static constexpr double COUNTER_RANGE = 2097152.0;              // 2^21

  // The mapper must not be null (a contract violation).
  explicit HorizontalAngleConverter(SmartPtr<const EncoderAngleMapperInterface> mapper) noexcept;
  // Copies share the mapper.
  HorizontalAngleConverter(const HorizontalAngleConverter& other) noexcept = default;
  HorizontalAngleConverter& operator=(const HorizontalAngleConverter& other) noexcept = default;
  ~HorizontalAngleConverter() override;

  // A null mapper is a contract violation and leaves the mapper as it was.
  void setEncoderAngleMapper(SmartPtr<const EncoderAngleMapperInterface> mapper) noexcept;
  SmartPtr<const EncoderAngleMapperInterface> getEncoderAngleMapper() const noexcept { return encoderAngleMapper_; }

  double angleFromEncoderIndex(double position) const;
  // The mapper's index of the angle, a whole number.
  double encoderIndexFromAngle(double angle) const;

  // For the sweep from startPosition to endPosition, a step being 1/stepsPerHalf
  // of the half sweep:
  //   startOfHalf      the position stepsBefore steps before the middle of the
  //                    sweep, brought into the revolution once when negative;
  //   positionIncrement  the position change of stepsPerIncrement steps;
  //   angleOfStart     the angle stepsBefore steps before the middle (not
  //                    normalised; it may be negative);
  //   angleIncrement   the angle change of stepsPerIncrement steps.
  // The angle sweep is the shorter arc from the start's angle to the end's,
  // turned into [-π, π) (so half a revolution counts as -π). When the end
  // position lies below the start, the sweep crossed the counter's zero: the
  // position sweep is then the difference of the two counts taken whole
  // revolutions into [-N/2, N/2), which is the same arc as the angle sweep.
  void computeScanHalfAngles(double startPosition, double endPosition, std::uint32_t stepsBefore,
                             std::uint32_t stepsPerIncrement, std::uint32_t stepsPerHalf, double& startOfHalf,
                             double& positionIncrement, double& angleOfStart, double& angleIncrement) const;

 private:
  double alphaOfPulse(std::int32_t pulse) const;

  SmartPtr<const EncoderAngleMapperInterface> encoderAngleMapper_;
};

}  // namespace ORXBASE_NAMESPACE
