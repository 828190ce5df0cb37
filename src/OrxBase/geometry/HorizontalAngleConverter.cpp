#include "OrxBase/geometry/HorizontalAngleConverter.h"

#include <cmath>
#include <utility>

#include "OrxBase/geometry/AngleArithmetic_p.h"
#include "OrxBase/os/ContractCheck.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(HorizontalAngleConverter, BaseNode)

namespace {

// An angle brought into [0, 2π] by whole turns. Anything not >= 0 (negative,
// or not a number) is measured back from 2π, so a negative whole number of
// turns gives 2π, not 0.
double angleInTurn(double x) noexcept {
  double whole;
  if (!(x >= 0)) return detail::twoPi - std::modf(x * -detail::inverseTwoPi, &whole) * detail::twoPi;
  if (x >= detail::twoPi) return std::modf(x * detail::inverseTwoPi, &whole) * detail::twoPi;
  return x;
}

// The count that the 21-bit counter's reading stands for.
double countFromPosition(double position) noexcept {
  if (position > HorizontalAngleConverter::HIGHEST_POSITIVE_POSITION) {
    return position - HorizontalAngleConverter::COUNTER_RANGE;
  }
  return position;
}

// The pulses from one count to another along the shorter way round a
// revolution of n pulses, in [-n/2, n/2): the encoder counterpart of an angle
// difference in [-π, π). Not-finite differences are left as they are.
double countDifferenceInHalfOpenTurn(double delta, std::uint32_t n) noexcept {
  if (!std::isfinite(delta) || n == 0) return delta;
  const double turn = static_cast<double>(n);
  const double halfTurn = turn * 0.5;
  if (std::fabs(delta) > 256 * turn) delta = std::fmod(delta, turn);
  while (delta >= halfTurn) delta -= turn;
  while (delta < -halfTurn) delta += turn;
  return delta;
}

}  // namespace

HorizontalAngleConverter::HorizontalAngleConverter(SmartPtr<const EncoderAngleMapperInterface> mapper) noexcept
    : encoderAngleMapper_(std::move(mapper)) {
  (void)ORX_CHECK(encoderAngleMapper_ != nullptr);
}

HorizontalAngleConverter::~HorizontalAngleConverter() = default;

void HorizontalAngleConverter::setEncoderAngleMapper(SmartPtr<const EncoderAngleMapperInterface> mapper) noexcept {
  if (!ORX_CHECK(mapper != nullptr)) return;
  encoderAngleMapper_ = std::move(mapper);
}

double HorizontalAngleConverter::alphaOfPulse(std::int32_t pulse) const {
  return encoderAngleMapper_->alphaFromEncoderIndex(static_cast<std::uint32_t>(pulse));
}

double HorizontalAngleConverter::angleFromEncoderIndex(double position) const {
  const std::uint32_t n = encoderAngleMapper_->getEncoderPulsesPerRevolution();
  double whole;
  const double fraction = std::modf(countFromPosition(position), &whole);
  const std::int32_t pulse = detail::wrapIndex(detail::int32TowardZero(whole), n);
  if (fraction == 0) return angleInTurn(alphaOfPulse(pulse));

  // The pulses on either side and the position between them. A negative
  // zero whole part (a position between -1 and 0) counts as >= 0: the angle
  // is then extrapolated below pulse 0 from pulses 0 and 1.
  std::int32_t upper = pulse;
  std::int32_t lower = pulse;
  double t = fraction;
  if (whole >= 0) {
    upper = detail::int32Sum(static_cast<std::uint32_t>(pulse), 1);  // the mapper wraps it
  } else {
    lower = detail::wrapIndex(detail::int32Sum(static_cast<std::uint32_t>(pulse), -1), n);
    t = fraction + 1;
  }
  const double a1 = angleInTurn(alphaOfPulse(upper));
  const double a0 = angleInTurn(alphaOfPulse(lower));
  double step = angleInTurn(a1 - a0);
  if (step > detail::pi) {
    step -= detail::twoPi;
  } else if (step <= -detail::pi) {
    step += detail::twoPi;
  }
  return angleInTurn(step * t + a0);
}

double HorizontalAngleConverter::encoderIndexFromAngle(double angle) const {
  return static_cast<double>(encoderAngleMapper_->encoderIndexFromAlpha(angle));
}

void HorizontalAngleConverter::computeScanHalfAngles(double startPosition, double endPosition,
                                                     std::uint32_t stepsBefore, std::uint32_t stepsPerIncrement,
                                                     std::uint32_t stepsPerHalf, double& startOfHalf,
                                                     double& positionIncrement, double& angleOfStart,
                                                     double& angleIncrement) const {
  const std::uint32_t n = encoderAngleMapper_->getEncoderPulsesPerRevolution();
  const double before = static_cast<double>(stepsBefore);
  const double perIncrement = static_cast<double>(stepsPerIncrement);
  const double w = 1 / static_cast<double>(stepsPerHalf);

  double sweep = endPosition - startPosition;
  if (endPosition < startPosition) {
    sweep = countDifferenceInHalfOpenTurn(countFromPosition(endPosition) - countFromPosition(startPosition), n);
  }
  const double halfSweep = sweep * 0.5;
  const double positionStep = w * halfSweep;

  const double a1 = angleFromEncoderIndex(endPosition);
  const double a0 = angleFromEncoderIndex(startPosition);
  const double halfAngle = detail::angleDifferenceInHalfOpenTurn(a1 - a0) * 0.5;
  const double angleStep = w * halfAngle;

  double start = (halfSweep + startPosition) - before * positionStep;
  if (start < 0) start += static_cast<double>(n);
  startOfHalf = start;
  positionIncrement = perIncrement * positionStep;
  angleOfStart = (halfAngle + a0) - before * angleStep;
  angleIncrement = perIncrement * angleStep;
}

}  // namespace ORXBASE_NAMESPACE
