// The simulated scan end to end: every placed point lies on a wall of the
// room within the distance noise (so decoding, theta and the horizontal
// angle agree with what the producer measured), and a slow consumer makes
// the producer drop lines without losing or tearing a published one.
#include "SimulatedScan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORX_SANITIZED 1
#endif
#endif
#ifndef ORX_SANITIZED
#define ORX_SANITIZED 0
#endif

namespace orxscan {
namespace {

TEST(SimulatedScan, PointsLieOnTheWallsWithinTheNoise) {
  struct Case {
    int subsample;
    double noise;
  };
  for (const Case c : {Case{8, 0.0}, Case{10, 0.002}, Case{5, 0.0}}) {
    SCOPED_TRACE(c.subsample);
    SimulationSettings s;
    s.lines = 12;
    s.subsample = c.subsample;
    s.distanceNoise = c.noise;
    const SimulatedRoom room = SimulatedRoom::standard();
    PointCollector cloud;
    const SimulationResult r = runSimulation(room, s, nullptr, &cloud);
    ASSERT_EQ(r.linesDropped, 0u);
    ASSERT_EQ(r.linesConsumed, s.lines);
    ASSERT_EQ(r.pointsPlaced, cloud.points.size());
    ASSERT_GT(cloud.points.size(), static_cast<std::size_t>(s.lines) * r.pointsPerLine * 9 / 10);
    // Coding rounds to about 0.6 mm; floats add a few micrometres.
    const double tolerance = 6 * c.noise + 0.001;
    double worst = 0.0;
    for (const PlacedPoint& p : cloud.points) worst = std::max(worst, room.distanceFromSurfaces({p.x, p.y, p.z}));
    EXPECT_LT(worst, tolerance);
  }
}

// A ring that cannot be had ends the run with std::bad_alloc (the program
// turns it into its one-line error), rather than a null dereference. The
// sanitizers stop the process on an allocation of this size instead of
// failing it, so only the plain build runs it.
TEST(SimulatedScan, ARingThatCannotBeMadeEndsTheRunWithBadAlloc) {
#if ORX_SANITIZED
  GTEST_SKIP() << "the sanitizers abort on allocations this large";
#endif
  SimulationSettings s;
  s.lines = 2;
  s.slots = 0xFFFFFFFFu;
  const SimulatedRoom room = SimulatedRoom::standard();
  EXPECT_THROW(runSimulation(room, s, nullptr), std::bad_alloc);
}

TEST(SimulatedScan, ASlowConsumerMakesTheProducerDropWholeLines) {
  SimulationSettings s;
  // The consumer takes far longer per line than the producer needs to make
  // one, also in the sanitizer builds, so the two-slot ring must fill.
  s.lines = 12;
  s.slots = 2;
  s.patienceSeconds = 0.0;
  s.consumerDelaySeconds = 0.1;
  s.distanceNoise = 0.0;
  const SimulatedRoom room = SimulatedRoom::standard();
  PointCollector cloud;
  const SimulationResult r = runSimulation(room, s, nullptr, &cloud);
  EXPECT_GT(r.linesDropped, 0u);
  EXPECT_EQ(r.linesMeasured, s.lines);
  EXPECT_EQ(r.linesPublished + r.linesDropped, s.lines);
  EXPECT_EQ(r.linesConsumed, r.linesPublished);
  EXPECT_LE(r.maxUsedScans, s.slots);
  // Every published line arrives once, in order, and whole: all its points
  // on the walls.
  for (std::size_t i = 1; i < r.consumedLines.size(); ++i) EXPECT_LT(r.consumedLines[i - 1], r.consumedLines[i]);
  const std::size_t perLine = cloud.points.size() / r.linesConsumed;
  EXPECT_EQ(cloud.points.size(), perLine * r.linesConsumed);
  for (const PlacedPoint& p : cloud.points) ASSERT_LT(room.distanceFromSurfaces({p.x, p.y, p.z}), 0.001);
}

// A sink that fails ends the scan soon: the producer starts no line after
// it has seen the failure, so the lines handled (placed, dropped or freed
// unplaced) stay near the ones in flight instead of reaching every line.
TEST(SimulatedScan, AFailingSinkEndsTheRunWithoutMeasuringTheRest) {
  struct FailingSink final : LineSink {
    std::uint32_t lines = 0;
    void onLine(const PlacedLine&) override {
      if (++lines == 3) throw std::runtime_error("sink failed");
    }
  };
  SimulationSettings s;
  s.lines = 2000;
  s.subsample = 64;
  const SimulatedRoom room = SimulatedRoom::standard();
  FailingSink sink;
  std::atomic<std::uint32_t> progress{0};
  EXPECT_THROW(runSimulation(room, s, &progress, &sink), std::runtime_error);
  EXPECT_EQ(sink.lines, 3u);
  EXPECT_LT(progress.load(), 3u + 2 * s.slots + 8);
}

// A full scan of the default subsample (2507 lines: the view suggests 5014
// columns, and each line fills one column per half) leaves no panorama
// column empty, nor one filled twice, also where the lines' whole encoder
// steps end short of each half revolution; nor do other line counts. The
// columns do not depend on the points of a line, so a coarse subsample
// keeps the run short.
TEST(SimulatedScan, AFullScanFillsEveryColumnOnce) {
  class ColumnCounter final : public LineSink {
   public:
    void onBegin(const ScanGeometry& g) override {
      rows = g.rows;
      perColumn.assign(g.columns, 0);
    }
    void onLine(const PlacedLine& line) override {
      for (const std::uint32_t c : line.columns) ++perColumn.at(c);
    }
    std::uint32_t rows = 0;
    std::vector<std::uint32_t> perColumn;
  };
  const SimulatedRoom room = SimulatedRoom::standard();
  for (const std::uint32_t lines : {2507u, 777u, 3u}) {
    SCOPED_TRACE(lines);
    SimulationSettings s;
    s.lines = lines;
    s.subsample = 32;
    s.panorama = false;
    ColumnCounter counter;
    const SimulationResult r = runSimulation(room, s, nullptr, &counter);
    ASSERT_EQ(r.linesDropped, 0u);
    ASSERT_EQ(r.columns, 2 * lines);
    ASSERT_EQ(counter.perColumn.size(), r.columns);
    for (std::uint32_t c = 0; c < r.columns; ++c) ASSERT_EQ(counter.perColumn[c], counter.rows) << "column " << c;
  }
}

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603u) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211u;
  return h;
}

// The points and the panorama of a seed are those that the road made
// before its producer measured on several threads and its consumer placed
// by runs (the hashes of that road's results), and the same in every run.
TEST(SimulatedScan, TheSameSeedGivesTheSameBytesAsEver) {
  struct Case {
    std::uint32_t lines;
    int subsample;
    std::uint32_t slots;
    std::uint64_t seed;
    std::uint64_t pointsHash;
    std::uint64_t panoramaHash;
  };
  const Case cases[] = {
      {20, 8, 8, 7, 0xb8c1636f4751be4cu, 0x4e88227312a71d26u},
      {9, 5, 2, 1, 0x227f0904c318f6c3u, 0x208b2c522980611eu},
      {13, 10, 3, 99, 0x222cf4dddc248661u, 0x6b39215b5ea02787u},
  };
  const SimulatedRoom room = SimulatedRoom::standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    SimulationSettings s;
    s.lines = c.lines;
    s.subsample = c.subsample;
    s.slots = c.slots;
    s.seed = c.seed;
    PointCollector cloud;
    const SimulationResult r = runSimulation(room, s, nullptr, &cloud);
    ASSERT_EQ(r.linesDropped, 0u);
    const std::uint64_t points = fnv1a(cloud.points.data(), cloud.points.size() * sizeof(PlacedPoint));
    const std::uint64_t panorama = fnv1a(r.panorama.data(), r.panorama.size());
    EXPECT_EQ(points, c.pointsHash);
    EXPECT_EQ(panorama, c.panoramaHash);
  }
}

}  // namespace
}  // namespace orxscan
