#include "SimulatedScan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "OrxBase/scan/ScanLineInterf.h"
#include "OrxBase/scan/ScanLineRing.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"
#include "SimulatedScan_p.h"

namespace orxscan {
namespace {

using namespace orx;
using Clock = std::chrono::steady_clock;

// The milliseconds of a patience, rounded up, for the ring's waits.
std::uint32_t millisecondsOf(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(std::ceil(seconds * 1000.0), 4.0e9));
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
    // The lines in flight hold slots too. While the consumer holds some
    // (lines published, or being read), it frees one without help: the
    // producer waits for that, keeping its lines in flight. Only when the
    // lines in flight hold every slot in use must the oldest be published
    // first, however long its measuring still takes.
    std::uint32_t slot = ring.nextWriteScan(false);
    while (slot == ScanLineRing::INVALID_INDEX && pending > 0 && ring.inqNumUsedScans() <= pending) {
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
