#include "SimulatedScan.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <new>
#include <numbers>
#include <random>
#include <thread>

#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/ScanAreaEvaluation.h"
#include "OrxBase/geometry/ScanViewDef.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/scan/ScanLineInterf.h"
#include "OrxBase/scan/ScanLineRing.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"

namespace orxscan {
namespace {

using namespace Orxv4m8p0i23502t0;
using Clock = std::chrono::steady_clock;

constexpr double PI = std::numbers::pi;
constexpr double TRIGGER_OFFSET = 0.0005;
constexpr double INTENSITY_SCALE = 65535.0;

SmartPtr<ScannerHW> makeScanner(int subsample) {
  SmartPtr<ScannerHW> hw(makeNode<ScannerHW>());
  // A mirror with a small wobble and a horizontal axis with a small
  // eccentricity, each well below one encoder step.
  CompressedEncoderCalibParams mirror;
  mirror.terms = {{2.0e-5, 1.0, 0.3}, {1.0e-5, 2.0, -1.1}, {4.0e-6, 3.0, 0.7}};
  CompressedEncoderCalibParams horizontal;
  horizontal.terms = {{8.0e-7, 1.0, 0.2}, {3.0e-7, 2.0, 1.4}};
  hw->setMirrorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib>(
      makeNode<EncoderAngleMapperCalib>(ScannerHW::DEFAULT_MIRROR_PULSES, mirror)));
  hw->setHorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib>(
      makeNode<EncoderAngleMapperCalib>(ScannerHW::DEFAULT_HOR_PULSES, horizontal)));
  hw->setTriggerSubsample(subsample);
  hw->setTriggerOffset(TRIGGER_OFFSET);
  std::uint32_t firstRows[2];
  ScanAreaEvaluation::computeIndecesOfFirstRows(hw->getMirrorEncoderCalib(),
                                                static_cast<std::uint32_t>(hw->getTriggerSubsample()),
                                                TRIGGER_OFFSET, firstRows, false);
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

// The producer: measures every line into the next free slot.
void produce(const SimulatedRoad& road, const SimulationSettings& s, ScanLineRing& ring, SimulationResult& result,
             std::atomic<bool>& done, std::atomic<std::uint32_t>* progress) {
  AllocScanLineRing guard(&ring, false);
  std::uint32_t slot = ScanLineRing::INVALID_INDEX;
  for (std::uint32_t line = 0; line < s.lines; ++line) {
    ++result.linesMeasured;
    slot = ring.nextWriteScan(true);
    const auto deadline = Clock::now() + std::chrono::duration<double>(s.patienceSeconds);
    while (slot == ScanLineRing::INVALID_INDEX && Clock::now() < deadline) {
      std::this_thread::yield();
      slot = ring.nextWriteScan(true);
    }
    if (slot == ScanLineRing::INVALID_INDEX) {
      ++result.linesDropped;
      if (progress != nullptr) progress->fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    road.measureLine(line, ring.getScanLine(slot));
    ++result.linesPublished;
  }
  if (slot != ScanLineRing::INVALID_INDEX) ring.releaseWriteLock(slot);
  result.maxUsedScans = ring.inqMaxUsedScans();
  done.store(true, std::memory_order_release);
}

void consume(const SimulatedRoad& road, const SimulationSettings& s, ScanLineRing& ring, SimulationResult& result,
             std::atomic<bool>& producerDone, std::atomic<std::uint32_t>* progress) {
  AllocScanLineRing guard(&ring, true);
  // The points are decoded on the parameters the ring carries.
  const SmartPtr<ScanPtCodeInfo> codeInfo = ring.getScanPtCodeInfo();
  const ScanPtCodeInterf codec(codeInfo.get());
  SimulatedRoad::DecodedLine decoded = road.createDecodedLine();
  ScanLineBase<ScanLinePt> reduced;
  reduced.resize(ring.getNumPointsPerScan());
  for (;;) {
    const bool finished = producerDone.load(std::memory_order_acquire);
    const std::uint32_t slot = ring.nextReadScan(true);
    if (slot == ScanLineRing::INVALID_INDEX) {
      if (finished) break;
      std::this_thread::yield();
      continue;
    }
    const ScanLineRing::Line& line = ring.getScanLine(slot);
    const bool known = SimulatedRoad::decodeLine(codec, line, decoded);
    ScanLineInterf::fillScanLine(&reduced, line);
    if (known) {
      road.placeLine(reduced, decoded, result);
    } else {
      ++result.linesConsumed;  // nothing of it can be placed
    }
    if (progress != nullptr) progress->fetch_add(1, std::memory_order_relaxed);
    if (s.consumerDelaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s.consumerDelaySeconds));
  }
  ring.nextReadScan(true);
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
  step_ = std::max<std::uint32_t>(2, hw_->getHorEncoderCalib()->getEncoderPulsesPerRevolution() / 4 / settings.lines * 2);
  computePlacement();
}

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
  result.panorama.assign(static_cast<std::size_t>(rows_) * columns_, 0);
  result.points.reserve(static_cast<std::size_t>(settings_.lines) * pointsPerLine_);
  result.consumedLines.reserve(settings_.lines);
  return result;
}

void SimulatedRoad::measureLine(std::uint32_t line, ScanLineBase<RawScanLinePt>& raw) const {
  const EncoderAngleMapperCalib& mirror = *hw_->getMirrorEncoderCalib();
  const EncoderAngleMapperCalib& horizontal = *hw_->getHorEncoderCalib();
  const std::uint32_t subsample = static_cast<std::uint32_t>(hw_->getTriggerSubsample());
  const double offset = hw_->getTriggerOffset();
  const SVec5d<int>& range = codeInfo_->getRawDistRange();
  const Sweep sweep = sweepOfLine(line, step_);
  ScanLineHeader& header = raw.getHeader();
  header.carried0 = std::bit_cast<std::uint64_t>(sweep.start);
  header.carried1 = std::bit_cast<std::uint64_t>(sweep.end);
  header.carried2 = line;
  // The head stands at the middle of the sweep while the mirror turns.
  const double phi = horizontal.alphaFromEncoderIndex(line * step_ + step_ / 2);
  const Vec3 h{std::cos(phi), std::sin(phi), 0.0};
  std::mt19937_64 rng(settings_.seed ^ (0x9E3779B97F4A7C15ULL * (line + 1)));
  std::normal_distribution<double> distanceNoise(0.0, settings_.distanceNoise);
  std::normal_distribution<double> reflectanceNoise(0.0, 0.01);
  for (std::uint32_t i = 0; i < pointsPerLine_; ++i) {
    // The beam turns with the mirror in the vertical plane of the head.
    const double e = mirror.alphaFromEncoderIndex(i * subsample) - (offset + PI / 2);
    const double c = std::cos(e);
    const SimulatedRoom::Hit hit = room_.intersect({c * h.x, c * h.y, std::sin(e)});
    RawScanLinePt& pt = raw[i];
    pt = RawScanLinePt::NIL;
    const double measured = hit.distance + distanceNoise(rng);
    int coded = 0;
    if (codec_.codeDistance(measured, coded)) pt.distance = coded;
    const double r = std::clamp(room_.reflectanceAt(hit) + reflectanceNoise(rng), 0.0, 1.0);
    pt.value = static_cast<unsigned short>(std::lround(r * INTENSITY_SCALE));
    // The phases of the three channels, as the sensor would report them.
    SVec5d<int> phases;
    int rawDistance = 0;
    codec_.decodeRawDist(pt.distance, rawDistance);
    for (int k = 0; k < 5; ++k) phases[k] = range[k] > 0 ? rawDistance % range[k] : 0;
    codec_.codeRawPhases(phases, pt.phases);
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

void SimulatedRoad::placeLine(const ScanLineBase<ScanLinePt>& reduced, const DecodedLine& decoded,
                              SimulationResult& result) const {
  const HorizontalAngleConverter& horizontal = *hw_->getHorizontalAngleConverter();
  const ScanLineHeader& header = reduced.getHeader();
  double startOfHalf = 0, positionIncrement = 0, angle = 0, angleIncrement = 0;
  horizontal.computeScanHalfAngles(std::bit_cast<double>(header.carried0), std::bit_cast<double>(header.carried1), 0, 1,
                                   1, startOfHalf, positionIncrement, angle, angleIncrement);
  const double columnsPerRadian = columns_ / (2 * PI);
  const double phis[2] = {angle, angle + PI};
  double cosPhi[2], sinPhi[2];
  std::uint32_t column[2];
  for (int k = 0; k < 2; ++k) {
    cosPhi[k] = std::cos(phis[k]);
    sinPhi[k] = std::sin(phis[k]);
    double wrapped = std::fmod(phis[k], 2 * PI);
    if (wrapped < 0) wrapped += 2 * PI;
    column[k] = std::min(columns_ - 1, static_cast<std::uint32_t>(wrapped * columnsPerRadian));
  }
  const Placement& placement = placement_;
  const std::uint32_t n = static_cast<std::uint32_t>(
      std::min<std::size_t>({reduced.getNumPoints(), decoded.distances.size(), placement.row.size()}));
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t row = placement.row[i];
    if (row == ScanLineRing::INVALID_INDEX) continue;
    const double distance = decoded.distances[i];
    const int k = placement.half[i];
    const double horizontalReach = distance * placement.cosTheta[i];
    const float intensity = static_cast<float>(reduced[i].value / INTENSITY_SCALE);
    result.points.push_back({static_cast<float>(horizontalReach * cosPhi[k]),
                             static_cast<float>(horizontalReach * sinPhi[k]),
                             static_cast<float>(distance * placement.sinTheta[i]), intensity});
    result.panorama[static_cast<std::size_t>(row) * columns_ + column[k]] =
        static_cast<std::uint8_t>(std::lround(intensity * 255.0f));
  }
  result.consumedLines.push_back(header.carried2);
  ++result.linesConsumed;
}

void SimulatedRoad::fillRowAngles(SimulationResult& result) const {
  result.rowAngles = SmartPtr<RowAngleConverterStorage>(makeNode<RowAngleConverterStorage>());
  result.rowAngles->fillFrom(*hw_->getRowToThetaConverter(), 0, result.rows, true);
}

SimulationResult runSimulation(const SimulatedRoom& room, const SimulationSettings& s,
                               std::atomic<std::uint32_t>* progress) {
  const SimulatedRoad road(room, s);
  SimulationResult result = road.createResult();
  SmartPtr<ScanLineRing> ring = road.createRing();

  std::atomic<bool> producerDone{false};
  const auto start = Clock::now();
  std::thread consumer(consume, std::cref(road), std::cref(s), std::ref(*ring), std::ref(result),
                       std::ref(producerDone), progress);
  std::thread producer(produce, std::cref(road), std::cref(s), std::ref(*ring), std::ref(result),
                       std::ref(producerDone), progress);
  producer.join();
  consumer.join();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();

  road.fillRowAngles(result);
  return result;
}

}  // namespace orxscan
