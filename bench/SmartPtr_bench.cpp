// SmartPtr against std::shared_ptr on the same kind of object: copying and
// dropping a handle, and the class-checked conversion against
// std::dynamic_pointer_cast.
#include <benchmark/benchmark.h>

#include <memory>

#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"

namespace ORXBASE_NAMESPACE::bench {

class Scanner : public BaseNode {
  ORX_DECLARE_CLASS(Scanner)
  int value = 0;
};

class Mirror : public Scanner {
  ORX_DECLARE_CLASS(Mirror)
};

class Rotor : public Scanner {
  ORX_DECLARE_CLASS(Rotor)
};

// Shares Mirror's descriptor: converting to it needs the dynamic check.
class PlainMirror : public Mirror {};

ORX_DEFINE_CLASS(Scanner, BaseNode)
ORX_DEFINE_CLASS(Mirror, Scanner)
ORX_DEFINE_CLASS(Rotor, Scanner)

namespace {

// The same hierarchy for std::shared_ptr.
struct StdScanner {
  virtual ~StdScanner() = default;
  int value = 0;
};
struct StdMirror : StdScanner {};

void BM_SmartPtr_CopyAndDrop(benchmark::State& state) {
  static SmartPtr<Mirror> shared;
  if (state.thread_index() == 0) shared = makeNode<Mirror>();
  for (auto _ : state) {
    SmartPtr<Mirror> copy(shared);
    benchmark::DoNotOptimize(copy.get());
  }
  if (state.thread_index() == 0) shared = nullptr;
}
BENCHMARK(BM_SmartPtr_CopyAndDrop)->Threads(1)->Threads(4);

void BM_SharedPtr_CopyAndDrop(benchmark::State& state) {
  static std::shared_ptr<StdMirror> shared;
  if (state.thread_index() == 0) shared = std::make_shared<StdMirror>();
  for (auto _ : state) {
    std::shared_ptr<StdMirror> copy(shared);
    benchmark::DoNotOptimize(copy.get());
  }
  if (state.thread_index() == 0) shared = nullptr;
}
BENCHMARK(BM_SharedPtr_CopyAndDrop)->Threads(1)->Threads(4);

// Downcast from the base handle to a class with its own descriptor: a walk
// of the descriptor chain and a static cast.
void BM_SmartPtr_CheckedConversion(benchmark::State& state) {
  SmartPtr<BaseNode> node(makeNode<Mirror>());
  for (auto _ : state) {
    SmartPtr<Mirror> mirror(node);
    benchmark::DoNotOptimize(mirror.get());
  }
}
BENCHMARK(BM_SmartPtr_CheckedConversion);

// The conversion that fails: the descriptor chain ends without a match.
void BM_SmartPtr_CheckedConversionMismatch(benchmark::State& state) {
  SmartPtr<BaseNode> node(makeNode<Mirror>());
  for (auto _ : state) {
    SmartPtr<Rotor> rotor(node);
    benchmark::DoNotOptimize(rotor.get());
  }
}
BENCHMARK(BM_SmartPtr_CheckedConversionMismatch);

// A class that only inherits its descriptor: the descriptor check plus
// dynamic_cast.
void BM_SmartPtr_CheckedConversionUndescribed(benchmark::State& state) {
  SmartPtr<BaseNode> node(makeNode<PlainMirror>());
  for (auto _ : state) {
    SmartPtr<PlainMirror> mirror(node);
    benchmark::DoNotOptimize(mirror.get());
  }
}
BENCHMARK(BM_SmartPtr_CheckedConversionUndescribed);

void BM_SharedPtr_DynamicPointerCast(benchmark::State& state) {
  std::shared_ptr<StdScanner> node = std::make_shared<StdMirror>();
  for (auto _ : state) {
    std::shared_ptr<StdMirror> mirror = std::dynamic_pointer_cast<StdMirror>(node);
    benchmark::DoNotOptimize(mirror.get());
  }
}
BENCHMARK(BM_SharedPtr_DynamicPointerCast);

}  // namespace
}  // namespace ORXBASE_NAMESPACE::bench

BENCHMARK_MAIN();
