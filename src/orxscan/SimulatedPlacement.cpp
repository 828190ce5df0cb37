#include "SimulatedScan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/scan/ScanLineInterf.h"
#include "OrxBase/scan/ScanLineRing.h"
#include "SimulatedScan_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace orxscan {

using namespace orx;

// The row, half and theta of every point of a line, through the converter.
void SimulatedRoad::computePlacement() {
  const ScanDataRowToThetaConverter& converter = *hw_->getRowToThetaConverter();
  const std::uint32_t n = converter.sizeOfScanline();
  Placement& p = placement_;
  p.row.resize(n);
  p.half.resize(n);
  p.cosTheta.resize(n);
  p.sinTheta.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    ScanHalf half = FirstHalf;
    const std::uint32_t row = converter.rowFromScanLineIndex(i, half);
    p.row[i] = row < rows_ ? row : ScanLineRing::INVALID_INDEX;
    p.half[i] = static_cast<std::uint8_t>(half);
    if (p.row[i] == ScanLineRing::INVALID_INDEX) continue;
    const double theta = converter.thetaFromRow(row, half);
    p.cosTheta[i] = std::cos(theta);
    p.sinTheta[i] = std::sin(theta);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (p.row[i] == ScanLineRing::INVALID_INDEX) continue;
    if (!p.runs.empty()) {
      Run& run = p.runs.back();
      const std::uint32_t length = run.end - run.begin;
      const std::uint32_t expected = run.firstRow + static_cast<std::uint32_t>(run.rowStep) * length;
      const bool extends = run.end == i && run.half == p.half[i];
      if (extends && length == 1 && (p.row[i] == run.firstRow + 1 || p.row[i] + 1 == run.firstRow)) {
        run.rowStep = p.row[i] > run.firstRow ? 1 : -1;
        run.end = i + 1;
        continue;
      }
      if (extends && p.row[i] == expected) {
        run.end = i + 1;
        continue;
      }
    }
    p.runs.push_back({i, i + 1, p.row[i], 1, p.half[i]});
  }
}

namespace {

// What placing a line's runs reads and where it writes the panorama bytes,
// all in locals: the loops' byte stores could change any memory as far as
// the compiler knows, and would make it load again what lies in members.
struct LineTarget {
  const ScanLinePt* values;
  const int* distances;
  const double* cosTheta;
  const double* sinTheta;
  const float* intensityOf;
  const std::uint8_t* byteOf;
  double cosPhi[2];
  double sinPhi[2];
  std::uint32_t column[2];
  std::uint8_t* byColumn[2];
};

// The points begin to end of a line, in one half, rows from firstRow on
// in steps of rowStep.
struct RunSpan {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t firstRow;
  std::int32_t rowStep;
  std::uint8_t half;
};

// A point's x, y and z from its distance in the codec's units, the beam's
// elevation and the line's azimuth: the arithmetic of both the scalar and
// the SSE2 path, for a double and for a pair of them, so that both give
// the same bits. The distance is in metres as the codec's floating-point
// form has it.
template <class V>
struct Xyz {
  V x;
  V y;
  V z;
};
template <class V>
Xyz<V> xyzOf(V distanceUnits, V cosTheta, V sinTheta, V cosPhi, V sinPhi, V metresPerUnit) {
  const V distance = distanceUnits * metresPerUnit;
  const V horizontalReach = distance * cosTheta;
  return {horizontalReach * cosPhi, horizontalReach * sinPhi, distance * sinTheta};
}

#if defined(__SSE2__)
// Two doubles, for xyzOf.
struct DoublePair {
  __m128d v;
};
inline DoublePair operator*(DoublePair a, DoublePair b) { return {_mm_mul_pd(a.v, b.v)}; }
#endif

void placeRun(const LineTarget& t, const RunSpan run, PlacedPoint* out, std::uint32_t* rows, std::uint32_t* columns) {
  const std::ptrdiff_t rowStep = run.rowStep;
  for (std::uint32_t k = 0; k < run.end - run.begin; ++k) {
    rows[k] = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(run.firstRow) + rowStep * k);
    columns[k] = t.column[run.half];
  }
  const double cp = t.cosPhi[run.half];
  const double sp = t.sinPhi[run.half];
  std::uint8_t* const bytes = t.byColumn[run.half] + run.firstRow;
  const ScanLinePt* const values = t.values;
  const float* const intensityOf = t.intensityOf;
  const std::uint8_t* const byteOf = t.byteOf;
  std::uint32_t i = run.begin;
#if defined(__SSE2__)
  // Two points at a time.
  const DoublePair unit{_mm_set1_pd(METRES_PER_DISTANCE_UNIT)};
  const DoublePair cp2{_mm_set1_pd(cp)};
  const DoublePair sp2{_mm_set1_pd(sp)};
  for (; i + 2 <= run.end; i += 2) {
    const std::uint32_t k = i - run.begin;
    const DoublePair distance{_mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.distances + i)))};
    const Xyz<DoublePair> p = xyzOf(distance, DoublePair{_mm_loadu_pd(t.cosTheta + i)},
                                    DoublePair{_mm_loadu_pd(t.sinTheta + i)}, cp2, sp2, unit);
    const unsigned short v0 = values[i].value;
    const unsigned short v1 = values[i + 1].value;
    const __m128 intensities = _mm_setr_ps(intensityOf[v0], intensityOf[v1], 0.0f, 0.0f);
    const __m128 xy = _mm_unpacklo_ps(_mm_cvtpd_ps(p.x.v), _mm_cvtpd_ps(p.y.v));  // x0 y0 x1 y1
    const __m128 zi = _mm_unpacklo_ps(_mm_cvtpd_ps(p.z.v), intensities);          // z0 i0 z1 i1
    _mm_storeu_ps(&out[k].x, _mm_movelh_ps(xy, zi));
    _mm_storeu_ps(&out[k + 1].x, _mm_movehl_ps(zi, xy));
    bytes[rowStep * static_cast<std::ptrdiff_t>(k)] = byteOf[v0];
    bytes[rowStep * static_cast<std::ptrdiff_t>(k + 1)] = byteOf[v1];
  }
#endif
  for (; i < run.end; ++i) {
    const std::uint32_t k = i - run.begin;
    const Xyz<double> p =
        xyzOf(static_cast<double>(t.distances[i]), t.cosTheta[i], t.sinTheta[i], cp, sp, METRES_PER_DISTANCE_UNIT);
    const unsigned short value = values[i].value;
    out[k] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), intensityOf[value]};
    bytes[rowStep * static_cast<std::ptrdiff_t>(k)] = byteOf[value];
  }
}

}  // namespace

PlacedLine SimulatedRoad::placeLine(const ScanLineBase<ScanLinePt>& reduced, const DecodedLine& decoded,
                                    SimulationResult& result, LineBuffer& buffer) const {
  const HorizontalAngleConverter& horizontal = *hw_->getHorizontalAngleConverter();
  const ScanLineHeader& header = reduced.getHeader();
  double startOfHalf = 0, positionIncrement = 0, angle = 0, angleIncrement = 0;
  horizontal.computeScanHalfAngles(std::bit_cast<double>(header.carried0), std::bit_cast<double>(header.carried1), 0, 1,
                                   1, startOfHalf, positionIncrement, angle, angleIncrement);
  const double phis[2] = {angle, angle + PI};
  // Line l fills column l with its first half and column lines + l with its
  // second, the columns of its place in the scan: taking them from the
  // angle instead would leave the columns empty that the lines' whole
  // encoder steps do not reach, where each half ends (the lines cover a
  // little less than half a revolution).
  const std::uint32_t lineOfScan = std::min(static_cast<std::uint32_t>(header.carried2), columns_ / 2 - 1);
  const std::uint32_t column[2] = {lineOfScan, columns_ / 2 + lineOfScan};
  const Placement& placement = placement_;
  const std::uint32_t n = static_cast<std::uint32_t>(
      std::min<std::size_t>({reduced.getNumPoints(), decoded.distances.size(), placement.row.size()}));
  // The points go into the line's buffer, the panorama bytes into the
  // line's columns.
  if (buffer.points.size() < n) {
    buffer.points.resize(n);
    buffer.rows.resize(n);
    buffer.columns.resize(n);
  }
  // Without a panorama the bytes go to the two columns the result keeps
  // for them.
  const bool whole = result.panoramaByColumn.size() == static_cast<std::size_t>(rows_) * columns_;
  LineTarget target;
  target.values = reduced.getPoints();
  target.distances = decoded.distances.data();
  target.cosTheta = placement.cosTheta.data();
  target.sinTheta = placement.sinTheta.data();
  target.intensityOf = intensityOfValue_.data();
  target.byteOf = byteOfValue_.data();
  for (int k = 0; k < 2; ++k) {
    target.cosPhi[k] = std::cos(phis[k]);
    target.sinPhi[k] = std::sin(phis[k]);
    target.column[k] = column[k];
    target.byColumn[k] =
        result.panoramaByColumn.data() + static_cast<std::size_t>(whole ? column[k] : static_cast<unsigned>(k)) * rows_;
  }
  std::uint32_t count = 0;
  for (const Run& run : placement.runs) {
    const std::uint32_t end = std::min(run.end, n);
    if (end <= run.begin) continue;
    placeRun(target, {run.begin, end, run.firstRow, run.rowStep, run.half}, buffer.points.data() + count,
             buffer.rows.data() + count, buffer.columns.data() + count);
    count += end - run.begin;
  }
  result.pointsPlaced += count;
  result.consumedLines.push_back(header.carried2);
  ++result.linesConsumed;
  PlacedLine placed;
  placed.line = static_cast<std::uint32_t>(header.carried2);
  placed.halfColumns[0] = column[0];
  placed.halfColumns[1] = column[1];
  placed.points = {buffer.points.data(), count};
  placed.rows = {buffer.rows.data(), count};
  placed.columns = {buffer.columns.data(), count};
  return placed;
}

}  // namespace orxscan
