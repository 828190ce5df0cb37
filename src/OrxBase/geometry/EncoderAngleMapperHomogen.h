// EncoderAngleMapperHomogen: the mapping of an ideal encoder, whose N pulses
// are evenly spaced over the revolution.
//
// Index i stands for the centre of its pulse interval, (i + 0.5) * 2π/N: index
// 0 lies half a step above 0, index N-1 half a step below 2π. The inverse
// gives the index whose interval [k * step, (k+1) * step) holds the angle.
// Both directions wrap by one revolution at most: indices are read as signed
// 32-bit values in [-N, 2N) and angles are expected in [-2π, 4π); farther
// values give indices outside [0, N).
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API EncoderAngleMapperHomogen : public EncoderAngleMapperInterface {
  ORX_DECLARE_CLASS(EncoderAngleMapperHomogen)

  // A pulse count of 0 is taken as 10, so that the step is always finite.
  static constexpr std::uint32_t PULSES_FOR_ZERO = 10;

  explicit EncoderAngleMapperHomogen(const std::uint32_t& pulsesPerRevolution) noexcept;
  // Copying takes the source's N through its getEncoderPulsesPerRevolution
  // and derives the step anew.
  EncoderAngleMapperHomogen(const EncoderAngleMapperHomogen& other) noexcept;
  EncoderAngleMapperHomogen& operator=(const EncoderAngleMapperHomogen& other) noexcept;
  ~EncoderAngleMapperHomogen() override;

  double alphaFromEncoderIndex(std::uint32_t index) const override;
  std::uint32_t encoderIndexFromAlpha(double alpha) const override;
  std::uint32_t getEncoderPulsesPerRevolution() const override;

  // 2π/N, the angle of one pulse.
  double getAngleStep() const noexcept { return angleStep_; }

 protected:
  void copyFrom(const EncoderAngleMapperHomogen& other) noexcept;
  void init(const std::uint32_t& pulsesPerRevolution) noexcept;

 private:
  // k < 0 gives N + k, k >= N gives k - N, N being added or subtracted once.
  std::uint32_t unwrappedEncoderIndex(std::int32_t k) const noexcept;

  std::uint32_t pulsesPerRevolution_ = PULSES_FOR_ZERO;
  double angleStep_ = 0.0;
};

}  // namespace ORXBASE_NAMESPACE
