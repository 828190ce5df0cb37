// The event loop against the standard's nearest equivalent, measured in the
// same run:
//  - posting messages to a window of another thread, which takes them out
//    and dispatches them, against a queue of a mutex and a condition
//    variable whose consumer calls a function for each entry; in batches of
//    1 (each message wakes the consumer: a round trip) and of 1000;
//  - the period jitter of a 5 ms timer against a thread sleeping to absolute
//    deadlines (clock_nanosleep), reported as counters: the mean and largest
//    deviation of an interval from the period, in microseconds.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "OrxBase/os/MessageLoop.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Both posting benchmarks run in lockstep: the timing thread posts a batch, adds it to a running
// total and waits until the consumer's atomic counter reaches that total, so an iteration covers
// delivery as well as posting. The counters sit at namespace scope because the procedures get no
// context argument, and each run zeroes its own before its loop. Both jitter benchmarks collect
// one steady_clock time per period and pass the list to the same report function.
constexpr unsigned WM_BENCH = WM_USER + 1;

std::atomic<std::int64_t> loopDispatched{0};

LRESULT countingProc(HWND, unsigned message, WPARAM, LPARAM) {
  if (message == WM_BENCH) loopDispatched.fetch_add(1, std::memory_order_release);
  return 0;
}

// Waits, spinning politely, until `counter` reaches `target`.
void waitFor(const std::atomic<std::int64_t>& counter, std::int64_t target) {
  while (counter.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

void BM_MessageLoopPostAcrossThreads(benchmark::State& state) {
  const std::int64_t batch = state.range(0);
  registerWindowClass(u"Benchmark Window", countingProc);
  std::atomic<HWND> window{nullptr};
  std::atomic<std::uint32_t> consumerThread{0};
  std::thread consumer([&] {
    window = createMessageWindow(u"Benchmark Window");
    // Stored after the window handle: the posting thread spins on this id, so once it is nonzero
    // the handle can be read too.
    consumerThread = getCurrentThreadId();
    MSG msg;
    while (getMessage(msg, nullptr, 0, 0) > 0) dispatchMessage(msg);
    destroyWindow(window);
  });
  while (consumerThread == 0) std::this_thread::yield();
  // The function runs once per argument and possibly more, so the count must restart with
  // `posted`. With batches of 1000 the second iteration waits for 2000.
  loopDispatched = 0;
  std::int64_t posted = 0;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < batch; ++i) postMessage(window, WM_BENCH, static_cast<WPARAM>(i), 0);
    posted += batch;
    waitFor(loopDispatched, posted);
  }
  // Posted to the thread, not the window: getMessage then returns 0 and the consumer destroys the
  // window on the thread that created it. The join must precede the end of the locals it captured
  // by reference.
  postThreadMessage(consumerThread, WM_QUIT, 0, 0);
  consumer.join();
  state.SetItemsProcessed(posted);
}
BENCHMARK(BM_MessageLoopPostAcrossThreads)->Arg(1)->Arg(1000)->UseRealTime();

// The baseline: the textbook queue of a mutex and a condition variable.
struct Entry {
  unsigned message;
  WPARAM wParam;
  LPARAM lParam;
};

std::atomic<std::int64_t> baselineDispatched{0};

LRESULT baselineProc(unsigned message, WPARAM, LPARAM) {
  if (message == WM_BENCH) baselineDispatched.fetch_add(1, std::memory_order_release);
  return 0;
}

void BM_MutexConditionQueuePostAcrossThreads(benchmark::State& state) {
  const std::int64_t batch = state.range(0);
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Entry> queue;
  // The volatile pointer is reloaded for each entry, which keeps the compiler from inlining the
  // procedure and leaves an indirect call.
  LRESULT (*volatile procedure)(unsigned, WPARAM, LPARAM) = baselineProc;
  std::thread consumer([&] {
    for (;;) {
      Entry entry;
      {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and entries queued before the wait began.
        ready.wait(lock, [&] { return !queue.empty(); });
        entry = queue.front();
        queue.pop_front();
      }
      // Queued last in a first-in, first-out queue, so the entries before it have been handled.
      if (entry.message == WM_QUIT) return;
      procedure(entry.message, entry.wParam, entry.lParam);
    }
  });
  auto post = [&](const Entry& entry) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(entry);
    }
    ready.notify_one();
  };
  baselineDispatched = 0;
  std::int64_t posted = 0;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < batch; ++i) post(Entry{WM_BENCH, static_cast<WPARAM>(i), 0});
    posted += batch;
    waitFor(baselineDispatched, posted);
  }
  post(Entry{WM_QUIT, 0, 0});
  consumer.join();
  state.SetItemsProcessed(posted);
}
BENCHMARK(BM_MutexConditionQueuePostAcrossThreads)->Arg(1)->Arg(1000)->UseRealTime();

// --- Timer jitter -------------------------------------------------------------

constexpr auto timerPeriod = std::chrono::milliseconds(5);
std::vector<std::chrono::steady_clock::time_point>* expiries = nullptr;

void recordingTimerProc(HWND, unsigned, UINT_PTR, std::uint32_t) {
  expiries->push_back(std::chrono::steady_clock::now());
}

void reportJitter(benchmark::State& state, const std::vector<std::chrono::steady_clock::time_point>& times) {
  double sum = 0;
  double largest = 0;
  // Two intervals of 5.2 and 4.9 ms deviate by 200 and 100 µs: mean 150, largest 200.
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double interval = std::chrono::duration<double, std::micro>(times[i] - times[i - 1]).count();
    const double deviation = std::abs(interval - std::chrono::duration<double, std::micro>(timerPeriod).count());
    sum += deviation;
    largest = std::max(largest, deviation);
  }
  const double intervals = times.size() > 1 ? static_cast<double>(times.size() - 1) : 1.0;
  state.counters["mean_dev_us"] = sum / intervals;
  state.counters["max_dev_us"] = largest;
}

void BM_MessageLoopTimerJitter(benchmark::State& state) {
  registerWindowClass(u"Benchmark Timer Window", defWindowProc);
  HWND window = createMessageWindow(u"Benchmark Timer Window");
  std::vector<std::chrono::steady_clock::time_point> times;
  // Reserved up front so that recording a time does not reallocate between expiries.
  times.reserve(static_cast<std::size_t>(state.max_iterations));
  expiries = &times;
  setTimer(window, 1, static_cast<unsigned>(timerPeriod.count()), recordingTimerProc);
  MSG msg;
  for (auto _ : state) {
    // A message may be something other than the expiry, so messages are dispatched until the
    // callback has added a time.
    const std::size_t before = times.size();
    while (times.size() == before && getMessage(msg, nullptr, 0, 0) > 0) dispatchMessage(msg);
  }
  killTimer(window, 1);
  destroyWindow(window);
  expiries = nullptr;
  reportJitter(state, times);
}
BENCHMARK(BM_MessageLoopTimerJitter)->Iterations(400)->UseRealTime();

void BM_AbsoluteSleepJitter(benchmark::State& state) {
  std::vector<std::chrono::steady_clock::time_point> times;
  times.reserve(static_cast<std::size_t>(state.max_iterations));
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const long periodNs = std::chrono::duration_cast<std::chrono::nanoseconds>(timerPeriod).count();
  for (auto _ : state) {
    // Advanced from the previous deadline, not from now, so a late wake-up does not shift later
    // ones.
    deadline.tv_nsec += periodNs;
    // clock_nanosleep rejects nanoseconds of a full second or more: 998,000,000 + 5,000,000
    // becomes one second more and 3,000,000.
    while (deadline.tv_nsec >= 1'000'000'000) {
      deadline.tv_nsec -= 1'000'000'000;
      ++deadline.tv_sec;
    }
    // A signal can end the sleep early; the absolute deadline lets it resume unchanged.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
    times.push_back(std::chrono::steady_clock::now());
  }
  reportJitter(state, times);
}
BENCHMARK(BM_AbsoluteSleepJitter)->Iterations(400)->UseRealTime();

}  // namespace
}  // namespace ORXBASE_NAMESPACE

BENCHMARK_MAIN();
