/*
 * Turns row numbers into mirror angles and back by passing through the scan line index, the common
 * currency of both directions. Going forward, a row becomes a scan line index, then an encoder
 * index, which the mapper turns into alpha and the trigger offset shifts into theta. Going back,
 * the nearest-row search asks the mapper for an encoder index and refines it by comparing
 * neighbouring points. The range search builds on both directions. All of them rely on the
 * first-row indices and subsampling that init stores.
 */
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "OrxBase/geometry/AngleArithmetic_p.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScanDataRowToThetaConverter, BaseNode)

namespace {

constexpr std::uint32_t maxOversample = 4;
// The weight of one step of the 8-bit interpolation value.
constexpr double vdWeightStep = 1.0 / 255;
// Compares exactly, so the build stops if the division ever yields a different double and
// interpolated angles would shift.
static_assert(vdWeightStep == 0.00392156862745098);

}  // namespace

ScanDataRowToThetaConverter::ScanDataRowToThetaConverter(SmartPtr<const EncoderAngleMapperInterface> mapper) noexcept
    : encoderAngleMapper_(std::move(mapper)) {}

ScanDataRowToThetaConverter::~ScanDataRowToThetaConverter() = default;

void ScanDataRowToThetaConverter::init(const std::uint32_t (&encoderIndexOfFirstRow)[2],
                                       const std::uint32_t& subsampling, const double& triggerOffset,
                                       const std::uint32_t& oversample) noexcept {
  encoderIndexOfFirstRow_[FirstHalf] = encoderIndexOfFirstRow[FirstHalf];
  encoderIndexOfFirstRow_[SecondHalf] = encoderIndexOfFirstRow[SecondHalf];
  subsampling_ = subsampling == 0 ? 1 : subsampling;
  triggerOffset_ = triggerOffset;
  oversample_ = (oversample >= 1 && oversample <= maxOversample) ? oversample : 1;
  for (int half : {FirstHalf, SecondHalf}) {
    // Divides by subsampling_, so it must follow the assignment above. The remainder is dropped:
    // encoder index 19999 with subsampling 3 gives scan line index 6666.
    scanLineIndexOfFirstRow_[half] = scanLineIndexFromEncoderIndex(encoderIndexOfFirstRow_[half]);
  }
}

void ScanDataRowToThetaConverter::setEncoderAngleMapper(SmartPtr<const EncoderAngleMapperInterface> mapper) noexcept {
  // The stored scan line indices depend only on subsampling_, so they stay valid without another
  // init.
  encoderAngleMapper_ = std::move(mapper);
}

std::uint32_t ScanDataRowToThetaConverter::sizeOfScanline() const {
  // Whole points only: 40000 pulses with subsampling 3 give 13333.
  return encoderAngleMapper_->getEncoderPulsesPerRevolution() / subsampling_;
}

double ScanDataRowToThetaConverter::alphaOfScanLineIndex(std::uint32_t scanLineIndex) const {
  return encoderAngleMapper_->alphaFromEncoderIndex(encoderIndexFromScanLineIndex(scanLineIndex));
}

std::uint32_t ScanDataRowToThetaConverter::scanLineIndexFromRow(std::uint32_t row, ScanHalf half) const {
  const std::uint32_t size = sizeOfScanline();
  const std::uint32_t r = std::min(row, size / 2);
  if (half == FirstHalf) {
    const std::uint32_t f0 = scanLineIndexOfFirstRow_[FirstHalf];
    // Adding size first keeps the unsigned result from wrapping: with size 16, f0 = 7 and r = 8
    // this is 15.
    return f0 >= r ? f0 - r : size + f0 - r;
  }
  const std::uint32_t s = r + scanLineIndexOfFirstRow_[SecondHalf];
  // One subtraction is enough while the second half's first index is below size, because r is at
  // most size / 2.
  return s >= size ? s - size : s;
}

std::uint32_t ScanDataRowToThetaConverter::rowFromScanLineIndex(std::uint32_t scanLineIndex,
                                                                ScanHalf& half) const noexcept {
  const std::uint32_t f0 = scanLineIndexOfFirstRow_[FirstHalf];
  if (scanLineIndex > f0) {
    half = SecondHalf;
    return scanLineIndex - scanLineIndexOfFirstRow_[SecondHalf];
  }
  half = FirstHalf;
  return f0 - scanLineIndex;
}

double ScanDataRowToThetaConverter::thetaFromAlpha(double alpha, ScanHalf half) const noexcept {
  const double t = alpha - (triggerOffset_ + detail::halfPi);
  // The second half is mirrored about π/2: with trigger offset 0, alpha = 5π/4 gives t = 3π/4 and
  // theta π/4.
  return half == FirstHalf ? t : detail::pi - t;
}

double ScanDataRowToThetaConverter::alphaFromTheta(double theta, ScanHalf half) const noexcept {
  if (half == FirstHalf) return triggerOffset_ + detail::halfPi + theta;
  return triggerOffset_ + detail::halfPi + (detail::pi - theta);
}

double ScanDataRowToThetaConverter::thetaFromRow(std::uint32_t row, ScanHalf half) const {
  return thetaFromAlpha(alphaOfScanLineIndex(scanLineIndexFromRow(row, half)), half);
}

std::pair<std::uint32_t, std::uint32_t> ScanDataRowToThetaConverter::rowRangeFromOversampledRow(
    std::uint32_t row, const std::uint32_t& oversample, ScanHalf /*half*/) noexcept {
  if (oversample % 2 == 1) {
    const std::uint32_t middle = oversample * row + (oversample - 1) / 2;
    return {middle, middle};
  }
  // For oversample 4 and row 1, last is 4 + 2 = 6, giving rows 5 and 6.
  const std::uint32_t last = oversample * row + oversample / 2;
  return {last - 1, last};
}

double ScanDataRowToThetaConverter::thetaFromRowWithOversample(std::uint32_t row, ScanHalf half) const {
  const auto [first, last] = rowRangeFromOversampledRow(row, oversample_, half);
  if (first == last) return thetaFromRow(first, half);
  return (thetaFromRow(first, half) + thetaFromRow(last, half)) * 0.5;
}

double ScanDataRowToThetaConverter::thetaFromRowVd(std::uint32_t row, unsigned char v, ScanHalf half) const {
  const std::uint32_t s = scanLineIndexFromRow(row, half);
  // Point 0 stands in for its own predecessor, since s - 1 would wrap. In the first half the point
  // before is the next higher row, as indices fall there.
  const std::uint32_t before = s == 0 ? 0 : s - 1;
  const double w = static_cast<double>(v) * vdWeightStep;
  const double alpha = alphaOfScanLineIndex(before) * (1 - w) + alphaOfScanLineIndex(s) * w;
  return thetaFromAlpha(alpha, half);
}

std::uint32_t ScanDataRowToThetaConverter::nearestRowFromTheta(double theta, ScanHalf half) const {
  const double t = half == FirstHalf ? theta : detail::pi - theta;
  const double alpha = (triggerOffset_ + detail::halfPi) + t;
  // The division by subsampling rounds down to a measured point, so the following point may be
  // nearer and both are compared. With a NaN angle the comparison is false and s stays.
  std::uint32_t s = scanLineIndexFromEncoderIndex(encoderAngleMapper_->encoderIndexFromAlpha(alpha));
  const double below = std::fabs(alpha - alphaOfScanLineIndex(s));
  const double above = std::fabs(alpha - alphaOfScanLineIndex(s + 1));
  if (below >= above) ++s;

  const std::uint32_t f0 = scanLineIndexOfFirstRow_[FirstHalf];
  const std::uint32_t f1 = scanLineIndexOfFirstRow_[SecondHalf];
  // Clamping to the requested half also keeps the subtraction below from wrapping: with f0 = 7, a
  // first-half s of 8 becomes 7, hence row 0.
  s = half == FirstHalf ? std::min(s, f0) : std::max(s, f1);
  return s <= f0 ? f0 - s : s - f1;
}

void ScanDataRowToThetaConverter::computeIncludingRowRange(double thetaA, double thetaB, std::uint32_t& firstRow,
                                                           std::uint32_t& lastRow) const {
  const double hi = std::max(thetaA, thetaB);
  const double lo = std::min(thetaA, thetaB);

  ScanHalf halfOfLastPoint;
  const std::uint32_t rowOfLastPoint = rowFromScanLineIndex(sizeOfScanline() - 1, halfOfLastPoint);
  // The last row that exists in both halves: with 16 points, f0 = 3 and f1 = 4, the halves end at
  // rows 3 and 11, so it is 3.
  const std::uint32_t maxRow = std::min(rowOfLastPoint, scanLineIndexOfFirstRow_[FirstHalf]);

  // Theta falls as rows grow, so the larger angle gives the first row.
  std::uint32_t first = nearestRowFromTheta(hi, FirstHalf);
  std::uint32_t last = std::min(nearestRowFromTheta(lo, FirstHalf), maxRow);
  // The halves' rows need not line up, so each half tests the bound the previous one left. With 16
  // evenly spaced points, f0 = 7, f1 = 8 and both angles 0.5, row 2 (theta 0.589) is nearest; last
  // then moves to row 3 (0.196), and first stays.
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    if (first != 0 && thetaFromRow(first, half) < hi) --first;
    if (last < maxRow && thetaFromRow(last, half) > lo) ++last;
  }
  firstRow = first;
  lastRow = last;
}

}  // namespace ORXBASE_NAMESPACE
