// The E57 writer against the PLY file of the same points, in the same run:
// the 2.5 million points of a default simulated scan (500 lines), written
// to a temporary file each iteration. The baseline is what the PLY file
// costs: its header and the points' 16 bytes each, written in blocks of
// 1 MiB, as orxscan writes it. The E57 runs write the scan's grid, one
// record a cell (its points and no empty cells here), bit-packed, with a
// CRC-32C on every page, as single floats and as scaled integers of 0.1 mm.
// The second pair writes the points from lines in the cache, as orxscan's
// writers get them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OrxBase/formats/E57Writer.h"
#include "OrxBase/os/FileDescriptor.h"
#include "SimulatedScan.h"

namespace orxscan {
namespace {

struct Scan {
  std::vector<PlacedPoint> points;
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> columns;
  std::uint32_t gridRows = 0;
  std::uint32_t gridColumns = 0;
};

const Scan& scan() {
  static const Scan s = [] {
    Scan r;
    const SimulatedRoom room = SimulatedRoom::standard();
    PointCollector cloud(true);
    const SimulationResult result = runSimulation(room, SimulationSettings{}, nullptr, &cloud);
    r.points = std::move(cloud.points);
    r.rows = std::move(cloud.rows);
    r.columns = std::move(cloud.columns);
    r.gridRows = result.rows;
    r.gridColumns = result.columns;
    return r;
  }();
  return s;
}

// A temporary file, emptied before each write.
class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/orx-e57-bench-XXXXXX";
    fd_ = ::mkstemp(name);
    ::unlink(name);
  }
  ~TempFile() { ::close(fd_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int reset() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    return fd_;
  }

 private:
  int fd_ = -1;
};

// The PLY file as orxscan writes it: its header, then the points through a
// buffer of 1 MiB.
class PlyOut {
 public:
  void begin(int fd, std::size_t points) {
    fd_ = fd;
    const std::string header =
        "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(points) +
        "\nproperty float x\nproperty float y\nproperty float z\nproperty float intensity\nend_header\n";
    used_ = header.size();
    std::memcpy(buffer_.data(), header.data(), used_);
  }
  void put(const PlacedPoint* points, std::size_t count) {
    const char* from = reinterpret_cast<const char*>(points);
    const std::size_t n = count * sizeof(PlacedPoint);
    for (std::size_t done = 0; done < n;) {
      const std::size_t take = std::min(n - done, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, from + done, take);
      used_ += take;
      done += take;
      if (used_ == buffer_.size()) flush();
    }
  }
  void end() { flush(); }

 private:
  void flush() {
    if (!orx::writeAllToFileDescriptor(fd_, buffer_.data(), used_)) std::abort();
    used_ = 0;
  }
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
  std::size_t used_ = 0;
  int fd_ = -1;
};

void BM_PlyFile(benchmark::State& state) {
  const Scan& s = scan();
  TempFile file;
  PlyOut ply;
  for (auto _ : state) {
    ply.begin(file.reset(), s.points.size());
    // Line by line into the buffer, as the lines come.
    for (std::size_t i = 0; i < s.points.size(); i += 4998) {
      ply.put(s.points.data() + i, std::min<std::size_t>(4998, s.points.size() - i));
    }
    ply.end();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.points.size()));
}
BENCHMARK(BM_PlyFile)->Unit(benchmark::kMillisecond);

// The scan's header for the writer: single floats, or scaled integers of
// `scale` metres.
orx::E57ScanHeader headerOf(const Scan& s, double scale) {
  orx::E57ScanHeader h;
  h.name = "bench";
  h.rows = s.gridRows;
  h.columns = s.gridColumns;
  h.coordinateScale = scale;
  h.coordinateLimit = 1000.0;
  return h;
}

void BM_E57File(benchmark::State& state) {
  const Scan& s = scan();
  TempFile file;
  const double scale = static_cast<double>(state.range(0)) * 1e-4;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    orx::E57Writer w(file.reset());
    if (!w.beginScan(headerOf(s, scale))) std::abort();
    for (std::size_t i = 0; i < s.points.size();) {
      const std::size_t begin = i;
      while (i < s.points.size() && s.columns[i] == s.columns[begin]) ++i;
      if (!w.addValidPoints(&s.points[begin].x, &s.rows[begin], &s.columns[begin], i - begin)) std::abort();
    }
    if (!w.finish()) std::abort();
    bytes = w.getPhysicalSize();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.points.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
// 0: single floats; 1: scaled integers of 0.1 mm.
BENCHMARK(BM_E57File)->ArgName("scaled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same 2.5 million points as orxscan hands them to its writers: line by
// line, each line just placed and so in the cache. The first lines of the
// scan, a few at a time, stand for the lines that come: their points are
// written over and over, as many as the whole scan has.
constexpr std::size_t LINES_IN_CACHE = 8;

// The first lines' runs of one column: where they begin in the scan's arrays.
std::vector<std::size_t> runStarts(const Scan& s, std::size_t& end) {
  std::vector<std::size_t> starts;
  std::size_t i = 0;
  for (std::size_t line = 0; line < LINES_IN_CACHE && i < s.points.size(); ++line) {
    // A line has two runs (its halves' columns).
    for (int half = 0; half < 2 && i < s.points.size(); ++half) {
      starts.push_back(i);
      const std::uint32_t column = s.columns[i];
      while (i < s.points.size() && s.columns[i] == column) ++i;
    }
  }
  end = i;
  return starts;
}

void BM_PlyFileFromCachedLines(benchmark::State& state) {
  const Scan& s = scan();
  std::size_t end = 0;
  static_cast<void>(runStarts(s, end));
  TempFile file;
  PlyOut ply;
  for (auto _ : state) {
    ply.begin(file.reset(), s.points.size());
    for (std::size_t written = 0; written < s.points.size();) {
      const std::size_t n = std::min(end, s.points.size() - written);
      ply.put(s.points.data(), n);
      written += n;
    }
    ply.end();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.points.size()));
}
BENCHMARK(BM_PlyFileFromCachedLines)->Unit(benchmark::kMillisecond);

void BM_E57FileFromCachedLines(benchmark::State& state) {
  const Scan& s = scan();
  std::size_t end = 0;
  std::vector<std::size_t> starts = runStarts(s, end);
  starts.push_back(end);
  TempFile file;
  for (auto _ : state) {
    orx::E57Writer w(file.reset());
    if (!w.beginScan(headerOf(s, 0.0))) std::abort();
    for (std::size_t written = 0; written < s.points.size();) {
      for (std::size_t r = 0; r + 1 < starts.size() && written < s.points.size(); ++r) {
        const std::size_t begin = starts[r];
        const std::size_t n = std::min(starts[r + 1] - begin, s.points.size() - written);
        if (!w.addValidPoints(&s.points[begin].x, &s.rows[begin], &s.columns[begin], n)) std::abort();
        written += n;
      }
    }
    if (!w.finish()) std::abort();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.points.size()));
}
BENCHMARK(BM_E57FileFromCachedLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orxscan

BENCHMARK_MAIN();
