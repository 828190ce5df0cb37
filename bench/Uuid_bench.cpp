// Cost of Uuid::generate against its baseline, the raw call of the kernel's
// random source for the same 16 bytes (getrandom), so that the ratio shows
// what the identifier adds to the system call.
#include <benchmark/benchmark.h>
#include <sys/random.h>

#include <cstdint>

#include "OrxBase/util/Uuid.h"

namespace {

using namespace orx;

void BM_Getrandom16(benchmark::State& state) {
  std::uint8_t bytes[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(getrandom(bytes, sizeof bytes, 0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Getrandom16);

void BM_UuidGenerate(benchmark::State& state) {
  for (auto _ : state) {
    Uuid id = Uuid::generate();
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_UuidGenerate);

}  // namespace

BENCHMARK_MAIN();
