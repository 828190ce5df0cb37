// The panorama PNG of orxscan simulate through zlib, at the level the command
// uses and at others, against zlib's level 0 (stored blocks: the image data
// copied, as the writer did before it compressed). The image is the
// panorama of a default run (500 lines). Counters: the file's bytes and its
// size as a part of the pixels.
#include <benchmark/benchmark.h>

#include <sstream>

#include "PngWriter.h"
#include "SimulatedScan.h"

namespace orxscan {
namespace {

const SimulationResult& panorama() {
  static const SimulationResult result = [] {
    const SimulatedRoom room = SimulatedRoom::standard();
    return runSimulation(room, SimulationSettings{}, nullptr);
  }();
  return result;
}

void BM_Png(benchmark::State& state) {
  const SimulationResult& r = panorama();
  const int level = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    writeGreyPng(out, r.columns, r.rows, r.panorama, level);
    bytes = out.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.panorama.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["of_pixels"] = static_cast<double>(bytes) / static_cast<double>(r.panorama.size());
}
BENCHMARK(BM_Png)
    ->ArgName("level")
    ->Arg(0)
    ->Arg(PNG_COMPRESSION_LEVEL)
    ->Arg(3)
    ->Arg(6)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orxscan

BENCHMARK_MAIN();
