// ScanPtCodeInterf: the codec of scan points. It converts, in both
// directions, between the coded values that scan lines store (a 32-bit
// distance, a 16-bit value per phase channel), decoded distances and phases
// (integers, or doubles in a unit 10000 times larger: 12345 is 1.2345) and
// the sensor's raw values, with the parameters of a ScanPtCodeInfo.
//
// Every operation returns true on success and false on failure, and writes
// its output only on success. An unknown data mode (other than 0, 1, 2), or
// no parameters at all, fails every operation; codeDistance in data modes 1
// and 2 also fails when the distance factor rounds to 0 at five decimals.
// Nothing else is checked:
//
//   - values are rounded half away from zero (2.5 -> 3, -2.5 -> -3);
//   - a coded phase is the rounded value taken to a 64-bit integer and cut
//     to its low 16 bits, so it wraps modulo 65536; a value that no 64-bit
//     integer holds (the infinite or undefined quotient of a channel with
//     factor 0, say) codes to 0;
//   - an int result is made the same way and cut to its low 32 bits;
//   - dividing by a distance factor of 0 follows IEEE arithmetic, so it
//     ends in one of the above.
//
// Data mode 2 relates each phase to a reference value p of its channel. The
// codec holds three, for channels 0 to 2; channels 3 and 4 use 0.
//
// The codec does not own its parameters and does not count a reference on
// them: the caller keeps the ScanPtCodeInfo alive while the codec lives. It
// reads them afresh on every call, so a change takes effect with the next
// call. A codec keeps no state while it codes: one codec may serve several
// threads that only code.
//
// The arithmetic is double precision, in the order written in the .cpp file,
// and lives in the library, compiled without contraction into fused
// multiply-adds and without fast-math, so every x86-64 machine gives the
// same bits whatever the caller's own compiler options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "OrxBase/base/Export.h"
#include "OrxBase/scan/ScanLinePt.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"
#include "OrxBase/scan/StaticVector.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanPtCodeInterf {
 public:
  // The reference values start at 0.
  explicit ScanPtCodeInterf(const ScanPtCodeInfo* codeInfo) noexcept;
  ScanPtCodeInterf(const ScanPtCodeInterf& other) noexcept = default;
  ScanPtCodeInterf& operator=(const ScanPtCodeInterf& other) noexcept = default;

  const SVec3d<int>& getPhaseRefVal() const noexcept { return phaseRefVal_; }
  void setPhaseRefVal(const SVec3d<int>& phaseRefVal) noexcept { phaseRefVal_ = phaseRefVal; }
  const ScanPtCodeInfo* getScanPtCodeInfo() const noexcept { return codeInfo_; }

  // Coded distance <-> distance (int, or double in units of 10000).
  [[nodiscard]] bool decodeDistance(const int& coded, int& distance) const noexcept;
  [[nodiscard]] bool decodeDistance(const int& coded, double& distance) const noexcept;
  [[nodiscard]] bool codeDistance(const int& distance, int& coded) const noexcept;
  [[nodiscard]] bool codeDistance(const double& distance, int& coded) const noexcept;
  // Coded distance <-> raw sensor distance.
  [[nodiscard]] bool decodeRawDist(const int& coded, int& rawDistance) const noexcept;
  [[nodiscard]] bool codeRawDist(const int& rawDistance, int& coded) const noexcept;

  // Coded phases <-> phases, all five channels at once.
  [[nodiscard]] bool decodePhases(const SVec5d<unsigned short>& coded, SVec5d<int>& phases) const noexcept;
  [[nodiscard]] bool decodePhases(const SVec5d<unsigned short>& coded, SVec5d<double>& phases) const noexcept;
  [[nodiscard]] bool codePhases(const SVec5d<int>& phases, SVec5d<unsigned short>& coded) const noexcept;
  [[nodiscard]] bool codePhases(const SVec5d<double>& phases, SVec5d<unsigned short>& coded) const noexcept;
  // Coded phases <-> raw sensor phases.
  [[nodiscard]] bool decodeRawPhases(const SVec5d<unsigned short>& coded, SVec5d<int>& rawPhases) const noexcept;
  [[nodiscard]] bool codeRawPhases(const SVec5d<int>& rawPhases, SVec5d<unsigned short>& coded) const noexcept;

  // A run of raw points at once, as a consumer decodes a line (or a part of
  // one): for every i below count, distances[i] and phases[i] get exactly the
  // bits that decodeDistance(points[i].distance, ...) and
  // decodePhases(points[i].phases, ...) give. It fails, writing nothing,
  // where those fail. The mode and the parameters are read once per call, so
  // they must not change during it; the outputs must not overlap the points.
  // Being one call for the run, it spares the call and the dispatch on the
  // data mode per point, and decodes several values at a time: four points
  // an iteration where the processor has AVX2 (chosen at run time), two
  // values an operation otherwise.
  [[nodiscard]] bool decodePoints(const RawScanLinePt* points, std::uint32_t count, int* distances,
                                  SVec5d<int>* phases) const noexcept;
  [[nodiscard]] bool decodePoints(const RawScanLinePt* points, std::uint32_t count, double* distances,
                                  SVec5d<double>* phases) const noexcept;
  // The same over spans: the run is all of points, and distances and phases
  // hold at least as many elements. Shorter outputs, or a run longer than a
  // 32-bit count, fail and write nothing.
  [[nodiscard]] bool decodePoints(std::span<const RawScanLinePt> points, std::span<int> distances,
                                  std::span<SVec5d<int>> phases) const noexcept {
    return fitsRun(points.size(), distances.size(), phases.size()) &&
           decodePoints(points.data(), static_cast<std::uint32_t>(points.size()), distances.data(), phases.data());
  }
  [[nodiscard]] bool decodePoints(std::span<const RawScanLinePt> points, std::span<double> distances,
                                  std::span<SVec5d<double>> phases) const noexcept {
    return fitsRun(points.size(), distances.size(), phases.size()) &&
           decodePoints(points.data(), static_cast<std::uint32_t>(points.size()), distances.data(), phases.data());
  }

 private:
  static constexpr bool fitsRun(std::size_t points, std::size_t distances, std::size_t phases) noexcept {
    return points <= 0xFFFFFFFFu && distances >= points && phases >= points;
  }

  SVec3d<int> phaseRefVal_;
  const ScanPtCodeInfo* codeInfo_;
};

}  // namespace ORXBASE_NAMESPACE
