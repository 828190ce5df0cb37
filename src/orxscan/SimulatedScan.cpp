#include "SimulatedScan.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <numbers>
#include <random>
#include <thread>
#include <utility>

#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/ScanAreaEvaluation.h"
#include "OrxBase/geometry/ScanViewDef.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/scan/ScanLineInterf.h"
#include "OrxBase/scan/ScanLineRing.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace orxscan {
namespace {

using namespace orx;
using Clock = std::chrono::steady_clock;

constexpr double PI = std::numbers::pi;
constexpr double TRIGGER_OFFSET = 0.0005;
constexpr double INTENSITY_SCALE = 65535.0;
// The codec's integer distance unit (0.1 mm) in metres, the factor of its
// floating-point form.
constexpr double METRES_PER_DISTANCE_UNIT = 0.0001;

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

// The milliseconds of a patience, rounded up, for the ring's waits.
std::uint32_t millisecondsOf(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(std::ceil(seconds * 1000.0), 4.0e9));
}

// The simulated scanner's measuring units: threads that measure the lines
// into ring slots which the producer took, so that the producer is not
// limited by the time one thread needs to measure a line. The producer
// hands them the lines in order and publishes each line, in that order,
// once it is measured.
class MeasuringCrew {
 public:
  // A line being measured into a slot.
  struct Job {
    std::uint32_t line = 0;
    std::uint32_t slot = ScanLineRing::INVALID_INDEX;
    ScanLineBase<RawScanLinePt>* raw = nullptr;
    std::atomic<std::uint32_t> done{0};
    // What stopped the measurement (memory), for the producer to raise.
    std::exception_ptr error;
  };

  // A worker that cannot be started (memory) ends the ones that were before
  // the failure leaves the constructor: a joinable thread must not be
  // destroyed.
  MeasuringCrew(const SimulatedRoad& road, unsigned workers) : road_(road) {
    try {
      threads_.reserve(workers);
      for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  ~MeasuringCrew() { stop(); }
  MeasuringCrew(const MeasuringCrew&) = delete;
  MeasuringCrew& operator=(const MeasuringCrew&) = delete;

  void start(Job& job) {
    job.done.store(0, std::memory_order_relaxed);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&job);
    }
    wake_.notify_one();
  }
  static bool isDone(const Job& job) { return job.done.load(std::memory_order_acquire) != 0; }
  static void waitFor(const Job& job) {
    while (job.done.load(std::memory_order_acquire) == 0) job.done.wait(0, std::memory_order_acquire);
  }

 private:
  void work() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
      }
      try {
        road_.measureLine(job->line, *job->raw);
      } catch (...) {
        job->error = std::current_exception();
      }
      job->done.store(1, std::memory_order_release);
      job->done.notify_all();
    }
  }

  void stop() noexcept {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  const SimulatedRoad& road_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// How many threads measure: the simulated scanner's units, up to four, and
// at least one, leaving two processors to the producer and the consumer.
unsigned measuringThreads() {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(processors > 2 ? processors - 2 : 1u, 1u, 4u);
}

// The producer: takes the next free slot for every line (waiting for one up
// to the patience, else dropping the line), has the crew measure it and
// publishes the lines in order. Up to twice as many lines as there are
// measuring threads are measured at once, within the ring's slots.
void produce(const SimulatedRoad& road, const SimulationSettings& s, ScanLineRing& ring, SimulationResult& result,
             std::atomic<std::uint32_t>* progress, const std::atomic<bool>& consumerFailed) {
  AllocScanLineRing guard(&ring, false);
  const unsigned workers = measuringThreads();
  MeasuringCrew crew(road, workers);
  const std::uint32_t inFlight = std::max(1u, std::min(ring.getNumScans(), 2 * workers));
  std::vector<MeasuringCrew::Job> jobs(inFlight);
  std::uint32_t first = 0;  // the oldest job in flight, in the ring of jobs
  std::uint32_t pending = 0;
  const auto publishOldest = [&] {
    MeasuringCrew::Job& job = jobs[first];
    MeasuringCrew::waitFor(job);
    if (job.error) std::rethrow_exception(std::exchange(job.error, nullptr));
    ring.releaseWriteLock(job.slot);
    ++result.linesPublished;
    first = (first + 1) % inFlight;
    --pending;
  };
  const std::uint32_t patience = millisecondsOf(s.patienceSeconds);
  for (std::uint32_t line = 0; line < s.lines; ++line) {
    // A consumer that failed takes no more lines: the scan ends with the
    // lines already in flight.
    if (consumerFailed.load(std::memory_order_relaxed)) break;
    ++result.linesMeasured;
    // The lines in flight hold slots too: they go to the consumer first.
    std::uint32_t slot = ring.nextWriteScan(false);
    while (slot == ScanLineRing::INVALID_INDEX && pending > 0) {
      publishOldest();
      slot = ring.nextWriteScan(false);
    }
    if (slot == ScanLineRing::INVALID_INDEX) slot = ring.waitNextWriteScan(false, patience);
    if (slot == ScanLineRing::INVALID_INDEX) {
      ++result.linesDropped;
      if (progress != nullptr) progress->fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    MeasuringCrew::Job& job = jobs[(first + pending) % inFlight];
    job.line = line;
    job.slot = slot;
    job.raw = &ring.getScanLine(slot);
    ++pending;
    crew.start(job);
    while (pending > 0 && MeasuringCrew::isDone(jobs[first])) publishOldest();
    if (pending == inFlight) publishOldest();
  }
  while (pending > 0) publishOldest();
  result.maxUsedScans = ring.inqMaxUsedScans();
  // No more lines: the consumer's waits end once it has taken the last.
  ring.setWaitingStopped(true);
}

void consume(const SimulatedRoad& road, const SimulationSettings& s, ScanLineRing& ring, SimulationResult& result,
             std::atomic<std::uint32_t>* progress, LineSink* sink) {
  AllocScanLineRing guard(&ring, true);
  // The points are decoded on the parameters the ring carries.
  const SmartPtr<ScanPtCodeInfo> codeInfo = ring.getScanPtCodeInfo();
  const ScanPtCodeInterf codec(codeInfo.get());
  SimulatedRoad::DecodedLine decoded = road.createDecodedLine();
  SimulatedRoad::LineBuffer placed = road.createLineBuffer();
  if (sink != nullptr) sink->onBegin(road.getGeometry());
  ScanLineBase<ScanLinePt> reduced;
  reduced.resize(ring.getNumPointsPerScan());
  for (;;) {
    // The producer stops the waits after its last line: a wait that finds
    // no line after that ends the scan.
    const bool finished = ring.isWaitingStopped();
    const std::uint32_t slot = ring.waitNextReadScan(true, ScanLineRing::WAIT_FOREVER);
    if (slot == ScanLineRing::INVALID_INDEX) {
      if (finished) break;
      continue;
    }
    const ScanLineRing::Line& line = ring.getScanLine(slot);
    const bool known = SimulatedRoad::decodeLine(codec, line, decoded) && ScanLineInterf::fillScanLine(&reduced, line);
    if (known) {
      const PlacedLine placedLine = road.placeLine(reduced, decoded, result, placed);
      if (sink != nullptr) sink->onLine(placedLine);
    } else {
      ++result.linesConsumed;  // nothing of it can be placed
    }
    if (progress != nullptr) progress->fetch_add(1, std::memory_order_relaxed);
    if (s.consumerDelaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s.consumerDelaySeconds));
  }
  ring.nextReadScan(true);
  if (s.panorama) road.finishPanorama(result);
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
    const double c = beams_.cosElevation[i];
    const SimulatedRoom::Hit hit = room_.intersect({c * h.x, c * h.y, beams_.sinElevation[i]});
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
    if (codec_.decodeRawDist(pt.distance, rawDistance)) {
      for (int k = 0; k < 5; ++k) phases[k] = range[k] > 0 ? rawDistance % range[k] : 0;
      // Codes whenever the distance decoded: the same parameters.
      static_cast<void>(codec_.codeRawPhases(phases, pt.phases));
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

PlacedLine SimulatedRoad::placeLine(const ScanLineBase<ScanLinePt>& reduced, const DecodedLine& decoded,
                                    SimulationResult& result, LineBuffer& buffer) const {
  const HorizontalAngleConverter& horizontal = *hw_->getHorizontalAngleConverter();
  const ScanLineHeader& header = reduced.getHeader();
  double startOfHalf = 0, positionIncrement = 0, angle = 0, angleIncrement = 0;
  horizontal.computeScanHalfAngles(std::bit_cast<double>(header.carried0), std::bit_cast<double>(header.carried1), 0, 1,
                                   1, startOfHalf, positionIncrement, angle, angleIncrement);
  const double phis[2] = {angle, angle + PI};
  double cosPhi[2], sinPhi[2];
  for (int k = 0; k < 2; ++k) {
    cosPhi[k] = std::cos(phis[k]);
    sinPhi[k] = std::sin(phis[k]);
  }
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
  PlacedPoint* out = buffer.points.data();
  std::uint32_t* rowsOut = buffer.rows.data();
  std::uint32_t* columnsOut = buffer.columns.data();
  const ScanLinePt* values = reduced.getPoints();
  const int* distances = decoded.distances.data();
  const float* intensityOf = intensityOfValue_.data();
  const std::uint8_t* byteOf = byteOfValue_.data();
  // Without a panorama the bytes go to the two columns the result keeps
  // for them.
  const bool whole = result.panoramaByColumn.size() == static_cast<std::size_t>(rows_) * columns_;
  std::uint8_t* byColumn[2] = {
      result.panoramaByColumn.data() + static_cast<std::size_t>(whole ? column[0] : 0) * rows_,
      result.panoramaByColumn.data() + static_cast<std::size_t>(whole ? column[1] : 1) * rows_};
  // Everything the loops read is in locals: their byte stores could change
  // any memory as far as the compiler knows, and would make it load again
  // what lies in members.
  const double* cosTheta = placement.cosTheta.data();
  const double* sinTheta = placement.sinTheta.data();
  std::uint32_t count = 0;
  for (const Run& run : placement.runs) {
    const std::uint32_t end = std::min(run.end, n);
    const double cp = cosPhi[run.half];
    const double sp = sinPhi[run.half];
    std::uint8_t* const bytes = byColumn[run.half] + run.firstRow;
    const std::ptrdiff_t rowStep = run.rowStep;
    PlacedPoint* const runOut = out + count;
    if (end > run.begin) {
      std::uint32_t* const runRows = rowsOut + count;
      std::uint32_t* const runColumns = columnsOut + count;
      const std::uint32_t c = column[run.half];
      for (std::uint32_t t = 0; t < end - run.begin; ++t) {
        runRows[t] = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(run.firstRow) + rowStep * t);
        runColumns[t] = c;
      }
    }
    std::uint32_t i = run.begin;
#if defined(__SSE2__)
    // Two points at a time, each value through the same operations as below.
    const __m128d unit = _mm_set1_pd(METRES_PER_DISTANCE_UNIT);
    const __m128d cp2 = _mm_set1_pd(cp);
    const __m128d sp2 = _mm_set1_pd(sp);
    for (; i + 2 <= end; i += 2) {
      const std::uint32_t t = i - run.begin;
      const __m128d distance =
          _mm_mul_pd(_mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(distances + i))), unit);
      const __m128d horizontalReach = _mm_mul_pd(distance, _mm_loadu_pd(cosTheta + i));
      const __m128 xs = _mm_cvtpd_ps(_mm_mul_pd(horizontalReach, cp2));
      const __m128 ys = _mm_cvtpd_ps(_mm_mul_pd(horizontalReach, sp2));
      const __m128 zs = _mm_cvtpd_ps(_mm_mul_pd(distance, _mm_loadu_pd(sinTheta + i)));
      const unsigned short v0 = values[i].value;
      const unsigned short v1 = values[i + 1].value;
      const __m128 intensities = _mm_setr_ps(intensityOf[v0], intensityOf[v1], 0.0f, 0.0f);
      const __m128 xy = _mm_unpacklo_ps(xs, ys);           // x0 y0 x1 y1
      const __m128 zi = _mm_unpacklo_ps(zs, intensities);  // z0 i0 z1 i1
      _mm_storeu_ps(&runOut[t].x, _mm_movelh_ps(xy, zi));
      _mm_storeu_ps(&runOut[t + 1].x, _mm_movehl_ps(zi, xy));
      bytes[rowStep * static_cast<std::ptrdiff_t>(t)] = byteOf[v0];
      bytes[rowStep * static_cast<std::ptrdiff_t>(t + 1)] = byteOf[v1];
    }
#endif
    for (; i < end; ++i) {
      const std::uint32_t t = i - run.begin;
      // In metres as the codec's floating-point form has it.
      const double distance = static_cast<double>(distances[i]) * METRES_PER_DISTANCE_UNIT;
      const double horizontalReach = distance * cosTheta[i];
      const unsigned short value = values[i].value;
      runOut[t] = {static_cast<float>(horizontalReach * cp), static_cast<float>(horizontalReach * sp),
                   static_cast<float>(distance * sinTheta[i]), intensityOf[value]};
      bytes[rowStep * static_cast<std::ptrdiff_t>(t)] = byteOf[value];
    }
    if (end > run.begin) count += end - run.begin;
  }
  result.pointsPlaced += count;
  result.consumedLines.push_back(header.carried2);
  ++result.linesConsumed;
  PlacedLine placed;
  placed.line = static_cast<std::uint32_t>(header.carried2);
  placed.halfColumns[0] = column[0];
  placed.halfColumns[1] = column[1];
  placed.points = {out, count};
  placed.rows = {rowsOut, count};
  placed.columns = {columnsOut, count};
  return placed;
}

namespace {

// Bytes of a column-major block (rows x columns, column c at c * rows) into
// a row-major one (row r at r * columns), for rows and columns from r0 and
// c0 up to r1 and c1.
void transposeBytes(const std::uint8_t* from, std::uint8_t* to, std::uint32_t rows, std::uint32_t columns,
                    std::uint32_t r0, std::uint32_t r1, std::uint32_t c0, std::uint32_t c1) {
  for (std::uint32_t r = r0; r < r1; ++r) {
    for (std::uint32_t c = c0; c < c1; ++c) {
      to[static_cast<std::size_t>(r) * columns + c] = from[static_cast<std::size_t>(c) * rows + r];
    }
  }
}

#if defined(__SSE2__)
// Eight bytes of each of eight columns, from row r and column c on, into
// eight bytes of each of eight rows: the 8 x 8 transposition by unpacking.
void transpose8x8(const std::uint8_t* from, std::uint8_t* to, std::uint32_t rows, std::uint32_t columns,
                  std::uint32_t r, std::uint32_t c) {
  const auto column = [&](std::uint32_t j) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + static_cast<std::size_t>(c + j) * rows + r));
  };
  const __m128i t0 = _mm_unpacklo_epi8(column(0), column(1));
  const __m128i t1 = _mm_unpacklo_epi8(column(2), column(3));
  const __m128i t2 = _mm_unpacklo_epi8(column(4), column(5));
  const __m128i t3 = _mm_unpacklo_epi8(column(6), column(7));
  const __m128i u0 = _mm_unpacklo_epi16(t0, t1);  // rows 0 to 3 of columns 0 to 3
  const __m128i u1 = _mm_unpackhi_epi16(t0, t1);  // rows 4 to 7 of columns 0 to 3
  const __m128i u2 = _mm_unpacklo_epi16(t2, t3);  // rows 0 to 3 of columns 4 to 7
  const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
  const __m128i pairs[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                            _mm_unpackhi_epi32(u1, u3)};  // rows 0-1, 2-3, 4-5, 6-7
  for (std::uint32_t i = 0; i < 4; ++i) {
    auto* row = reinterpret_cast<__m128i*>(to + static_cast<std::size_t>(r + 2 * i) * columns + c);
    _mm_storel_epi64(row, pairs[i]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(reinterpret_cast<std::uint8_t*>(row) + columns),
                     _mm_unpackhi_epi64(pairs[i], pairs[i]));
  }
}
#endif

}  // namespace

void SimulatedRoad::finishPanorama(SimulationResult& result) const {
  const std::uint8_t* from = result.panoramaByColumn.data();
  std::uint8_t* to = result.panorama.data();
  std::uint32_t wholeRows = 0;
  std::uint32_t wholeColumns = 0;
#if defined(__SSE2__)
  wholeRows = rows_ / 8 * 8;
  wholeColumns = columns_ / 8 * 8;
  // Column by column of blocks, so that the eight columns read stay in the
  // cache while their rows are written.
  for (std::uint32_t c = 0; c < wholeColumns; c += 8) {
    for (std::uint32_t r = 0; r < wholeRows; r += 8) transpose8x8(from, to, rows_, columns_, r, c);
  }
#endif
  transposeBytes(from, to, rows_, columns_, wholeRows, rows_, 0, columns_);
  transposeBytes(from, to, rows_, columns_, 0, wholeRows, wholeColumns, columns_);
}

void SimulatedRoad::fillRowAngles(SimulationResult& result) const {
  result.rowAngles = SmartPtr<RowAngleConverterStorage>(makeNode<RowAngleConverterStorage>());
  result.rowAngles->fillFrom(*hw_->getRowToThetaConverter(), 0, result.rows, true);
}

namespace {

// After the consumer failed: frees every line the producer publishes, so
// that it never waits for room, until the producer is done (it starts no
// line after it has seen the failure).
// The lines it frees count as handled (dropped) for the progress.
void drain(ScanLineRing& ring, std::atomic<std::uint32_t>* progress) noexcept {
  AllocScanLineRing guard(&ring, true);
  for (;;) {
    const bool finished = ring.isWaitingStopped();
    const std::uint32_t slot = ring.waitNextReadScan(true, ScanLineRing::WAIT_FOREVER);
    if (slot == ScanLineRing::INVALID_INDEX) {
      if (finished) break;
      continue;
    }
    if (progress != nullptr) progress->fetch_add(1, std::memory_order_relaxed);
  }
  ring.nextReadScan(true);
}

}  // namespace

SimulationResult runSimulation(const SimulatedRoom& room, const SimulationSettings& s,
                               std::atomic<std::uint32_t>* progress, LineSink* sink) {
  const SimulatedRoad road(room, s);
  SimulationResult result = road.createResult();
  SmartPtr<ScanLineRing> ring = road.createRing();

  // A failure on either thread (memory, above all) ends both and reaches
  // the caller as the exception it was; a producer that cannot be started
  // stops the consumer, which is running already.
  std::exception_ptr producerError;
  std::exception_ptr consumerError;
  std::atomic<bool> consumerFailed{false};
  const auto start = Clock::now();
  std::thread consumer([&] {
    try {
      consume(road, s, *ring, result, progress, sink);
    } catch (...) {
      consumerError = std::current_exception();
      consumerFailed.store(true, std::memory_order_relaxed);
      drain(*ring, progress);
    }
  });
  try {
    std::thread producer([&] {
      try {
        produce(road, s, *ring, result, progress, consumerFailed);
      } catch (...) {
        producerError = std::current_exception();
      }
      // No more lines, whatever happened: the consumer's waits end.
      ring->setWaitingStopped(true);
    });
    producer.join();
  } catch (...) {
    ring->setWaitingStopped(true);
    consumer.join();
    throw;
  }
  consumer.join();
  if (producerError) std::rethrow_exception(producerError);
  if (consumerError) std::rethrow_exception(consumerError);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();

  road.fillRowAngles(result);
  return result;
}

}  // namespace orxscan
