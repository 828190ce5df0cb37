// EncoderAngleMapperCalib: the mapping of a calibrated encoder, the even
// mapping plus the periodic deviation of its calibration terms
// (CompressedEncoderCalibParams).
//
// The calibrated angle of an index is not wrapped: it may lie a little below
// 0 or above 2π. The inverse starts from the even mapper's index of the angle
// and searches from there in one direction only (downwards when the
// calibrated angle of that index lies above the angle, upwards otherwise),
// for the index whose calibrated angle is nearest, at most
// maxDeviation / (2π/N) indices away, where maxDeviation, the sum of the
// terms' absolute amplitudes, bounds the deviation. A tie keeps the index
// nearer to the start. The result always lies in [0, N): with a deviation
// below one pulse it is the even mapper's index, wrapped into the revolution
// where the even mapper (which wraps once only) leaves it outside. The
// angles have the same bits on every processor: the cosines of the deviation
// are the library's own, not the C library's.
//
// Keep in mind that the search stops short where the deviation reaches more
// than (whole steps of maxDeviation) + 1/2 step: there the even mapper's
// index is one more than the search reaches, so calibrations whose
// maxDeviation lies in the upper half of a step can map such an index's angle
// to its neighbour. Calibrations that need an exact round trip everywhere
// keep maxDeviation / step below a whole number plus 1/2.
//
// Speed: the mapper builds, once and thread-safely, a table of at most
// 1 MiB that copies share, as soon as the conversions without it have spent
// as many evaluations of the formula as the table has entries (a forward
// conversion costs one, an inverse one its search offsets plus one), so
// that a program that converts a few thousand indices does not pay for a
// table it would never win back, and one that converts millions pays at
// most about twice the table's cost before it has it. While one thread
// builds it, the others evaluate the formula instead of waiting. Up to
// 126 976 pulses it holds the calibrated angle of every index, computed by
// the formula itself, so both conversions read the very bits the formula
// gives; where those angles rise strictly the inverse stops as soon as it
// has passed the angle, since no later index can then come strictly
// nearer. Above that the table holds the
// deviation at every K-th index (K a power of two): the inverse compares the
// candidates' distances on the interpolated angles and accepts the nearest
// only when it beats every other by more than twice a proven bound on the
// interpolation's error (from the terms' curvature and the rounding of the
// formula), so that the formula's own distances must order it the same way;
// otherwise it evaluates the formula. The forward conversion of such a
// mapper reads the deviation off the cubic through the four samples around
// the index, whose distance from the formula's deviation a second bound
// (from the terms' fourth derivative and the rounding) limits: where the
// even angle plus the deviation less the bound and plus the bound round to
// the same double, the formula's angle, which lies between them, rounds to
// that double too; otherwise (about one index in a hundred for a realistic
// calibration, more for angles near 0) it evaluates the formula. The
// results are the same as without the table in every case.
//
// The object is refilled only through setCalibParams, copyFrom and operator=,
// which must not overlap with any other use of it; its even mapper is never
// changed, only replaced (copyFrom) or shared (copies).
#pragma once

#include <cstdint>
#include <memory>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/CompressedEncoderCalibParams.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API EncoderAngleMapperCalib : public EncoderAngleMapperInterface {
  ORX_DECLARE_CLASS(EncoderAngleMapperCalib)

  // Creates its own even mapper of N pulses (0 is taken as 10).
  EncoderAngleMapperCalib(const std::uint32_t& pulsesPerRevolution, const CompressedEncoderCalibParams& params);
  // Copies share the source's even mapper.
  EncoderAngleMapperCalib(const EncoderAngleMapperCalib& other) = default;
  EncoderAngleMapperCalib& operator=(const EncoderAngleMapperCalib& other) = default;
  ~EncoderAngleMapperCalib() override;

  // Takes over another calibration into this object: a new even mapper of
  // the source's N and the source's terms. This is how an owner refills the
  // mapper that its converters hold. A null source is a contract violation:
  // the mapper stays as it was and the call returns false.
  [[nodiscard]] bool copyFrom(const EncoderAngleMapperCalib* other);

  const CompressedEncoderCalibParams& getCalibParams() const noexcept { return calibParams_; }
  // Copies the terms and recomputes maxDeviation.
  void setCalibParams(const CompressedEncoderCalibParams& params);
  // The sum of the absolute amplitudes, 0 without terms.
  double getMaxDeviation() const noexcept { return maxDeviation_; }

  double alphaFromEncoderIndex(std::uint32_t index) const override;
  std::uint32_t encoderIndexFromAlpha(double alpha) const override;
  std::uint32_t getEncoderPulsesPerRevolution() const override;

 private:
  struct AngleTable;

  double calibratedAlpha(std::uint32_t index) const noexcept;
  double getDeviationForEncIndex(std::uint32_t index) const noexcept;
  double deviationAt(double i) const noexcept;
  const AngleTable* tableFor(std::uint64_t evaluations) const;
  void buildAngleTable(AngleTable& table) const;
  void buildFullTable(AngleTable& table, std::uint32_t n) const;
  void buildStridedTable(AngleTable& table, std::uint32_t n) const;
  // How far the deviation read off samples K indices apart can be from the
  // formula's: by linear interpolation, and by the cubic through four
  // samples (radians).
  struct InterpolationBounds {
    double linear = 0.0;
    double cubic = 0.0;
  };
  InterpolationBounds interpolationBounds(std::uint32_t n, double k) const noexcept;
  [[gnu::noinline]] std::uint32_t encoderIndexBySearch(double alpha) const;
  bool alphaByInterpolation(std::uint32_t index, const AngleTable& table, double& alpha) const noexcept;
  bool searchOnInterpolatedAngles(double alpha, std::uint32_t start, std::uint32_t offsets, const AngleTable& table,
                                  std::uint32_t& found) const;

  SmartPtr<EncoderAngleMapperHomogen> homogenMapper_;
  std::uint32_t pulses_ = 0;  // the even mapper's N
  CompressedEncoderCalibParams calibParams_;
  double maxDeviation_ = 0.0;
  // Built once it pays, for the current terms; shared by copies.
  std::shared_ptr<AngleTable> angleTable_;
};

}  // namespace ORXBASE_NAMESPACE
