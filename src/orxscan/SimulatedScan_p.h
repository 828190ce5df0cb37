// orxscan: what the parts of the simulated scan share and no one else
// sees: the constants of the simulated scanner and its measuring crew.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "OrxBase/scan/ScanLineRing.h"
#include "SimulatedScan.h"

namespace orxscan {

inline constexpr double PI = std::numbers::pi;
// The codec's integer distance unit (0.1 mm) in metres, the factor of its
// floating-point form.
inline constexpr double METRES_PER_DISTANCE_UNIT = 0.0001;

// The simulated scanner's measuring units: threads that measure the lines
// into ring slots which the producer took, so that the producer is not
// limited by the time one thread needs to measure a line. The producer
// hands them the lines in order and publishes each line, in that order,
// once it is measured.
class MeasuringCrew {
 public:
  // A line being measured into a slot.
  struct Job {
    std::uint32_t line = 0;
    std::uint32_t slot = orx::ScanLineRing::INVALID_INDEX;
    orx::ScanLineBase<orx::RawScanLinePt>* raw = nullptr;
    std::atomic<std::uint32_t> done{0};
    // What stopped the measurement (memory), for the producer to raise.
    std::exception_ptr error;
  };

  // A worker that cannot be started (memory) ends the ones that were before
  // the failure leaves the constructor: a joinable thread must not be
  // destroyed.
  MeasuringCrew(const SimulatedRoad& road, unsigned workers) : road_(road) {
    try {
      threads_.reserve(workers);
      for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  ~MeasuringCrew() { stop(); }
  MeasuringCrew(const MeasuringCrew&) = delete;
  MeasuringCrew& operator=(const MeasuringCrew&) = delete;

  void start(Job& job) {
    job.done.store(0, std::memory_order_relaxed);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&job);
    }
    wake_.notify_one();
  }
  static bool isDone(const Job& job) { return job.done.load(std::memory_order_acquire) != 0; }
  static void waitFor(const Job& job) {
    while (job.done.load(std::memory_order_acquire) == 0) job.done.wait(0, std::memory_order_acquire);
  }

 private:
  void work() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
      }
      try {
        road_.measureLine(job->line, *job->raw);
      } catch (...) {
        job->error = std::current_exception();
      }
      job->done.store(1, std::memory_order_release);
      job->done.notify_all();
    }
  }

  void stop() noexcept {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  const SimulatedRoad& road_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// How many threads measure: the simulated scanner's units, up to eight, and
// at least one, leaving two processors to the producer and the consumer.
inline unsigned measuringThreads() {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(processors > 2 ? processors - 2 : 1u, 1u, 8u);
}

}  // namespace orxscan
