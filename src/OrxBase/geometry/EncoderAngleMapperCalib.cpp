#include "OrxBase/geometry/EncoderAngleMapperCalib.h"

#include <cmath>

#include "OrxBase/geometry/AngleArithmetic_p.h"
#include "OrxBase/geometry/Cosine_p.h"
#include "OrxBase/os/ContractCheck.h"

namespace Orxv4m8p0i23502t0 {

ORX_DEFINE_CLASS(EncoderAngleMapperCalib, EncoderAngleMapperInterface)

namespace {

// How many indices beyond its start the inverse tries: the whole steps of
// maxDeviation. Offsets of a revolution or more would only repeat indices
// already tried, which can never be strictly nearer, so they are not tried;
// nor are any for a bound that is not a number.
std::uint32_t searchOffsetsFor(double maxDeviation, std::uint32_t n) noexcept {
  const double span = maxDeviation / (detail::twoPi / static_cast<double>(n));
  if (!(span >= 1.0)) return 0;
  if (span >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<std::uint32_t>(span);
}

}  // namespace

EncoderAngleMapperCalib::EncoderAngleMapperCalib(const std::uint32_t& pulsesPerRevolution,
                                                 const CompressedEncoderCalibParams& params)
    : homogenMapper_(makeNode<EncoderAngleMapperHomogen>(pulsesPerRevolution)) {
  setCalibParams(params);
}

EncoderAngleMapperCalib::~EncoderAngleMapperCalib() = default;

bool EncoderAngleMapperCalib::copyFrom(const EncoderAngleMapperCalib* other) {
  if (!ORX_CHECK(other != nullptr)) return false;
  homogenMapper_ = makeNode<EncoderAngleMapperHomogen>(other->homogenMapper_->getEncoderPulsesPerRevolution());
  setCalibParams(other->calibParams_);
  return true;
}

void EncoderAngleMapperCalib::setCalibParams(const CompressedEncoderCalibParams& params) {
  calibParams_ = params;
  double sum = 0.0;
  for (const EncoderCalibTerm& term : calibParams_.terms) sum += std::fabs(term.amplitude);
  maxDeviation_ = sum;
}

// The even mapper is always one that this class created, never a class
// derived from it, so its operations are called without virtual dispatch.
double EncoderAngleMapperCalib::calibratedAlpha(std::uint32_t index) const noexcept {
  return homogenMapper_->EncoderAngleMapperHomogen::alphaFromEncoderIndex(index) + getDeviationForEncIndex(index);
}

// The cosines are the library's own, so that the angles have the same bits on
// every processor (see Cosine_p.h).
double EncoderAngleMapperCalib::getDeviationForEncIndex(std::uint32_t index) const noexcept {
  if (calibParams_.terms.empty()) return 0.0;
  const double i = static_cast<double>(index);
  const double perPulse = 1.0 / static_cast<double>(homogenMapper_->EncoderAngleMapperHomogen::getEncoderPulsesPerRevolution());
  double deviation = 0.0;
  for (const EncoderCalibTerm& term : calibParams_.terms) {
    const double x = perPulse * term.frequency * i;
    double whole;
    const double f = std::modf(x, &whole);
    deviation += term.amplitude * detail::cosine(detail::twoPi * f + term.phase);
  }
  return deviation;
}

double EncoderAngleMapperCalib::alphaFromEncoderIndex(std::uint32_t index) const { return calibratedAlpha(index); }

std::uint32_t EncoderAngleMapperCalib::encoderIndexFromAlpha(double alpha) const {
  const std::uint32_t n = homogenMapper_->EncoderAngleMapperHomogen::getEncoderPulsesPerRevolution();
  const std::uint32_t start = homogenMapper_->EncoderAngleMapperHomogen::encoderIndexFromAlpha(alpha);
  const double startError = detail::angleDifferenceInHalfOpenTurn(calibratedAlpha(start) - alpha);
  // The calibrated angle rises with the index, so the nearer index lies
  // below the start when the start's angle is above alpha.
  const std::int64_t direction = startError > 0 ? -1 : 1;

  const std::uint32_t offsets = searchOffsetsFor(maxDeviation_, n);
  // The best index starts as the start wrapped into the revolution; that
  // is the start itself unless alpha lay outside the range that the even
  // mapper wraps.
  std::uint32_t bestOffset = 0;
  const auto wrappedStart = static_cast<std::uint32_t>(detail::wrapIndex(detail::int32Sum(start, 0), n));
  double bestError = wrappedStart == start
                         ? std::fabs(startError)
                         : std::fabs(detail::angleDifferenceInHalfOpenTurn(calibratedAlpha(wrappedStart) - alpha));
  for (std::uint32_t k = 1; k <= offsets; ++k) {
    const std::int32_t candidate = detail::wrapIndex(detail::int32Sum(start, direction * k), n);
    const double error =
        std::fabs(detail::angleDifferenceInHalfOpenTurn(calibratedAlpha(static_cast<std::uint32_t>(candidate)) - alpha));
    if (error < bestError) {
      bestOffset = k;
      bestError = error;
    }
  }
  return static_cast<std::uint32_t>(detail::wrapIndex(detail::int32Sum(start, direction * bestOffset), n));
}

std::uint32_t EncoderAngleMapperCalib::getEncoderPulsesPerRevolution() const {
  return homogenMapper_->EncoderAngleMapperHomogen::getEncoderPulsesPerRevolution();
}

}  // namespace Orxv4m8p0i23502t0
