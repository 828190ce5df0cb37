// The whole road of a simulated scan against decoding alone. The whole road
// is runSimulation end to end: the producer thread measures the simulated
// room and codes every point into the ring, the consumer thread takes each
// line, decodes (distances and phases), reduces and places its points. The baseline decodes the
// same coded lines, measured once before the timing, on one thread; two
// more steps add the reduction and then the placement, so the ratios show
// where the consumer's time goes and how much of the road the consumer is.
//
// Every iteration is one scan of LINES lines of the default trigger
// subsample (5000 points per line); items per second are points of lines
// handled, the same count in every benchmark.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "OrxBase/scan/ScanLineBase.h"
#include "OrxBase/scan/ScanLineInterf.h"
#include "SimulatedScan.h"

namespace orxscan {
namespace {

using namespace orx;

constexpr std::uint32_t LINES = 100;

SimulationSettings settings() {
  SimulationSettings s;
  s.lines = LINES;
  return s;
}

void setPoints(benchmark::State& state, std::uint64_t pointsPerScan) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pointsPerScan));
}

// The whole road, set-up and row angle tables included, as the command runs
// it. The work is on the scan's own threads, hence real time.
void BM_WholeRoad(benchmark::State& state) {
  const SimulatedRoom room = SimulatedRoom::standard();
  const SimulationSettings s = settings();
  std::uint64_t points = 0;
  std::uint64_t dropped = 0;
  double threadSeconds = 0.0;
  for (auto _ : state) {
    const SimulationResult result = runSimulation(room, s, nullptr);
    points += static_cast<std::uint64_t>(result.linesConsumed) * result.pointsPerLine;
    dropped += result.linesDropped;
    threadSeconds += result.seconds;
    benchmark::DoNotOptimize(result.pointsPlaced);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(points));
  // Dropped lines would make the points per second incomparable: they
  // should stay 0.
  state.counters["dropped"] = static_cast<double>(dropped);
  // The part of an iteration from the start of the two threads to their
  // end; the rest is the set-up and the row angle tables.
  state.counters["threads_s"] = benchmark::Counter(threadSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The coded lines of one scan as the producer makes them, and the road that
// decodes and places them.
struct Fixture {
  Fixture()
      : room(SimulatedRoom::standard()),
        road(room, settings()),
        lines(LINES),
        decoded(road.createDecodedLine()),
        placed(road.createLineBuffer()) {
    for (std::uint32_t i = 0; i < LINES; ++i) {
      lines[i].resize(road.getPointsPerLine());
      road.measureLine(i, lines[i]);
    }
    reduced.resize(road.getPointsPerLine());
  }
  std::uint64_t inqPointsPerScan() const { return static_cast<std::uint64_t>(LINES) * road.getPointsPerLine(); }

  SimulatedRoom room;
  SimulatedRoad road;
  std::vector<ScanLineRing::Line> lines;
  SimulatedRoad::DecodedLine decoded;
  SimulatedRoad::LineBuffer placed;
  ScanLineBase<ScanLinePt> reduced;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The consumer's decoding alone: every point of each line, distance and
// phases, in one run per line.
void BM_DecodeAlone(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    for (const ScanLineRing::Line& line : f.lines) {
      SimulatedRoad::decodeLine(f.road.getCodec(), line, f.decoded);
      benchmark::DoNotOptimize(f.decoded.distances.data());
    }
  }
  setPoints(state, f.inqPointsPerScan());
}
BENCHMARK(BM_DecodeAlone)->Unit(benchmark::kMillisecond);

// Decoding, then the reduction.
void BM_DecodeReduce(benchmark::State& state) {
  Fixture& f = fixture();
  bool reduced = true;
  for (auto _ : state) {
    for (const ScanLineRing::Line& line : f.lines) {
      SimulatedRoad::decodeLine(f.road.getCodec(), line, f.decoded);
      reduced &= ScanLineInterf::fillScanLine(&f.reduced, line);
      benchmark::DoNotOptimize(f.decoded.distances.data());
    }
  }
  if (!reduced) state.SkipWithError("a reduction failed");
  setPoints(state, f.inqPointsPerScan());
}
BENCHMARK(BM_DecodeReduce)->Unit(benchmark::kMillisecond);

// All of the consumer's work on a line: decoding, reduction and placement
// into the line's buffer and the panorama.
void BM_DecodeReducePlace(benchmark::State& state) {
  Fixture& f = fixture();
  SimulationResult result = f.road.createResult();
  bool reduced = true;
  for (auto _ : state) {
    for (const ScanLineRing::Line& line : f.lines) {
      SimulatedRoad::decodeLine(f.road.getCodec(), line, f.decoded);
      reduced &= ScanLineInterf::fillScanLine(&f.reduced, line);
      const PlacedLine placed = f.road.placeLine(f.reduced, f.decoded, result, f.placed);
      benchmark::DoNotOptimize(placed.points.data());
    }
    f.road.finishPanorama(result);
    result.consumedLines.clear();
  }
  if (!reduced) state.SkipWithError("a reduction failed");
  setPoints(state, f.inqPointsPerScan());
}
BENCHMARK(BM_DecodeReducePlace)->Unit(benchmark::kMillisecond);

// The producer's work alone, for the share of the road that is the
// simulated scanner and not the library's consumer side.
void BM_MeasureAlone(benchmark::State& state) {
  Fixture& f = fixture();
  ScanLineRing::Line line;
  line.resize(f.road.getPointsPerLine());
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < LINES; ++i) {
      f.road.measureLine(i, line);
      benchmark::ClobberMemory();
    }
  }
  setPoints(state, f.inqPointsPerScan());
}
BENCHMARK(BM_MeasureAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orxscan

BENCHMARK_MAIN();
