// Decoding a raw scan line of 10000 points, as a consumer does it for every
// line (decodeDistance and decodePhases for every point, data mode 1) and
// reducing it with ScanLineInterf::fillScanLine, against memcpy of the same
// point bytes, which is what memory bandwidth allows. Bytes per second are
// the raw point bytes of the line. Each comparison is made twice: with the
// line in the caches (as when the consumer runs on the producer's core right
// after it) and with a line that comes from memory. The decoding is measured
// both ways a consumer can do it: point by point with the per-point members,
// and a block of points at a time with decodePoints into a buffer of
// BLOCK_POINTS points that the consumer reuses (as it does when it places
// each block of points before it decodes the next), or into arrays for the
// whole line. The decodePoints benchmarks run once more with each of its
// kernels set ("/Sse2", "/Avx2"), so that the kernels compare in one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/scan/PointDecoding_p.h"
#include "OrxBase/scan/ScanLineBase.h"
#include "OrxBase/scan/ScanLineInterf.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr std::uint32_t POINTS = 10000;

// The points a consumer decodes at once into its reused buffer: its doubles
// (48 bytes a point) stay in the first-level cache.
constexpr std::uint32_t BLOCK_POINTS = 250;
static_assert(POINTS % BLOCK_POINTS == 0);

// Lines far beyond the caches: each line is new to them when it is read,
// as a line is that another core has just written.
constexpr std::uint32_t COLD_LINES = 256;

// A raw line of plausible coded values, and its parameters (the defaults of
// sensor mode 2, data mode 1); and copies of it for the cold runs.
struct Fixture {
  Fixture() : info(makeNode<ScanPtCodeInfo>(2)), codec(info.get()), coldLines(COLD_LINES) {
    info->setDataMode(1);
    line.resize(POINTS);
    SVec5d<double> phases;
    for (std::uint32_t i = 0; i < POINTS; ++i) {
      RawScanLinePt& p = line[i];
      bool coded = codec.codeDistance(1.0 + 0.0037 * i, p.distance);
      for (unsigned k = 0; k < 5; ++k) phases[k] = 0.2 + 0.00011 * i + 0.01 * k;
      coded = codec.codePhases(phases, p.phases) && coded;
      if (!coded) throw std::logic_error("the benchmark's parameters do not code");
      p.value = static_cast<unsigned short>(i);
      p.extra = 0;
    }
    for (auto& cold : coldLines) cold = line;
  }
  SmartPtr<ScanPtCodeInfo> info;
  ScanPtCodeInterf codec;
  ScanLineBase<RawScanLinePt> line;
  std::vector<ScanLineBase<RawScanLinePt>> coldLines;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * POINTS * sizeof(RawScanLinePt));
}

void BM_MemcpyLine(benchmark::State& state) {
  const ScanLineBase<RawScanLinePt>& line = fixture().line;
  std::vector<RawScanLinePt> copy(POINTS);
  for (auto _ : state) {
    std::memcpy(copy.data(), line.getPoints(), POINTS * sizeof(RawScanLinePt));
    benchmark::ClobberMemory();
  }
  setBytes(state);
}
BENCHMARK(BM_MemcpyLine);

// A benchmark whose calls failed measured nothing worth reporting.
void checkDecoded(benchmark::State& state, bool decoded) {
  if (!decoded) state.SkipWithError("a decoding failed");
}

// What a consumer does with each line: every point decoded to doubles, then
// the line reduced. False when a call failed.
bool decodeAndReduce(const ScanPtCodeInterf& codec, const ScanLineBase<RawScanLinePt>& line,
                     ScanLineBase<ScanLinePt>& reduced) {
  const RawScanLinePt* points = line.getPoints();
  bool decoded = true;
  for (std::uint32_t i = 0; i < POINTS; ++i) {
    double distance;
    SVec5d<double> phases;
    decoded &= codec.decodeDistance(points[i].distance, distance);
    decoded &= codec.decodePhases(points[i].phases, phases);
    benchmark::DoNotOptimize(distance);
    benchmark::DoNotOptimize(phases);
  }
  decoded &= ScanLineInterf::fillScanLine(&reduced, line);
  benchmark::ClobberMemory();
  return decoded;
}

void BM_DecodeAndReduceLine(benchmark::State& state) {
  const Fixture& f = fixture();
  ScanLineBase<ScanLinePt> reduced;
  bool decoded = true;
  for (auto _ : state) decoded &= decodeAndReduce(f.codec, f.line, reduced);
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodeAndReduceLine);

// The same with decodePoints, a block at a time into one reused buffer.
struct BlockBuffer {
  double distances[BLOCK_POINTS];
  SVec5d<double> phases[BLOCK_POINTS];
};

bool decodeBlocksAndReduce(const ScanPtCodeInterf& codec, const ScanLineBase<RawScanLinePt>& line, BlockBuffer& buffer,
                           ScanLineBase<ScanLinePt>& reduced) {
  const RawScanLinePt* points = line.getPoints();
  bool decoded = true;
  for (std::uint32_t i = 0; i < POINTS; i += BLOCK_POINTS) {
    decoded &= codec.decodePoints(points + i, BLOCK_POINTS, buffer.distances, buffer.phases);
    benchmark::DoNotOptimize(buffer);
  }
  decoded &= ScanLineInterf::fillScanLine(&reduced, line);
  benchmark::ClobberMemory();
  return decoded;
}

void BM_DecodePointsAndReduceLine(benchmark::State& state) {
  const Fixture& f = fixture();
  BlockBuffer buffer;
  ScanLineBase<ScanLinePt> reduced;
  bool decoded = true;
  for (auto _ : state) decoded &= decodeBlocksAndReduce(f.codec, f.line, buffer, reduced);
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodePointsAndReduceLine);

// The same two with a line that is not in the caches.
void BM_MemcpyColdLine(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<RawScanLinePt> copy(POINTS);
  std::uint32_t next = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), f.coldLines[next].getPoints(), POINTS * sizeof(RawScanLinePt));
    benchmark::ClobberMemory();
    next = (next + 1) % COLD_LINES;
  }
  setBytes(state);
}
BENCHMARK(BM_MemcpyColdLine);

void BM_DecodeAndReduceColdLine(benchmark::State& state) {
  const Fixture& f = fixture();
  ScanLineBase<ScanLinePt> reduced;
  std::uint32_t next = 0;
  bool decoded = true;
  for (auto _ : state) {
    decoded &= decodeAndReduce(f.codec, f.coldLines[next], reduced);
    next = (next + 1) % COLD_LINES;
  }
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodeAndReduceColdLine);

void BM_DecodePointsAndReduceColdLine(benchmark::State& state) {
  const Fixture& f = fixture();
  BlockBuffer buffer;
  ScanLineBase<ScanLinePt> reduced;
  std::uint32_t next = 0;
  bool decoded = true;
  for (auto _ : state) {
    decoded &= decodeBlocksAndReduce(f.codec, f.coldLines[next], buffer, reduced);
    next = (next + 1) % COLD_LINES;
  }
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodePointsAndReduceColdLine);

// The parts on their own: the decoding with int results, with double
// results, and the reduction.
void BM_DecodeLineInt(benchmark::State& state) {
  const Fixture& f = fixture();
  bool decoded = true;
  for (auto _ : state) {
    const RawScanLinePt* points = f.line.getPoints();
    for (std::uint32_t i = 0; i < POINTS; ++i) {
      int distance;
      SVec5d<int> phases;
      decoded &= f.codec.decodeDistance(points[i].distance, distance);
      decoded &= f.codec.decodePhases(points[i].phases, phases);
      benchmark::DoNotOptimize(distance);
      benchmark::DoNotOptimize(phases);
    }
  }
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodeLineInt);

void BM_DecodeLineDouble(benchmark::State& state) {
  const Fixture& f = fixture();
  bool decoded = true;
  for (auto _ : state) {
    const RawScanLinePt* points = f.line.getPoints();
    for (std::uint32_t i = 0; i < POINTS; ++i) {
      double distance;
      SVec5d<double> phases;
      decoded &= f.codec.decodeDistance(points[i].distance, distance);
      decoded &= f.codec.decodePhases(points[i].phases, phases);
      benchmark::DoNotOptimize(distance);
      benchmark::DoNotOptimize(phases);
    }
  }
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodeLineDouble);

// decodePoints into arrays for the whole line (240 kB of ints, 480 kB of
// doubles), and into the reused block buffer.
void BM_DecodePointsLineInt(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<int> distances(POINTS);
  std::vector<SVec5d<int>> phases(POINTS);
  bool decoded = true;
  for (auto _ : state) {
    decoded &= f.codec.decodePoints(f.line.getPoints(), POINTS, distances.data(), phases.data());
    benchmark::ClobberMemory();
  }
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodePointsLineInt);

void BM_DecodePointsLineDouble(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<double> distances(POINTS);
  std::vector<SVec5d<double>> phases(POINTS);
  bool decoded = true;
  for (auto _ : state) {
    decoded &= f.codec.decodePoints(f.line.getPoints(), POINTS, distances.data(), phases.data());
    benchmark::ClobberMemory();
  }
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodePointsLineDouble);

void BM_DecodePointsBlocksDouble(benchmark::State& state) {
  const Fixture& f = fixture();
  BlockBuffer buffer;
  bool decoded = true;
  for (auto _ : state) {
    const RawScanLinePt* points = f.line.getPoints();
    for (std::uint32_t i = 0; i < POINTS; i += BLOCK_POINTS) {
      decoded &= f.codec.decodePoints(points + i, BLOCK_POINTS, buffer.distances, buffer.phases);
      benchmark::DoNotOptimize(buffer);
    }
  }
  checkDecoded(state, decoded);
  setBytes(state);
}
BENCHMARK(BM_DecodePointsBlocksDouble);

void BM_FillScanLine(benchmark::State& state) {
  const Fixture& f = fixture();
  ScanLineBase<ScanLinePt> reduced;
  bool filled = true;
  for (auto _ : state) {
    filled &= ScanLineInterf::fillScanLine(&reduced, f.line);
    benchmark::ClobberMemory();
  }
  checkDecoded(state, filled);
  setBytes(state);
}
BENCHMARK(BM_FillScanLine);

// A benchmark with a kernel set; skipped where the processor lacks it.
void runWithKernel(benchmark::State& state, void (*run)(benchmark::State&), pointdecoding::Kernel kernel) {
  if (!pointdecoding::setKernel(kernel)) {
    state.SkipWithError("the processor lacks the kernel");
    return;
  }
  run(state);
  pointdecoding::resetKernel();
}

const bool kernelVariants = [] {
  struct Run {
    const char* name;
    void (*run)(benchmark::State&);
  };
  const Run runs[] = {{"BM_DecodePointsAndReduceLine", BM_DecodePointsAndReduceLine},
                      {"BM_DecodePointsAndReduceColdLine", BM_DecodePointsAndReduceColdLine},
                      {"BM_DecodePointsLineInt", BM_DecodePointsLineInt},
                      {"BM_DecodePointsLineDouble", BM_DecodePointsLineDouble},
                      {"BM_DecodePointsBlocksDouble", BM_DecodePointsBlocksDouble}};
  struct Kernel {
    pointdecoding::Kernel kernel;
    const char* name;
  };
  const Kernel kernels[] = {{pointdecoding::Kernel::Sse2, "Sse2"}, {pointdecoding::Kernel::Avx2, "Avx2"}};
  for (const Run& r : runs) {
    for (const Kernel& k : kernels) {
      benchmark::RegisterBenchmark((std::string(r.name) + "/" + k.name).c_str(),
                                   [r, k](benchmark::State& state) { runWithKernel(state, r.run, k.kernel); });
    }
  }
  return true;
}();

}  // namespace
}  // namespace ORXBASE_NAMESPACE

BENCHMARK_MAIN();
