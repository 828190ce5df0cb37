// Handing scan lines of 10000 points from a producer thread to a consumer
// thread: through ScanLineRing with a guard per operation on each side,
// against what a user would otherwise write over the same preallocated
// lines, a queue of slot indices under a std::mutex with
// std::condition_variable, and against a lock-free single-producer /
// single-consumer queue of slot indices. The producer stamps each line (its
// tag and first point), the consumer checks the stamp; each benchmark
// iteration is one line handed over, so items per second are lines per
// second.
//
// The ring's own waits (waitNextWriteScan, waitNextReadScan: a short spin,
// then a sleep) against the spinning hand-over, each side holding its guard
// (the goal: no slower than 1.1x). And the processor time of a consumer
// that waits for a producer publishing a line every millisecond, sleeping
// in the ring's wait against spinning with yield: the counter cpuPerWall is
// the consumer thread's processor time over the wall time.
//
// And the hand-over when nobody sleeps: both sides poll the plain calls
// (nextWriteScan, nextReadScan) and yield the processor when nothing is
// there, 8 slots, against boost's single-producer / single-consumer queue
// (boost::lockfree::spsc_queue) handing over slot numbers the same way, a
// queue of free and one of full slots (the goal: at least 1.0x the queue's
// lines per second).
#include <benchmark/benchmark.h>

#include <time.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/lockfree/spsc_queue.hpp>

#include "OrxBase/scan/ScanLineRing.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr std::uint32_t POINTS = 10000;
constexpr std::uint32_t X = ScanLineRing::INVALID_INDEX;

using Line = ScanLineBase2<RawScanLinePt>;

void stamp(Line& line, std::int64_t sequence) {
  line.setLineTag(static_cast<std::uint32_t>(sequence));
  line[0].distance = static_cast<int>(sequence);
}

bool hasStamp(const Line& line, std::int64_t sequence) {
  return line.getLineTag() == static_cast<std::uint32_t>(sequence) && line[0].distance == static_cast<int>(sequence);
}

// What a side does while the other one is behind: a short spin, then the
// processor to another thread.
class Backoff {
 public:
  void pause() {
    if (++rounds_ < 64) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      return;
    }
    std::this_thread::yield();
  }

 private:
  unsigned rounds_ = 0;
};

// Polling with a yield whenever nothing is there.
struct YieldOnly {
  void pause() { std::this_thread::yield(); }
};

// Keeps the calling thread on the n-th processor of allowed, if there is
// one. A line handed over is a few cache lines moving from one core to
// another, whose cost depends on how far apart the two cores are; with both
// sides on the same two processors in every benchmark, the results compare.
void pinToProcessor(const cpu_set_t& allowed, unsigned n) {
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || n-- != 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    return;
  }
}

// Pins the calling thread for its lifetime when asked to, and restores its
// processors at the end.
class PinnedThread {
 public:
  PinnedThread(bool pin, unsigned n) {
    CPU_ZERO(&saved_);
    sched_getaffinity(0, sizeof saved_, &saved_);
    if (pin) pinToProcessor(saved_, n);
  }
  ~PinnedThread() { pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_); }
  // The processors the thread could use before.
  const cpu_set_t& allowed() const noexcept { return saved_; }
  PinnedThread(const PinnedThread&) = delete;
  PinnedThread& operator=(const PinnedThread&) = delete;

 private:
  cpu_set_t saved_;
};

// Runs the producer on its own thread and the consumer in the benchmark loop;
// with the second argument 1, each pinned to a processor of its own (the
// first two the process may use), otherwise where the system puts them.
template <class Channel>
void handOver(benchmark::State& state, Channel& channel) {
  const std::int64_t lines = static_cast<std::int64_t>(state.max_iterations);
  const bool pinned = state.range(1) != 0;
  const PinnedThread consumerProcessor(pinned, 0);
  // The producer starts with the consumer's one processor: it picks its own
  // from the processors the consumer had before.
  std::thread producer([&] {
    if (pinned) pinToProcessor(consumerProcessor.allowed(), 1);
    [[maybe_unused]] const auto session = channel.openSide(false);
    for (std::int64_t n = 0; n < lines; ++n) channel.produce(n);
  });
  const auto session = channel.openSide(true);
  std::int64_t expected = 0;
  for (auto _ : state) {
    if (!channel.consume(expected)) {
      state.SkipWithError("a line arrived out of order");
      break;
    }
    ++expected;
  }
  producer.join();
  channel.finish(session);
  state.SetItemsProcessed(state.iterations());
}

// The ring; Pause is what a side does while no slot is free (full), unless
// it waits in the ring's own waits.
template <class Pause = Backoff>
class RingChannel {
 public:
  explicit RingChannel(std::uint32_t slots, bool guardPerLine, bool waits = false)
      : ring_(ScanLineRing::create(slots, POINTS)), guardPerLine_(guardPerLine), waits_(waits) {}

  // A side that holds its guard for its whole life takes it here.
  std::unique_ptr<AllocScanLineRing> openSide(bool consumer) {
    if (guardPerLine_) return nullptr;
    return std::make_unique<AllocScanLineRing>(ring_, consumer);
  }
  void produce(std::int64_t sequence) {
    if (!guardPerLine_) return produceHeld(sequence);
    AllocScanLineRing guard(ring_, false);
    produceHeld(sequence);
  }
  bool consume(std::int64_t sequence) {
    if (!guardPerLine_) return consumeHeld(sequence);
    AllocScanLineRing guard(ring_, true);
    return consumeHeld(sequence);
  }
  void finish(const std::unique_ptr<AllocScanLineRing>&) {
    AllocScanLineRing guard(ring_, true);
    ring_->nextReadScan(true);
  }

 private:
  void produceHeld(std::int64_t sequence) {
    Pause backoff;
    std::uint32_t slot;
    if (waits_) {
      slot = ring_->waitNextWriteScan(true, ScanLineRing::WAIT_FOREVER);
    } else {
      while ((slot = ring_->nextWriteScan(true)) == X) backoff.pause();
    }
    stamp(ring_->getScanLine(slot), sequence);
    ring_->releaseWriteLock(slot);
  }
  bool consumeHeld(std::int64_t sequence) {
    Pause backoff;
    std::uint32_t slot;
    if (waits_) {
      slot = ring_->waitNextReadScan(true, ScanLineRing::WAIT_FOREVER);
    } else {
      while ((slot = ring_->nextReadScan(true)) == X) backoff.pause();
    }
    return hasStamp(ring_->getScanLine(slot), sequence);
  }

  SmartPtr<ScanLineRing> ring_;
  bool guardPerLine_;
  bool waits_;
};

// A fixed circular queue of slot indices; no allocation after construction.
class IndexQueue {
 public:
  explicit IndexQueue(std::uint32_t capacity) : slots_(capacity) {}
  bool isEmpty() const { return count_ == 0; }
  void push(std::uint32_t index) { slots_[(head_ + count_++) % slots_.size()] = index; }
  std::uint32_t pop() {
    const std::uint32_t index = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return index;
  }

 private:
  std::vector<std::uint32_t> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

class MutexQueueChannel {
 public:
  explicit MutexQueueChannel(std::uint32_t slots) : lines_(slots), free_(slots), full_(slots) {
    for (std::uint32_t i = 0; i < slots; ++i) {
      lines_[i].resize(POINTS);
      free_.push(i);
    }
  }

  void produce(std::int64_t sequence) {
    std::uint32_t slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      slotFree_.wait(lock, [this] { return !free_.isEmpty(); });
      slot = free_.pop();
    }
    stamp(lines_[slot], sequence);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      full_.push(slot);
    }
    lineFull_.notify_one();
  }
  bool consume(std::int64_t sequence) {
    std::uint32_t slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      lineFull_.wait(lock, [this] { return !full_.isEmpty(); });
      slot = full_.pop();
    }
    const bool ok = hasStamp(lines_[slot], sequence);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push(slot);
    }
    slotFree_.notify_one();
    return ok;
  }
  struct NoSession {};
  NoSession openSide(bool) { return {}; }
  void finish(const NoSession&) {}

 private:
  std::vector<Line> lines_;
  std::mutex mutex_;
  std::condition_variable slotFree_;
  std::condition_variable lineFull_;
  IndexQueue free_;
  IndexQueue full_;
};

// Lock-free queue of indices between exactly one pushing and one popping
// thread; capacity a power of two.
class SpscIndexQueue {
 public:
  explicit SpscIndexQueue(std::uint32_t capacity) : slots_(capacity), mask_(capacity - 1) {}
  bool push(std::uint32_t index) {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == slots_.size()) return false;
    slots_[tail & mask_] = index;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  bool pop(std::uint32_t& index) {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    index = slots_[head & mask_];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::vector<std::uint32_t> slots_;
  const std::uint64_t mask_;
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::atomic<std::uint64_t> tail_{0};
};

// Slot numbers handed over through two single-producer / single-consumer
// queues, one of free slots and one of full ones (Queue: push and pop, false
// when full or empty); Pause is what a side does while the queue it pops is
// empty.
template <class Queue, class Pause>
class SpscChannel {
 public:
  explicit SpscChannel(std::uint32_t slots) : lines_(slots), free_(slots), full_(slots) {
    for (std::uint32_t i = 0; i < slots; ++i) {
      lines_[i].resize(POINTS);
      free_.push(i);
    }
  }

  void produce(std::int64_t sequence) {
    Pause pause;
    std::uint32_t slot;
    while (!free_.pop(slot)) pause.pause();
    stamp(lines_[slot], sequence);
    full_.push(slot);
  }
  bool consume(std::int64_t sequence) {
    Pause pause;
    std::uint32_t slot;
    while (!full_.pop(slot)) pause.pause();
    const bool ok = hasStamp(lines_[slot], sequence);
    free_.push(slot);
    return ok;
  }
  struct NoSession {};
  NoSession openSide(bool) { return {}; }
  void finish(const NoSession&) {}

 private:
  std::vector<Line> lines_;
  Queue free_;
  Queue full_;
};

// The ring through its plain calls, each side holding its guard for its
// whole life and yielding while no slot is free (full).
void BM_ScanLineRing_Polling(benchmark::State& state) {
  RingChannel<YieldOnly> channel(static_cast<std::uint32_t>(state.range(0)), false);
  handOver(state, channel);
}
BENCHMARK(BM_ScanLineRing_Polling)->ArgsProduct({{8}, {0, 1}})->ArgNames({"slots", "pinned"})->UseRealTime();

// The same hand-over through two of boost's queues.
void BM_BoostSpscQueue_Polling(benchmark::State& state) {
  SpscChannel<boost::lockfree::spsc_queue<std::uint32_t>, YieldOnly> channel(
      static_cast<std::uint32_t>(state.range(0)));
  handOver(state, channel);
}
BENCHMARK(BM_BoostSpscQueue_Polling)->ArgsProduct({{8}, {0, 1}})->ArgNames({"slots", "pinned"})->UseRealTime();

void BM_ScanLineRing_GuardPerLine(benchmark::State& state) {
  RingChannel<> channel(static_cast<std::uint32_t>(state.range(0)), true);
  handOver(state, channel);
}
BENCHMARK(BM_ScanLineRing_GuardPerLine)->ArgsProduct({{4, 16}, {0, 1}})->ArgNames({"slots", "pinned"})->UseRealTime();

// Each side holds its guard for its whole life.
void BM_ScanLineRing_GuardHeld(benchmark::State& state) {
  RingChannel<> channel(static_cast<std::uint32_t>(state.range(0)), false);
  handOver(state, channel);
}
BENCHMARK(BM_ScanLineRing_GuardHeld)->ArgsProduct({{4, 16}, {0, 1}})->ArgNames({"slots", "pinned"})->UseRealTime();

// The same with the ring's waits in place of the spin.
void BM_ScanLineRing_Waits(benchmark::State& state) {
  RingChannel<> channel(static_cast<std::uint32_t>(state.range(0)), false, true);
  handOver(state, channel);
}
BENCHMARK(BM_ScanLineRing_Waits)->ArgsProduct({{4, 16}, {0, 1}})->ArgNames({"slots", "pinned"})->UseRealTime();

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A producer that publishes a line every millisecond, and a consumer that
// waits for each: with the ring's wait (argument 1) or spinning with yield.
// Each iteration is one line.
void BM_SlowProducerConsumerCpu(benchmark::State& state) {
  const bool waits = state.range(0) != 0;
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(4, POINTS);
  const auto lines = static_cast<std::int64_t>(state.max_iterations);
  std::thread producer([&] {
    AllocScanLineRing guard(ring, false);
    for (std::int64_t n = 0; n < lines; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::uint32_t slot;
      while ((slot = ring->nextWriteScan(true)) == X) std::this_thread::yield();
      stamp(ring->getScanLine(slot), n);
      ring->releaseWriteLock(slot);
    }
  });
  AllocScanLineRing guard(ring, true);
  const double cpuStart = threadCpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  std::int64_t expected = 0;
  for (auto _ : state) {
    std::uint32_t slot;
    if (waits) {
      slot = ring->waitNextReadScan(true, ScanLineRing::WAIT_FOREVER);
    } else {
      while ((slot = ring->nextReadScan(true)) == X) std::this_thread::yield();
    }
    if (!hasStamp(ring->getScanLine(slot), expected++)) state.SkipWithError("a line arrived out of order");
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  state.counters["cpuPerWall"] = (threadCpuSeconds() - cpuStart) / wall;
  producer.join();
  ring->nextReadScan(true);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlowProducerConsumerCpu)->ArgName("waits")->Arg(0)->Arg(1)->Iterations(300)->UseRealTime();

void BM_MutexConditionQueue(benchmark::State& state) {
  MutexQueueChannel channel(static_cast<std::uint32_t>(state.range(0)));
  handOver(state, channel);
}
BENCHMARK(BM_MutexConditionQueue)->ArgsProduct({{4, 16}, {0, 1}})->ArgNames({"slots", "pinned"})->UseRealTime();

void BM_LockFreeSpscQueue(benchmark::State& state) {
  SpscChannel<SpscIndexQueue, Backoff> channel(static_cast<std::uint32_t>(state.range(0)));
  handOver(state, channel);
}
BENCHMARK(BM_LockFreeSpscQueue)->ArgsProduct({{4, 16}, {0, 1}})->ArgNames({"slots", "pinned"})->UseRealTime();

}  // namespace
}  // namespace ORXBASE_NAMESPACE

BENCHMARK_MAIN();
