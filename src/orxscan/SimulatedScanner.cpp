#include "SimulatedScan.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <numbers>
#include <thread>
#include <utility>

#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/ScanAreaEvaluation.h"
#include "OrxBase/geometry/ScanViewDef.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/scan/ScanLineInterf.h"
#include "OrxBase/scan/ScanLineRing.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"

#include "NormalNoise.h"
#include "SimulatedScan_p.h"

namespace orxscan {
namespace {

using namespace orx;

constexpr double TRIGGER_OFFSET = 0.0005;
constexpr double INTENSITY_SCALE = 65535.0;
// The phase channels of a raw point.
constexpr unsigned CHANNELS = 5;

SmartPtr<ScannerHW> makeScanner(int subsample) {
  SmartPtr<ScannerHW> hw(makeNode<ScannerHW>());
  // A mirror with a small wobble and a horizontal axis with a small
  // eccentricity, each well below one encoder step.
  CompressedEncoderCalibParams mirror;
  mirror.terms = {{2.0e-5, 1.0, 0.3}, {1.0e-5, 2.0, -1.1}, {4.0e-6, 3.0, 0.7}};
  CompressedEncoderCalibParams horizontal;
  horizontal.terms = {{8.0e-7, 1.0, 0.2}, {3.0e-7, 2.0, 1.4}};
  // The setters fail only for a null calibration.
  static_cast<void>(hw->setMirrorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib>(
      makeNode<EncoderAngleMapperCalib>(ScannerHW::DEFAULT_MIRROR_PULSES, mirror))));
  static_cast<void>(hw->setHorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib>(
      makeNode<EncoderAngleMapperCalib>(ScannerHW::DEFAULT_HOR_PULSES, horizontal))));
  hw->setTriggerSubsample(subsample);
  hw->setTriggerOffset(TRIGGER_OFFSET);
  std::uint32_t firstRows[2];
  ScanAreaEvaluation::computeIndecesOfFirstRows(hw->getMirrorEncoderCalib(),
                                                static_cast<std::uint32_t>(hw->getTriggerSubsample()), TRIGGER_OFFSET,
                                                firstRows, false);
  hw->setEncoderIndexOfFirstRow(firstRows);
  return hw;
}

// The horizontal sweep of one line: its start and end positions.
struct Sweep {
  double start;
  double end;
};

Sweep sweepOfLine(std::uint32_t line, std::uint32_t step) {
  const double start = static_cast<double>(line) * step;
  return {start, start + step};
}

// The remainder of a non-negative int by a positive divisor that stays the
// same for many dividends, by two multiplications instead of a division:
// with m = ceil(2^64 / d), the low 64 bits of m * x are the fraction x / d
// to 64 bits, and its product with d has the remainder in its high bits.
// Exact for every 32-bit dividend and divisor (Lemire, Kaser and Kurz,
// "Faster remainder by direct computation", 2019).
class Remainder {
 public:
  explicit Remainder(std::uint32_t divisor) noexcept
      : divisor_(divisor), m_(std::numeric_limits<std::uint64_t>::max() / divisor + 1) {}
  std::uint32_t of(std::uint32_t x) const noexcept {
    __extension__ using Wide = unsigned __int128;
    const std::uint64_t fraction = m_ * x;
    return static_cast<std::uint32_t>((static_cast<Wide>(fraction) * divisor_) >> 64);
  }

 private:
  std::uint64_t divisor_;
  std::uint64_t m_;
};

// std::lround of a value in [0, 65535], without the call: the whole part,
// one more from a fraction of one half on (both exact at this size).
unsigned short roundedValue(double v) noexcept {
  const auto whole = static_cast<unsigned short>(v);
  return static_cast<unsigned short>(whole + (v - whole >= 0.5 ? 1 : 0));
}

}  // namespace

SimulatedRoad::SimulatedRoad(const SimulatedRoom& room, const SimulationSettings& settings)
    : room_(room),
      settings_(settings),
      hw_(makeScanner(settings.subsample)),
      codeInfo_(makeNode<ScanPtCodeInfo>(0)),
      codec_(codeInfo_.get()) {
  codeInfo_->setDataMode(1);
  SmartPtr<const ScanDataRowToThetaConverter> converter = hw_->getRowToThetaConverter();
  pointsPerLine_ = converter->sizeOfScanline();
  SmartPtr<ScanViewDef> view(makeNode<ScanViewDef>());
  rows_ = static_cast<std::uint32_t>(
      std::clamp<std::int32_t>(view->suggestNumRows(converter), 1, static_cast<std::int32_t>(pointsPerLine_ / 2)));
  suggestedColumns_ = static_cast<std::uint32_t>(std::max<std::int32_t>(view->suggestNumCols(converter), 0));
  columns_ = 2 * settings.lines;
  // The lines sweep half a revolution: with the second halves looking the
  // other way the scan covers the whole sphere. An even step puts the
  // middle of each sweep on a whole pulse.
  step_ =
      std::max<std::uint32_t>(2, hw_->getHorEncoderCalib()->getEncoderPulsesPerRevolution() / 4 / settings.lines * 2);
  columnRadians_ = 2 * PI * step_ / hw_->getHorEncoderCalib()->getEncoderPulsesPerRevolution();
  rowRadians_ =
      rows_ > 1 ? std::abs(converter->thetaFromRow(1, FirstHalf) - converter->thetaFromRow(0, FirstHalf)) : PI;
  computePlacement();
  computeBeams();
  intensityOfValue_.resize(65536);
  byteOfValue_.resize(65536);
  for (std::uint32_t v = 0; v < 65536; ++v) {
    const auto intensity = static_cast<float>(v / INTENSITY_SCALE);
    intensityOfValue_[v] = intensity;
    byteOfValue_[v] = static_cast<std::uint8_t>(std::lround(intensity * 255.0f));
  }
}

// The elevation of the beam at every point of a line, which the mirror's
// encoder gives the same for every line.
void SimulatedRoad::computeBeams() {
  const EncoderAngleMapperCalib& mirror = *hw_->getMirrorEncoderCalib();
  const std::uint32_t subsample = static_cast<std::uint32_t>(hw_->getTriggerSubsample());
  const double offset = hw_->getTriggerOffset();
  beams_.cosElevation.resize(pointsPerLine_);
  beams_.sinElevation.resize(pointsPerLine_);
  for (std::uint32_t i = 0; i < pointsPerLine_; ++i) {
    const double e = mirror.alphaFromEncoderIndex(i * subsample) - (offset + PI / 2);
    beams_.cosElevation[i] = std::cos(e);
    beams_.sinElevation[i] = std::sin(e);
  }
}

SmartPtr<ScanLineRing> SimulatedRoad::createRing() const {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(settings_.slots, pointsPerLine_);
  // create gives null when the slots cannot be had.
  if (ring == nullptr) throw std::bad_alloc();
  ring->setScanPtCodeInfo(codeInfo_.get());
  return ring;
}

SimulationResult SimulatedRoad::createResult() const {
  SimulationResult result;
  result.pointsPerLine = pointsPerLine_;
  result.rows = rows_;
  result.columns = columns_;
  result.suggestedColumns = suggestedColumns_;
  result.columnRadians = columnRadians_;
  result.rowRadians = rowRadians_;
  if (settings_.panorama) {
    result.panorama.assign(static_cast<std::size_t>(rows_) * columns_, 0);
    result.panoramaByColumn.assign(static_cast<std::size_t>(rows_) * columns_, 0);
  } else {
    result.panoramaByColumn.assign(std::size_t{2} * rows_, 0);
  }
  result.consumedLines.reserve(settings_.lines);
  return result;
}

ScanGeometry SimulatedRoad::getGeometry() const noexcept {
  ScanGeometry g;
  g.rows = rows_;
  g.columns = columns_;
  g.pointsPerLine = pointsPerLine_;
  g.columnRadians = columnRadians_;
  g.rowRadians = rowRadians_;
  g.scanner = hw_.get();
  return g;
}

SimulatedRoad::LineBuffer SimulatedRoad::createLineBuffer() const {
  LineBuffer buffer;
  buffer.points.resize(pointsPerLine_);
  buffer.rows.resize(pointsPerLine_);
  buffer.columns.resize(pointsPerLine_);
  return buffer;
}

void SimulatedRoad::measureLine(std::uint32_t line, ScanLineBase<RawScanLinePt>& raw) const {
  const EncoderAngleMapperCalib& horizontal = *hw_->getHorEncoderCalib();
  const Sweep sweep = sweepOfLine(line, step_);
  ScanLineHeader& header = raw.getHeader();
  header.carried0 = std::bit_cast<std::uint64_t>(sweep.start);
  header.carried1 = std::bit_cast<std::uint64_t>(sweep.end);
  header.carried2 = line;
  // The head stands at the middle of the sweep while the mirror turns.
  const double phi = horizontal.alphaFromEncoderIndex(line * step_ + step_ / 2);
  const Vec3 h{std::cos(phi), std::sin(phi), 0.0};
  // The periods of the phase channels, which do not change while a line is
  // measured; a channel without a period has the phase 0.
  const SVec5d<int>& range = codeInfo_->getRawDistRange();
  bool periodic[CHANNELS];
  Remainder remainder[CHANNELS] = {Remainder(1), Remainder(1), Remainder(1), Remainder(1), Remainder(1)};
  for (unsigned k = 0; k < CHANNELS; ++k) {
    periodic[k] = range[k] > 0;
    if (periodic[k]) remainder[k] = Remainder(static_cast<std::uint32_t>(range[k]));
  }
  // A run of points at a time, in passes: the noise, the geometry, the
  // distances and the phases. Each pass's points are independent of one
  // another, so the processor overlaps their long chains of divisions and
  // conversions, which one point after the other it could not.
  NormalTurns noise(settings_.seed ^ (0x9E3779B97F4A7C15ULL * (line + 1)), {0.0, settings_.distanceNoise}, {0.0, 0.01});
  double distanceNoise[NormalTurns::MAX_RUN];
  double reflectanceNoise[NormalTurns::MAX_RUN];
  double measured[NormalTurns::MAX_RUN];
  // Points that raw does not hold are not measured.
  const std::uint32_t n = std::min(pointsPerLine_, raw.getNumPoints());
  for (std::uint32_t begin = 0; begin < n; begin += NormalTurns::MAX_RUN) {
    const std::uint32_t count = std::min<std::uint32_t>(NormalTurns::MAX_RUN, n - begin);
    RawScanLinePt* const points = raw.getPoints() + begin;
    noise.next(distanceNoise, reflectanceNoise, count);
    for (std::uint32_t j = 0; j < count; ++j) {
      // The beam turns with the mirror in the vertical plane of the head.
      const double c = beams_.cosElevation[begin + j];
      const SimulatedRoom::Hit hit = room_.intersect({c * h.x, c * h.y, beams_.sinElevation[begin + j]});
      RawScanLinePt& pt = points[j];
      pt = RawScanLinePt::NIL;
      measured[j] = hit.distance + distanceNoise[j];
      const double r = std::clamp(room_.reflectanceAt(hit) + reflectanceNoise[j], 0.0, 1.0);
      pt.value = roundedValue(r * INTENSITY_SCALE);
    }
    for (std::uint32_t j = 0; j < count; ++j) {
      int coded = 0;
      if (codec_.codeDistance(measured[j], coded)) points[j].distance = coded;
    }
    // The phases of the three channels, as the sensor would report them.
    for (std::uint32_t j = 0; j < count; ++j) {
      RawScanLinePt& pt = points[j];
      SVec5d<int> phases;
      int rawDistance = 0;
      if (codec_.decodeRawDist(pt.distance, rawDistance)) {
        for (unsigned k = 0; k < CHANNELS; ++k) {
          if (!periodic[k]) {
            phases[k] = 0;
          } else if (rawDistance >= 0) {
            phases[k] = static_cast<int>(remainder[k].of(static_cast<std::uint32_t>(rawDistance)));
          } else {
            phases[k] = rawDistance % range[k];
          }
        }
        // Codes whenever the distance decoded: the same parameters.
        static_cast<void>(codec_.codeRawPhases(phases, pt.phases));
      }
    }
  }
}

SimulatedRoad::DecodedLine SimulatedRoad::createDecodedLine() const {
  DecodedLine decoded;
  decoded.distances.resize(pointsPerLine_);
  decoded.phases.resize(pointsPerLine_);
  return decoded;
}

bool SimulatedRoad::decodeLine(const ScanPtCodeInterf& codec, const ScanLineBase<RawScanLinePt>& raw,
                               DecodedLine& decoded) {
  const std::uint32_t n = raw.getNumPoints();
  if (decoded.distances.size() < n) {
    decoded.distances.resize(n);
    decoded.phases.resize(n);
  }
  return codec.decodePoints(raw.getPoints(), n, decoded.distances.data(), decoded.phases.data());
}

void SimulatedRoad::fillRowAngles(SimulationResult& result) const {
  result.rowAngles = SmartPtr<RowAngleConverterStorage>(makeNode<RowAngleConverterStorage>());
  result.rowAngles->fillFrom(*hw_->getRowToThetaConverter(), 0, result.rows, true);
}

}  // namespace orxscan
