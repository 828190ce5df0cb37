// ScanDataRowToThetaConverter: the conversions between the row of a point in
// a scan half, its index in the scan line, its encoder index, the mirror
// angle alpha and the vertical angle theta of the row.
//
// One mirror revolution is one scan line of L = N / subsampling points, point
// s being measured at encoder index s * subsampling. The two half circles on
// either side of the top are the scan halves; within a half the points are
// counted as rows from the top: row r of the first half is point f0 - r
// (wrapping past point 0 to the end of the line), row r of the second half
// point f1 + r, where f0 and f1 are the scan line indices of the halves'
// first rows. Theta is alpha - (triggerOffset + π/2) in the first half and
// π minus that in the second, so it is π/2 where the halves meet and falls
// as the row grows in both. Rows at or beyond L / 2 are taken as L / 2.
//
// The converter keeps no caches: its conversions are const and only read the
// settings and the mapper, so once set up it may be used from any number of
// threads. init, setEncoderAngleMapper and assignment must not overlap with
// conversions. Every conversion that needs an angle or N uses the mapper,
// which must be set.
#pragma once

#include <cstdint>
#include <utility>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"
#include "OrxBase/geometry/ScanHalf.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanDataRowToThetaConverter : public BaseNode {
  ORX_DECLARE_CLASS(ScanDataRowToThetaConverter)

  // Until the first init the converter holds what init stores for all-zero
  // arguments: first rows 0 and 0, subsampling 1, trigger offset 0,
  // oversample 1.
  explicit ScanDataRowToThetaConverter(SmartPtr<const EncoderAngleMapperInterface> mapper) noexcept;
  // Copies share the mapper.
  ScanDataRowToThetaConverter(const ScanDataRowToThetaConverter& other) noexcept = default;
  ScanDataRowToThetaConverter& operator=(const ScanDataRowToThetaConverter& other) noexcept = default;
  ~ScanDataRowToThetaConverter() override;

  // Stores the settings. A subsampling of 0 is stored as 1 (it divides every
  // index), an oversample outside 1 ... 4 as 1.
  void init(const std::uint32_t (&encoderIndexOfFirstRow)[2], const std::uint32_t& subsampling,
            const double& triggerOffset, const std::uint32_t& oversample) noexcept;

  void setEncoderAngleMapper(SmartPtr<const EncoderAngleMapperInterface> mapper) noexcept;
  SmartPtr<const EncoderAngleMapperInterface> getEncoderAngleMapper() const noexcept { return encoderAngleMapper_; }

  std::uint32_t getEncoderIndexOfFirstRow(ScanHalf half) const noexcept { return encoderIndexOfFirstRow_[half]; }
  double getTriggerOffset() const noexcept { return triggerOffset_; }
  std::uint32_t getSubsampling() const noexcept { return subsampling_; }
  std::uint32_t getOversample() const noexcept { return oversample_; }
  // L, the number of points of a scan line.
  std::uint32_t sizeOfScanline() const;

  std::uint32_t scanLineIndexFromRow(std::uint32_t row, ScanHalf half) const;
  // The row of a point and, in half, its half. A point between the halves'
  // first points (f0 < s < f1) belongs to neither: it is reported as row
  // 0xFFFFFFFF of the second half, which is no row to index with.
  std::uint32_t rowFromScanLineIndex(std::uint32_t scanLineIndex, ScanHalf& half) const noexcept;
  double thetaFromRow(std::uint32_t row, ScanHalf half) const;

  // The measured rows that make output row r when each output row is made of
  // oversample measured rows: the middle one (odd oversample) or the two
  // middle ones (even oversample), first and last.
  static std::pair<std::uint32_t, std::uint32_t> rowRangeFromOversampledRow(std::uint32_t row,
                                                                            const std::uint32_t& oversample,
                                                                            ScanHalf half) noexcept;
  // The theta of an output row: that of its middle measured row, or the mean
  // of its two middle rows.
  double thetaFromRowWithOversample(std::uint32_t row, ScanHalf half) const;
  // The angle interpolated between the row's point (v = 255) and the point
  // measured before it (v = 0).
  double thetaFromRowVd(std::uint32_t row, unsigned char v, ScanHalf half) const;

  // The row of the half whose theta is nearest; a tie goes to the point with
  // the higher scan line index. A theta above the half's first row gives
  // row 0.
  std::uint32_t nearestRowFromTheta(double theta, ScanHalf half) const;
  double alphaFromTheta(double theta, ScanHalf half) const noexcept;
  double thetaFromAlpha(double alpha, ScanHalf half) const noexcept;

  // A row range, valid in both halves, whose thetas include the interval
  // between thetaA and thetaB (in either order): the nearest rows, each moved
  // outwards by at most one row per half where the interval reaches beyond
  // them.
  void computeIncludingRowRange(double thetaA, double thetaB, std::uint32_t& firstRow, std::uint32_t& lastRow) const;

 private:
  std::uint32_t encoderIndexFromScanLineIndex(std::uint32_t scanLineIndex) const noexcept {
    return subsampling_ * scanLineIndex;
  }
  std::uint32_t scanLineIndexFromEncoderIndex(std::uint32_t encoderIndex) const noexcept {
    return encoderIndex / subsampling_;
  }
  double alphaOfScanLineIndex(std::uint32_t scanLineIndex) const;

  double triggerOffset_ = 0.0;
  std::uint32_t subsampling_ = 1;
  std::uint32_t oversample_ = 1;
  std::uint32_t encoderIndexOfFirstRow_[2] = {0, 0};
  std::uint32_t scanLineIndexOfFirstRow_[2] = {0, 0};
  SmartPtr<const EncoderAngleMapperInterface> encoderAngleMapper_;
};

}  // namespace ORXBASE_NAMESPACE
