// The library's lock against std::recursive_mutex with std::lock_guard, the
// standard's nearest equivalent, taken the same ways in the same run.
#include "OrxBase/os/CriticalSection.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>

namespace ORXBASE_NAMESPACE {
namespace {

CriticalSection sharedSection;
std::recursive_mutex sharedMutex;
int sharedCounter = 0;

void BM_CriticalSectionGuard(benchmark::State& state) {
  CriticalSection section;
  int counter = 0;
  for (auto _ : state) {
    CriticalSectionGuard guard(section);
    benchmark::DoNotOptimize(++counter);
  }
}
BENCHMARK(BM_CriticalSectionGuard);

void BM_RecursiveMutexLockGuard(benchmark::State& state) {
  std::recursive_mutex mutex;
  int counter = 0;
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    benchmark::DoNotOptimize(++counter);
  }
}
BENCHMARK(BM_RecursiveMutexLockGuard);

// Taken again by the thread that holds it (which the thread-safety
// analysis, knowing no recursive locks, would refuse).
void BM_CriticalSectionGuardNested(benchmark::State& state) ORX_NO_THREAD_SAFETY_ANALYSIS {
  CriticalSection section;
  CriticalSectionGuard outer(section);
  int counter = 0;
  for (auto _ : state) {
    CriticalSectionGuard guard(section);
    benchmark::DoNotOptimize(++counter);
  }
}
BENCHMARK(BM_CriticalSectionGuardNested);

void BM_RecursiveMutexLockGuardNested(benchmark::State& state) {
  std::recursive_mutex mutex;
  std::lock_guard<std::recursive_mutex> outer(mutex);
  int counter = 0;
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    benchmark::DoNotOptimize(++counter);
  }
}
BENCHMARK(BM_RecursiveMutexLockGuardNested);

// Several threads after one lock with a short hold, where spinning matters.
void BM_CriticalSectionGuardContended(benchmark::State& state) {
  for (auto _ : state) {
    CriticalSectionGuard guard(sharedSection);
    benchmark::DoNotOptimize(++sharedCounter);
  }
}
BENCHMARK(BM_CriticalSectionGuardContended)->Threads(2)->Threads(4)->UseRealTime();

void BM_RecursiveMutexLockGuardContended(benchmark::State& state) {
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> guard(sharedMutex);
    benchmark::DoNotOptimize(++sharedCounter);
  }
}
BENCHMARK(BM_RecursiveMutexLockGuardContended)->Threads(2)->Threads(4)->UseRealTime();

// The same with some work between two entries, as real callers have it: a
// waiter that spins then gets the section without a sleep and a wake-up.
void workOutside(benchmark::State& state) {
  for (int64_t i = 0; i < state.range(0); ++i) benchmark::DoNotOptimize(i);
}

void BM_CriticalSectionGuardWorkOutside(benchmark::State& state) {
  for (auto _ : state) {
    {
      CriticalSectionGuard guard(sharedSection);
      benchmark::DoNotOptimize(++sharedCounter);
    }
    workOutside(state);
  }
}
BENCHMARK(BM_CriticalSectionGuardWorkOutside)->Arg(100)->Threads(4)->UseRealTime();

void BM_RecursiveMutexLockGuardWorkOutside(benchmark::State& state) {
  for (auto _ : state) {
    {
      std::lock_guard<std::recursive_mutex> guard(sharedMutex);
      benchmark::DoNotOptimize(++sharedCounter);
    }
    workOutside(state);
  }
}
BENCHMARK(BM_RecursiveMutexLockGuardWorkOutside)->Arg(100)->Threads(4)->UseRealTime();

}  // namespace
}  // namespace ORXBASE_NAMESPACE

BENCHMARK_MAIN();
