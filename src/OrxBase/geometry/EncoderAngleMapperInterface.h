// EncoderAngleMapperInterface: the conversion between the pulse index of an
// axis encoder and the axis angle (alpha, radians).
//
// An encoder index counts pulses within one revolution, 0 ... N-1, where N is
// the encoder's number of pulses per revolution. Every angle conversion of the
// scanner geometry goes through a mapper, so the same code serves an ideal
// encoder (EncoderAngleMapperHomogen) and a calibrated one
// (EncoderAngleMapperCalib). Mappers are shared as
// SmartPtr<const EncoderAngleMapperInterface>; once built and filled they are
// not changed, and their conversions, being const and cache-free, may then be
// called from any number of threads.
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API EncoderAngleMapperInterface : public BaseNode {
  ORX_DECLARE_CLASS(EncoderAngleMapperInterface)

  // The angle of the centre of the pulse interval of an index.
  virtual double alphaFromEncoderIndex(std::uint32_t index) const = 0;
  // The index whose angle is nearest to alpha.
  virtual std::uint32_t encoderIndexFromAlpha(double alpha) const = 0;
  // N; never 0 for the library's mappers.
  virtual std::uint32_t getEncoderPulsesPerRevolution() const = 0;

 protected:
  EncoderAngleMapperInterface() noexcept = default;
  EncoderAngleMapperInterface(const EncoderAngleMapperInterface& other) noexcept = default;
  EncoderAngleMapperInterface& operator=(const EncoderAngleMapperInterface& other) noexcept = default;
  ~EncoderAngleMapperInterface() override;
};

}  // namespace ORXBASE_NAMESPACE
