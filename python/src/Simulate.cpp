// orxbase.simulate: the scan of `orxscan simulate` from Python. It runs the
// program's own road (runSimulation with the same settings) and takes each
// placed line from the road's sink into the arrays it returns, so that the
// points come in the PLY's order with their panorama rows and columns, and
// the panorama is the program's, handed to NumPy without a copy.
//
// The road runs on a thread of its own while the calling thread, without
// the GIL, waits for it and looks for signals every few milliseconds: a
// Ctrl-C (or any signal whose Python handler raises) makes the sink end the
// run at its next line; the road's producer then starts no further line,
// and the exception reaches the caller once the road's threads have ended
// (with the few lines that were in flight).
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Bindings.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "SimulatedRoom.h"
#include "SimulatedScan.h"

namespace orxpy {
namespace {

using orxscan::LineSink;
using orxscan::PlacedLine;
using orxscan::SimulationResult;
using orxscan::SimulationSettings;

// Asks for huge pages where the kernel gives them on request, as NumPy does
// for its large arrays: the arrays of a scan are filled once, front to end,
// and a fault per 4 KiB page would cost the consumer more than the copy.
void adviseHugePages(void* data, std::size_t bytes) noexcept {
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A C-heap array that NumPy will own once the run is over.
template <class T>
class Column {
 public:
  Column() = default;
  ~Column() { std::free(data_); }
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t bytes = std::max<std::size_t>(capacity, 1) * sizeof(T);
    void* grown = std::realloc(data_, bytes);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
    adviseHugePages(data_, bytes);
  }
  T* at(std::size_t index) noexcept { return data_ + index; }

  // An array of the first count elements, owning the memory (cut to that
  // size, which a shrinking realloc does in place).
  py::array_t<T> release(std::size_t count) {
    reserve(1);
    if (void* cut = std::realloc(data_, std::max<std::size_t>(count, 1) * sizeof(T)); cut != nullptr) {
      data_ = static_cast<T*>(cut);
    }
    T* data = std::exchange(data_, nullptr);
    capacity_ = 0;
    const py::capsule owner(data, [](void* p) { std::free(p); });
    return py::array_t<T>({static_cast<py::ssize_t>(count)}, {static_cast<py::ssize_t>(sizeof(T))}, data, owner);
  }

 private:
  T* data_ = nullptr;
  std::uint32_t lines_;
  std::size_t capacity_ = 0;
};

// Thrown by the sink to end a run that the caller stops.
struct Stopped {};

// The sink of the run: every placed line's points, field by field, with
// their rows and columns. It runs on the road's consumer thread and touches
// nothing of Python.
class ArraySink final : public LineSink {
 public:
  explicit ArraySink(std::uint32_t lines) : lines_(lines) {}

  // Room for every point of the scan, each line placing at most its points.
  void onBegin(const orxscan::ScanGeometry& geometry) override {
    grow(static_cast<std::size_t>(lines_) * geometry.pointsPerLine);
  }

  void onLine(const PlacedLine& line) override {
    if (stop.load(std::memory_order_relaxed)) throw Stopped{};
    const std::size_t n = line.points.size();
    if (count + n > capacity_) grow(count + n);
    float* xs = x.at(count);
    float* ys = y.at(count);
    float* zs = z.at(count);
    float* is = intensity.at(count);
    for (std::size_t i = 0; i < n; ++i) {
      const orxscan::PlacedPoint& p = line.points[i];
      xs[i] = p.x;
      ys[i] = p.y;
      zs[i] = p.z;
      is[i] = p.intensity;
    }
    std::memcpy(row.at(count), line.rows.data(), n * sizeof(std::uint32_t));
    std::memcpy(column.at(count), line.columns.data(), n * sizeof(std::uint32_t));
    count += n;
  }

  std::atomic<bool> stop{false};
  std::size_t count = 0;
  Column<float> x, y, z, intensity;
  Column<std::uint32_t> row, column;

 private:
  void grow(std::size_t needed) {
    const std::size_t capacity = std::max(needed, 2 * capacity_);
    for (Column<float>* c : {&x, &y, &z, &intensity}) c->reserve(capacity);
    row.reserve(capacity);
    column.reserve(capacity);
    capacity_ = capacity;
  }

  std::uint32_t lines_;
  std::size_t capacity_ = 0;
};

SimulationSettings settingsOf(py::handle lines, py::handle subsample, py::handle slots, py::handle seed) {
  SimulationSettings s;
  s.lines = toUint32(lines, "lines");
  if (s.lines < 1 || s.lines > 100000)
    throw py::value_error("lines must lie in 1 ... 100000, not " + std::to_string(s.lines));
  s.subsample = toInt32(subsample, "subsample");
  if (!orx::ScannerHW::isValidTriggerSubsample(s.subsample)) {
    throw py::value_error("subsample must be a trigger subsample (such as 5, 8 or 10), not " +
                          std::to_string(s.subsample));
  }
  s.slots = toUint32(slots, "slots");
  if (s.slots < 2 || s.slots > 1024)
    throw py::value_error("slots must lie in 2 ... 1024, not " + std::to_string(s.slots));
  s.seed = toUint64(seed, "seed");
  return s;
}

py::dict simulate(py::handle linesArg, py::handle subsampleArg, py::handle slotsArg, py::handle seedArg) {
  const SimulationSettings settings = settingsOf(linesArg, subsampleArg, slotsArg, seedArg);
  ArraySink sink(settings.lines);

  const orxscan::SimulatedRoom room = orxscan::SimulatedRoom::standard();
  SimulationResult result;
  std::exception_ptr error;
  std::mutex mutex;
  std::condition_variable finishedChanged;
  bool finished = false;
  bool interrupted = false;
  {
    py::gil_scoped_release withoutGil;
    std::thread road([&] {
      try {
        result = orxscan::runSimulation(room, settings, nullptr, &sink);
      } catch (...) {
        error = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      finished = true;
      finishedChanged.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished) {
      if (finishedChanged.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) break;
      lock.unlock();
      {
        py::gil_scoped_acquire withGil;
        if (!interrupted && PyErr_CheckSignals() != 0) {
          // The handler's exception stays set for the caller; the road
          // ends at its next line.
          interrupted = true;
          sink.stop.store(true, std::memory_order_relaxed);
        }
      }
      lock.lock();
    }
    lock.unlock();
    road.join();
  }
  if (interrupted) throw py::error_already_set();
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::system_error& e) {
      throw std::runtime_error(std::string("simulate: cannot start the scan's threads: ") + e.code().message());
    }
  }

  py::dict out;
  out["x"] = sink.x.release(sink.count);
  out["y"] = sink.y.release(sink.count);
  out["z"] = sink.z.release(sink.count);
  out["intensity"] = sink.intensity.release(sink.count);
  out["row"] = sink.row.release(sink.count);
  out["column"] = sink.column.release(sink.count);
  // The panorama as the road made it, rows by columns, owned by the array.
  auto* panorama = new std::vector<std::uint8_t>(std::move(result.panorama));
  const py::capsule owner(panorama, [](void* p) { delete static_cast<std::vector<std::uint8_t>*>(p); });
  out["panorama"] =
      py::array_t<std::uint8_t>({static_cast<py::ssize_t>(result.rows), static_cast<py::ssize_t>(result.columns)},
                                {static_cast<py::ssize_t>(result.columns), py::ssize_t{1}}, panorama->data(), owner);
  return out;
}

}  // namespace

void bindSimulation(py::module_& m) {
  m.def("simulate", &simulate, py::arg("lines") = 500, py::arg("subsample") = 8, py::arg("slots") = 8,
        py::arg("seed") = 1,
        "Scans the simulated room as `orxscan simulate` does with the same settings: a dict of 'x', 'y', 'z', "
        "'intensity' (float32), 'row', 'column' (uint32), the points in the order of the program's PLY, and "
        "'panorama' (uint8, rows x columns), the pixels of its PNG. The GIL is released while it runs; Ctrl-C "
        "stops it with KeyboardInterrupt once the road's threads have ended.");
}

}  // namespace orxpy
