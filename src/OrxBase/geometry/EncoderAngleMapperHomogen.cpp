/*
 * Converts between pulse indices and angles from a pulse count and a step. Construction, copying
 * and assignment all set both through init, which keeps them consistent. Each conversion passes
 * its index through one wrap helper, before scaling to an angle or after flooring one.
 */
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"

#include "OrxBase/geometry/AngleArithmetic_p.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(EncoderAngleMapperHomogen, EncoderAngleMapperInterface)

EncoderAngleMapperHomogen::EncoderAngleMapperHomogen(const std::uint32_t& pulsesPerRevolution) noexcept {
  init(pulsesPerRevolution);
}

EncoderAngleMapperHomogen::EncoderAngleMapperHomogen(const EncoderAngleMapperHomogen& other) noexcept
    : EncoderAngleMapperInterface(other) {
  copyFrom(other);
}

EncoderAngleMapperHomogen& EncoderAngleMapperHomogen::operator=(const EncoderAngleMapperHomogen& other) noexcept {
  copyFrom(other);
  return *this;
}

EncoderAngleMapperHomogen::~EncoderAngleMapperHomogen() = default;

void EncoderAngleMapperHomogen::copyFrom(const EncoderAngleMapperHomogen& other) noexcept {
  init(other.getEncoderPulsesPerRevolution());
}

void EncoderAngleMapperHomogen::init(const std::uint32_t& pulsesPerRevolution) noexcept {
  pulsesPerRevolution_ = pulsesPerRevolution == 0 ? PULSES_FOR_ZERO : pulsesPerRevolution;
  // Divides by the stored count, since the argument may still be 0.
  angleStep_ = detail::twoPi / static_cast<double>(pulsesPerRevolution_);
}

std::uint32_t EncoderAngleMapperHomogen::unwrappedEncoderIndex(std::int32_t k) const noexcept {
  const auto index = static_cast<std::uint32_t>(k);
  // Unsigned addition is modulo 2^32: for N = 4, -1 becomes 0xFFFFFFFF, and adding 4 gives 3.
  if (k < 0) return index + pulsesPerRevolution_;
  if (index >= pulsesPerRevolution_) return index - pulsesPerRevolution_;
  return index;
}

double EncoderAngleMapperHomogen::alphaFromEncoderIndex(std::uint32_t index) const {
  const std::uint32_t k = unwrappedEncoderIndex(static_cast<std::int32_t>(index));
  return (static_cast<double>(k) + 0.5) * angleStep_;
}

std::uint32_t EncoderAngleMapperHomogen::encoderIndexFromAlpha(double alpha) const {
  // Flooring keeps small negative angles in the last pulse: for N = 4, -0.1 gives -1, then 3.
  return unwrappedEncoderIndex(detail::int32Floor(alpha / angleStep_));
}

std::uint32_t EncoderAngleMapperHomogen::getEncoderPulsesPerRevolution() const { return pulsesPerRevolution_; }

}  // namespace ORXBASE_NAMESPACE
