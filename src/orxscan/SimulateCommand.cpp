// orxscan simulate: one scan of a simulated room through the library's road
// (parameter set, ring, codec, reduction, placement, row angle tables), with
// the point cloud (PLY, E57, PTX), a reflectance panorama and the row angle
// tables written to an output directory and a summary on standard output.
//
// The point files are written while the lines are placed, so a run holds
// the ring, the panorama and the writers' buffers, whatever its size. The
// files are written under temporary names in the output directory and
// renamed into place only when all of them are complete, so a failed run
// leaves no half-written file under a final name and the previous run's
// files as they were. Whatever stops a run before the files are put in
// place ends it the same way, with the temporary files removed: a failure
// on either thread of the scan or while writing (memory, a full disk, the
// file size limit: one line, status 1), or SIGINT and SIGTERM (the process
// ends by that signal, as shells expect: status 130 and 143). Once the
// files are in place the run has succeeded: a stop signal then changes
// nothing, and the status is 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Command.h"
#include "Options.h"
#include "OrxBase/base/Version.h"
#include "OrxBase/formats/E57Writer.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/os/AddressWait.h"
#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/util/GenericStream.h"
#include "OrxBase/util/Time.h"
#include "OutputFiles.h"
#include "PlyWriter.h"
#include "PngWriter.h"
#include "SimulatedScan.h"
#include "StopSignals.h"

namespace orxscan {
namespace {

namespace fs = std::filesystem;
using orx::FirstHalf;
using orx::ScannerHW;
using orx::SecondHalf;

constexpr const char* PLY_NAME = "scan.ply";
constexpr const char* E57_NAME = "scan.e57";
constexpr const char* PTX_NAME = "scan.ptx";
constexpr const char* PNG_NAME = "reflectance.png";
constexpr const char* TABLES_NAME = "rowangles.bin";

// The files a run may write, as --formats names them.
enum Format : unsigned { PLY = 1, E57 = 2, PTX = 4, PNG = 8, TABLES = 16 };
struct FormatName {
  std::string_view name;
  Format format;
};
constexpr std::array<FormatName, 5> FORMATS = {
    {{"ply", PLY}, {"e57", E57}, {"ptx", PTX}, {"png", PNG}, {"tables", TABLES}}};

struct Options {
  SimulationSettings settings;
  std::string out = "orxscan-simulate";
  bool progress = true;
  unsigned formats = PLY | E57 | PNG | TABLES;
};

// The points of a line of the subsample: one per trigger of the mirror's
// revolution.
std::uint64_t pointsPerLineOf(int subsample) {
  const auto s = static_cast<std::uint32_t>(subsample);
  return (ScannerHW::DEFAULT_MIRROR_PULSES + s - 1) / s;
}

template <class T>
bool parseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Empty on success, else the one-line message.
std::string parseOptions(std::span<const std::string_view> args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-progress") {
      o.progress = false;
      continue;
    }
    Option option;
    if (std::string message = takeOption("simulate", args, i,
                                         {"--lines", "--subsample", "--slots", "--seed", "--out", "--formats"}, option);
        !message.empty())
      return message;
    if (option.name == "--") break;
    const std::string_view name = option.name;
    const std::string_view value = option.value;
    std::string bad = "simulate: bad value '" + std::string(value) + "' for " + std::string(name);
    if (name == "--lines") {
      if (!parseNumber(value, o.settings.lines) || o.settings.lines < 1 || o.settings.lines > 100000)
        return bad + " (1 ... 100000)";
    } else if (name == "--subsample") {
      if (!parseNumber(value, o.settings.subsample) || !ScannerHW::isValidTriggerSubsample(o.settings.subsample))
        return bad + " (a trigger subsample such as 5, 8 or 10)";
    } else if (name == "--slots") {
      if (!parseNumber(value, o.settings.slots) || o.settings.slots < 2 || o.settings.slots > 1024)
        return bad + " (2 ... 1024)";
    } else if (name == "--seed") {
      if (!parseNumber(value, o.settings.seed)) return bad + " (an unsigned 64-bit number)";
    } else if (name == "--formats") {
      o.formats = 0;
      std::string_view rest = value;
      for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const auto* f =
            std::find_if(FORMATS.begin(), FORMATS.end(), [&](const FormatName& n) { return n.name == item; });
        if (f == FORMATS.end()) return bad + " (a comma list of ply, e57, ptx, png, tables)";
        o.formats |= f->format;
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
      }
    } else {
      if (value.empty()) return bad;
      o.out = std::string(value);
    }
  }
  return {};
}

std::string errnoText() { return std::strerror(errno); }

// The runs of one column among a line's points (a line's halves lie in two
// runs, in the order placed).
template <class Visit>
void forEachColumnRun(const PlacedLine& line, Visit&& visit) {
  const std::size_t n = line.points.size();
  for (std::size_t begin = 0; begin < n;) {
    std::size_t end = begin + 1;
    while (end < n && line.columns[end] == line.columns[begin]) ++end;
    visit(line.columns[begin], begin, end);
    begin = end;
  }
}

// The E57 file: one record for every cell of the grid, column by column as
// the lines are placed: a column's points in their order, then a record
// with no return (invalid state 2) for each row the column did not get; at
// the end, such records for every column that no line filled (lines that
// were dropped). The panorama goes in as its PNG file's bytes.
class E57Output {
 public:
  explicit E57Output(OutputFiles::Output out) : out_(out), writer_(out.device->descriptor()) {}

  void onBegin(const ScanGeometry& g) {
    rows_ = g.rows;
    geometry_ = g;
    columnDone_.assign(g.columns, false);
    rowSeen_.assign(g.rows, 0);
    records_.reserve(g.rows);
    orx::E57ScanHeader h;
    h.name = "orxscan simulate: a closed room";
    h.description = "a simulated scan of a closed room of 9 m x 8 m x 4 m";
    h.rows = g.rows;
    h.columns = g.columns;
    // The simulated scanner stands at the origin, unturned.
    if (g.scanner != nullptr) {
      h.sensorModel =
          g.scanner->getScannerType().length() > 0 ? g.scanner->getScannerType() : orx::String("simulated scanner");
      h.sensorSerialNumber = g.scanner->getSerialNumber();
      h.sensorHardwareVersion = g.scanner->getHardwareVersion();
      h.sensorFirmwareVersion = g.scanner->getFirmwareVersion();
    }
    h.sensorSoftwareVersion = orx::String((std::string("OrxBase ") + orx::ORXBASE_VERSION_STRING).c_str());
    h.acquisitionStart.getCurrentTime();
    check(writer_.beginScan(h));
  }
  void onLine(const PlacedLine& line) {
    if (failed_) return;
    forEachColumnRun(line, [&](std::uint32_t column, std::size_t begin, std::size_t end) {
      static_assert(sizeof(PlacedPoint) == 4 * sizeof(float), "a placed point is x, y, z, intensity");
      check(writer_.addValidPoints(&line.points[begin].x, &line.rows[begin], &line.columns[begin], end - begin));
      for (std::size_t i = begin; i < end; ++i) rowSeen_[line.rows[i]] = 1;
      records_.clear();
      for (std::uint32_t r = 0; r < rows_; ++r) {
        if (rowSeen_[r] == 0) records_.push_back({0, 0, 0, 0, r, column, 2});
        rowSeen_[r] = 0;
      }
      columnDone_[column] = true;
      if (!records_.empty()) check(writer_.addPoints(records_.data(), records_.size()));
    });
  }
  // png: the panorama's PNG bytes, or null for none.
  void finish(const std::uint8_t* png, std::size_t pngSize) {
    for (std::uint32_t c = 0; c < columnDone_.size() && !failed_; ++c) {
      if (columnDone_[c]) continue;
      records_.clear();
      for (std::uint32_t r = 0; r < rows_; ++r) records_.push_back({0, 0, 0, 0, r, c, 2});
      check(writer_.addPoints(records_.data(), records_.size()));
    }
    orx::Time end;
    end.getCurrentTime();
    writer_.setAcquisitionEnd(end);
    if (png != nullptr && !failed_) {
      orx::E57Image image;
      image.name = "reflectance panorama";
      image.png = png;
      image.pngSize = pngSize;
      image.width = geometry_.columns;
      image.height = geometry_.rows;
      image.pixelWidth = geometry_.columnRadians;
      image.pixelHeight = geometry_.rowRadians;
      check(writer_.addImage(image));
    }
    if (!failed_) check(writer_.finish());
  }
  std::uint64_t validPoints() const noexcept { return writer_.getValidCount(); }

 private:
  void check(bool ok) {
    if (ok || failed_) return;
    failed_ = true;
    out_.device->fail(errno != 0 ? errno : EIO);
  }

  OutputFiles::Output out_;
  orx::E57Writer writer_;
  ScanGeometry geometry_;
  std::uint32_t rows_ = 0;
  std::vector<bool> columnDone_;
  std::vector<std::uint8_t> rowSeen_;
  std::vector<orx::E57Point> records_;
  bool failed_ = false;
};

// The PTX file: the grid's size, the scanner's position and axes, the 4 x 4
// transform, then every cell column by column, rows in order, as
// "x y z intensity" ("0 0 0 0.5" for a cell with no return). The first
// half's columns come in their order as the lines are placed and go
// straight into the file; the second half's come in their order too, but
// only after all of the first: they wait in a scratch file, which is
// appended at the end.
class PtxOutput {
 public:
  PtxOutput(OutputFiles::Output out, OutputFiles::Output scratch) : out_(out), scratch_(scratch) {}

  void onBegin(const ScanGeometry& g) {
    rows_ = g.rows;
    columns_ = g.columns;
    half_ = g.columns / 2;
    next_[0] = 0;
    next_[1] = half_;
    cells_.assign(g.rows, Cell{});
    const std::string head = std::to_string(g.columns) + "\n" + std::to_string(g.rows) +
                             "\n"
                             "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
                             "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    out_.stream->write(head.data(), static_cast<std::streamsize>(head.size()));
  }
  void onLine(const PlacedLine& line) {
    forEachColumnRun(line, [&](std::uint32_t column, std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        cells_[line.rows[i]].point = &line.points[i];
      }
      emit(column);
    });
  }
  void finish() {
    fillUpTo(0, half_);
    fillUpTo(1, columns_);
    scratch_.stream->flush();
    if (!*scratch_.stream || scratch_.device->failed()) {
      out_.device->fail(EIO);
      return;
    }
    const int fd = scratch_.device->descriptor();
    std::vector<char> chunk(1 << 20);
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out_.device->fail(errno);
        return;
      }
      if (n == 0) break;
      out_.stream->write(chunk.data(), n);
      at += n;
    }
  }

 private:
  struct Cell {
    const PlacedPoint* point = nullptr;
  };
  // Writes the column whose points the cells hold, after empty columns for
  // any its stream skipped.
  void emit(std::uint32_t column) {
    const int k = column < half_ ? 0 : 1;
    fillUpTo(k, column);
    if (column != next_[k]) {  // a column twice: not of this road
      for (Cell& c : cells_) c.point = nullptr;
      return;
    }
    writeColumn(k);
    ++next_[k];
  }
  void fillUpTo(int k, std::uint32_t column) {
    while (next_[k] < column) {
      writeColumn(k);
      ++next_[k];
    }
  }
  void writeColumn(int k) {
    text_.clear();
    char number[32];
    const auto put = [&](float v, char after) {
      const auto r = std::to_chars(number, number + sizeof number, v);
      text_.append(number, r.ptr);
      text_ += after;
    };
    for (Cell& c : cells_) {
      if (c.point == nullptr) {
        text_ += "0 0 0 0.5\n";
        continue;
      }
      put(c.point->x, ' ');
      put(c.point->y, ' ');
      put(c.point->z, ' ');
      put(c.point->intensity, '\n');
      c.point = nullptr;
    }
    std::ostream& to = k == 0 ? *out_.stream : *scratch_.stream;
    to.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  }

  OutputFiles::Output out_;
  OutputFiles::Output scratch_;
  std::uint32_t rows_ = 0;
  std::uint32_t columns_ = 0;
  std::uint32_t half_ = 0;
  std::uint32_t next_[2] = {0, 0};
  std::vector<Cell> cells_;
  std::string text_;
};

// Hands the placed lines to other sinks on a thread of its own, through a
// few buffers of line copies, so that the writers of the heavier files (the
// E57 records and the PTX text) work beside the scan's consumer instead of
// in its time. The thread starts with the relay; a failure of the sinks
// there reaches the consumer at its next line or at finish.
class LineRelay final : public LineSink {
 public:
  explicit LineRelay(std::vector<LineSink*> targets) : targets_(std::move(targets)) {
    thread_ = std::thread([this] { run(); });
  }
  ~LineRelay() override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  LineRelay(const LineRelay&) = delete;
  LineRelay& operator=(const LineRelay&) = delete;

  // Before the first line, so on the consumer's thread while this one waits.
  void onBegin(const ScanGeometry& g) override {
    for (LineSink* t : targets_) t->onBegin(g);
  }
  void onLine(const PlacedLine& line) override {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return queued_ < SLOTS || error_ != nullptr; });
    if (error_ != nullptr) std::rethrow_exception(error_);
    Slot& slot = slots_[(first_ + queued_) % SLOTS];
    lock.unlock();
    slot.points.assign(line.points.begin(), line.points.end());
    slot.rows.assign(line.rows.begin(), line.rows.end());
    slot.columns.assign(line.columns.begin(), line.columns.end());
    slot.line = line;
    slot.line.points = slot.points;
    slot.line.rows = slot.rows;
    slot.line.columns = slot.columns;
    lock.lock();
    ++queued_;
    lock.unlock();
    wake_.notify_all();
  }
  // Waits until every line is handed on; throws what a sink threw.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return (queued_ == 0 && !busy_) || error_ != nullptr; });
    if (error_ != nullptr) std::rethrow_exception(error_);
  }

 private:
  static constexpr std::size_t SLOTS = 4;
  struct Slot {
    PlacedLine line;
    std::vector<PlacedPoint> points;
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> columns;
  };

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || queued_ > 0; });
      if (queued_ == 0 || error_ != nullptr) return;
      Slot& slot = slots_[first_];
      busy_ = true;
      lock.unlock();
      std::exception_ptr error;
      try {
        for (LineSink* t : targets_) t->onLine(slot.line);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      first_ = (first_ + 1) % SLOTS;
      --queued_;
      if (error != nullptr) error_ = error;
      wake_.notify_all();
    }
  }

  std::vector<LineSink*> targets_;
  std::array<Slot, SLOTS> slots_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t first_ = 0;
  std::size_t queued_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

// Every placed line to the point files the run writes: the PLY on the
// consumer's thread (its bytes are the points as placed), the others
// through the relay.
class PointFiles final : public LineSink {
 public:
  std::unique_ptr<PlyWriter> ply;
  std::unique_ptr<E57Output> e57;
  std::unique_ptr<PtxOutput> ptx;

  // Once the outputs are made; std::system_error when the relay's thread
  // cannot be started.
  void startRelay() {
    std::vector<LineSink*> targets;
    if (e57) targets.push_back(&e57Sink_);
    if (ptx) targets.push_back(&ptxSink_);
    if (!targets.empty()) relay_ = std::make_unique<LineRelay>(std::move(targets));
  }
  void onBegin(const ScanGeometry& g) override {
    if (relay_) relay_->onBegin(g);
  }
  void onLine(const PlacedLine& line) override {
    if (ply) ply->onLine(line);
    if (relay_) relay_->onLine(line);
  }
  // After the scan: every line written.
  void finish() {
    if (relay_) relay_->finish();
  }

 private:
  template <class Output>
  struct Forward final : LineSink {
    explicit Forward(std::unique_ptr<Output>& o) : output(o) {}
    void onBegin(const ScanGeometry& g) override { output->onBegin(g); }
    void onLine(const PlacedLine& line) override { output->onLine(line); }
    std::unique_ptr<Output>& output;
  };
  Forward<E57Output> e57Sink_{e57};
  Forward<PtxOutput> ptxSink_{ptx};
  std::unique_ptr<LineRelay> relay_;
};

// The room the files of a run take at most, for the check before it starts:
// every point placed, every cell of the grid recorded, the panorama
// incompressible, and the PTX twice for its second half's scratch file.
std::uint64_t bytesNeeded(const Options& o) {
  const std::uint64_t perLine = pointsPerLineOf(o.settings.subsample);
  const std::uint64_t points = o.settings.lines * perLine;
  const std::uint64_t rows = perLine / 2;
  const std::uint64_t cells = rows * 2 * o.settings.lines;
  std::uint64_t bytes = 1 << 20;  // the row angle tables and the headers
  if ((o.formats & PLY) != 0) bytes += 16 * points;
  if ((o.formats & (PNG | E57)) != 0) bytes += cells + cells / 100 + 6 * rows + 65536;
  if ((o.formats & E57) != 0) {
    orx::E57ScanHeader h;
    h.rows = static_cast<std::uint32_t>(rows);
    h.columns = 2 * o.settings.lines;
    bytes += orx::E57Writer::estimateSize(h, cells) + cells + cells / 100;
  }
  // Four shortest floats of at most 15 characters and their separators.
  if ((o.formats & PTX) != 0) bytes += cells * 64 + cells * 64 / 2;
  return bytes;
}

int failed(const std::string& message) {
  std::fprintf(stderr, "orxscan: simulate: %s\n", message.c_str());
  return EXIT_FAILED;
}

// Allocates nothing: it runs while the scan may have taken all memory.
void drawProgress(std::uint32_t done, std::uint32_t total) noexcept {
  constexpr std::size_t WIDTH = 40;
  const auto filled = static_cast<std::size_t>(static_cast<std::uint64_t>(done) * WIDTH / total);
  char bar[WIDTH + 1];
  for (std::size_t i = 0; i < WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
  bar[WIDTH] = '\0';
  std::fprintf(stderr, "\r[%s] %u/%u lines", bar, done, total);
}

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

// The bytes of a file written so far, mapped for reading; empty when it
// cannot be mapped.
class MappedOutput {
 public:
  explicit MappedOutput(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return;
    void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) return;
    data_ = static_cast<const std::uint8_t*>(at);
    size_ = static_cast<std::size_t>(st.st_size);
  }
  ~MappedOutput() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  MappedOutput(const MappedOutput&) = delete;
  MappedOutput& operator=(const MappedOutput&) = delete;
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The run after its options: every failure returns its message through
// failed() with the temporary files gone; a stop signal ends the process
// here, once they are, until the files are in place.
// Ends the process by a stop signal caught, with the temporary files gone.
void stopIfAsked(OutputFiles& files) {
  if (StopSignals::stopSignal() == 0) return;
  files.discard();
  StopSignals::endBySignal();
}

// Makes the output directory when it is missing; the message why it cannot
// take the run's files, or empty.
std::string prepareDirectory(const Options& o, const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) fs::create_directory(dir, ec);
  if (ec || !fs::is_directory(dir, ec))
    return "cannot use '" + o.out + "' as output directory" + (ec ? ": " + ec.message() : "");
  // A run too large for the room left is refused before it starts (on a
  // file system that tells its size: /proc and its kind tell none).
  struct statvfs space {};
  if (::statvfs(dir.c_str(), &space) == 0 && space.f_blocks > 0) {
    const std::uint64_t free = std::uint64_t{space.f_bavail} * space.f_frsize;
    const std::uint64_t need = bytesNeeded(o);
    if (need > free) {
      return ("the files of " + std::to_string(o.settings.lines) + " lines need up to " + megabytes(need) +
              " MB, and '" + o.out + "' has " + megabytes(free) + " MB free");
    }
  }
  return {};
}

// The run's output files, each null when not asked for.
struct RunFiles {
  OutputFiles::Output ply;
  OutputFiles::Output e57;
  OutputFiles::Output ptx;
  OutputFiles::Output ptxScratch;
  // The E57 file takes the panorama's PNG bytes: from a scratch file when
  // the PNG is not one of the files.
  OutputFiles::Output png;
  OutputFiles::Output tables;
};

// false, with errno, when a file cannot be made.
bool openFiles(OutputFiles& files, unsigned f, RunFiles& run) {
  bool opened = true;
  const auto open = [&](bool wanted, const char* name) {
    OutputFiles::Output out;
    if (wanted && opened) {
      out = files.open(name);
      opened = out.stream != nullptr;
    }
    return out;
  };
  run.ply = open((f & PLY) != 0, PLY_NAME);
  run.e57 = open((f & E57) != 0, E57_NAME);
  run.ptx = open((f & PTX) != 0, PTX_NAME);
  run.ptxScratch = open((f & PTX) != 0, nullptr);
  run.png = open((f & (PNG | E57)) != 0, (f & PNG) != 0 ? PNG_NAME : nullptr);
  run.tables = open((f & TABLES) != 0, TABLES_NAME);
  return opened;
}

// The scan, with the point files written as it goes: the message why it
// stopped, or empty. A stop signal ends the process.
std::string scanInto(const Options& o, const SimulationSettings& settings, PointFiles& sink, OutputFiles& files,
                     SimulationResult& result, double& scanSeconds) {
  // The scan runs on a thread of its own, so that this one can draw the
  // progress and notice a stop signal at once; the point files are written
  // on the scan's consumer thread, line by line.
  const SimulatedRoom room = SimulatedRoom::standard();
  const char* term = std::getenv("TERM");
  const bool dumbTerminal = term == nullptr || std::string_view(term) == "dumb";
  const bool drawBar = o.progress && !dumbTerminal && isatty(STDERR_FILENO) != 0;
  std::atomic<std::uint32_t> progress{0};
  // 1 once the scan has ended; this thread sleeps on it between looks.
  std::atomic<std::uint32_t> finished{0};
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  const auto scan = [&] {
    try {
      result = runSimulation(room, settings, drawBar ? &progress : nullptr, &sink);
      sink.finish();
      scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    } catch (const std::system_error& e) {
      error = "cannot start its threads: " + e.code().message();
    } catch (const std::exception& e) {
      error = e.what();
    }
    finished.store(1, std::memory_order_release);
    orx::wakeAllWaitingOnWord(finished);
  };
  {
    std::jthread worker;
    try {
      worker = std::jthread(scan);
    } catch (const std::system_error& e) {
      return "cannot start the scan: " + e.code().message();
    }
    // Woken at the scan's end, else every 50 ms for the progress and a stop.
    constexpr std::int64_t LOOK_NANOSECONDS = 50'000'000;
    while (finished.load(std::memory_order_acquire) == 0) {
      if (StopSignals::stopSignal() != 0 && drawBar) std::fputc('\n', stderr);
      stopIfAsked(files);
      if (drawBar) drawProgress(progress.load(std::memory_order_relaxed), o.settings.lines);
      orx::waitWhileWordIs(finished, 0, LOOK_NANOSECONDS);
    }
  }
  if (drawBar) {
    drawProgress(progress.load(), o.settings.lines);
    std::fputc('\n', stderr);
  }
  stopIfAsked(files);
  return error.empty() ? std::string() : "the scan stopped: " + error;
}

// The files that follow the scan: the ends of the point files, the
// panorama, the E57 file's end and the tables.
void writeAfterScan(PointFiles& sink, const RunFiles& run, SimulationResult& result, OutputFiles& files) {
  if (sink.ply) sink.ply->finish();
  if (sink.ptx) sink.ptx->finish();
  stopIfAsked(files);
  if (run.png.stream != nullptr) {
    writeGreyPng(*run.png.stream, result.columns, result.rows, result.panorama);
    run.png.stream->flush();
    // The panorama is no longer needed: its memory goes before the E57 file
    // maps the PNG's bytes.
    std::vector<std::uint8_t>().swap(result.panorama);
  }
  if (sink.e57) {
    const MappedOutput png(run.png.device->descriptor());
    sink.e57->finish(png.data(), png.size());
  }
  if (run.tables.stream != nullptr) {
    // A table that cannot be written leaves its stream bad, which close reports.
    static_cast<void>(result.rowAngles->writeToStream(FirstHalf, *run.tables.stream) &&
                      result.rowAngles->writeToStream(SecondHalf, *run.tables.stream));
  }
}

void printSummary(const Options& o, const SimulationResult& result, double scanSeconds, double seconds,
                  const std::vector<fs::path>& names) {
  std::string list;
  for (const fs::path& name : names) list += (list.empty() ? "" : ", ") + name.string();
  const double pointsPerSecond = scanSeconds > 0 ? static_cast<double>(result.pointsPlaced) / scanSeconds : 0.0;
  std::printf(
      "orxscan simulate: a closed room of 9 m x 8 m x 4 m, seed %llu\n"
      "  trigger subsample  %d (%u points per line), %u ring slots\n"
      "  lines measured     %u\n"
      "  lines published    %u\n"
      "  lines dropped      %u\n"
      "  lines placed       %u\n"
      "  points             %llu\n"
      "  maxUsedScans       %u\n"
      "  panorama           %u rows x %u columns (the view suggests %u columns for a full scan)\n"
      "  time               %.3f s, %.0f points per second (the scan, its point files written as it\n"
      "                     goes); %.3f s with the panorama and the tables, all files in place\n"
      "  files              %s\n",
      static_cast<unsigned long long>(o.settings.seed), o.settings.subsample, result.pointsPerLine, o.settings.slots,
      result.linesMeasured, result.linesPublished, result.linesDropped, result.linesConsumed,
      static_cast<unsigned long long>(result.pointsPlaced), result.maxUsedScans, result.rows, result.columns,
      result.suggestedColumns, scanSeconds, pointsPerSecond, seconds, list.c_str());
}

int simulate(const Options& o) {
  const fs::path dir(o.out);
  if (std::string message = prepareDirectory(o, dir); !message.empty()) return failed(message);
  OutputFiles files(dir);
  RunFiles run;
  if (!openFiles(files, o.formats, run)) return failed("cannot write in '" + o.out + "': " + errnoText());
  stopIfAsked(files);

  PointFiles sink;
  SimulationSettings settings = o.settings;
  settings.panorama = (o.formats & (PNG | E57)) != 0;
  if (run.ply.stream != nullptr)
    sink.ply = std::make_unique<PlyWriter>(run.ply, o.settings.lines * pointsPerLineOf(o.settings.subsample));
  if (run.e57.stream != nullptr) sink.e57 = std::make_unique<E57Output>(run.e57);
  if (run.ptx.stream != nullptr) sink.ptx = std::make_unique<PtxOutput>(run.ptx, run.ptxScratch);
  try {
    sink.startRelay();
  } catch (const std::system_error& e) {
    return failed("cannot start the writers' thread: " + e.code().message());
  }
  const auto start = std::chrono::steady_clock::now();
  SimulationResult result;
  double scanSeconds = 0.0;
  if (std::string error = scanInto(o, settings, sink, files, result, scanSeconds); !error.empty()) return failed(error);
  writeAfterScan(sink, run, result, files);
  const std::vector<fs::path> names = files.finalNames();
  std::string message = files.close();
  stopIfAsked(files);
  if (!message.empty()) return failed(message);
  if (message = files.commit(); !message.empty()) return failed(message);
  // The files are in place: the run has succeeded, whatever signal comes.
  // (The checks make sure of it: with ORXSCAN_TEST_STOP_AFTER_COMMIT set,
  // the program sends itself SIGTERM here.)
  if (std::getenv("ORXSCAN_TEST_STOP_AFTER_COMMIT") != nullptr) ::raise(SIGTERM);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printSummary(o, result, scanSeconds, seconds, names);
  return finishOutput(EXIT_OK);
}

// The help, its defaults those of the options and the settings.
std::string help() {
  const Options o;
  const SimulationSettings& s = o.settings;
  std::string formats;
  for (const FormatName& f : FORMATS) {
    if ((o.formats & f.format) != 0) formats += (formats.empty() ? "" : ",") + std::string(f.name);
  }
  char patience[32];
  std::snprintf(patience, sizeof patience, "%g", s.patienceSeconds);
  return "usage: orxscan simulate [options]\n"
         "\n"
         "Scans a simulated closed room: a producer thread measures scan lines into a\n"
         "scan-line ring, a consumer thread decodes, reduces and places every point by\n"
         "its row's vertical angle and its line's horizontal angle, and writes the point\n"
         "files as the lines are placed. Writes to the output directory the formats\n"
         "asked for, and prints a summary:\n"
         "  ply     scan.ply (binary little-endian: x y z intensity)\n"
         "  e57     scan.e57 (ASTM E57: the gridded scan, a record for every cell, with\n"
         "          its pose and the panorama as a spherical image)\n"
         "  ptx     scan.ptx (text: the grid column by column, 0 0 0 0.5 where no return)\n"
         "  png     reflectance.png (the panorama)\n"
         "  tables  rowangles.bin (the row angle tables of both scan halves)\n"
         "\n"
         "Options:\n"
         "  --lines N      scan lines (default " +
         std::to_string(s.lines) +
         "; 2507 make a full scan, every column\n"
         "                 of the panorama filled)\n"
         "  --subsample N  trigger subsample, encoder pulses per point (default " +
         std::to_string(s.subsample) + ":\n                 " + std::to_string(pointsPerLineOf(s.subsample)) +
         " points per line)\n"
         "  --slots N      slots of the scan-line ring (default " +
         std::to_string(s.slots) +
         ")\n"
         "  --seed N       seed of the simulated noise (default " +
         std::to_string(s.seed) +
         ")\n"
         "  --out DIR      output directory, made if missing (default " +
         o.out +
         ")\n"
         "  --formats L    a comma list of ply, e57, ptx, png, tables (default\n"
         "                 " +
         formats +
         ")\n"
         "  --no-progress  no progress bar (it is drawn only on a terminal, and never\n"
         "                 when TERM is dumb)\n"
         "\n"
         "A line that finds the ring full waits up to " +
         patience +
         " s for a free slot, as the\n"
         "scanner's own buffer would bridge it, and is dropped after that; nothing in\n"
         "the ring is overwritten. Memory does not grow with the points (the panorama\n"
         "grows with the lines); a run whose files would not fit the output directory's\n"
         "free space is refused before it starts.\n"
         "\n"
         "The files are complete or not there: a run that fails (status 1) or is\n"
         "stopped by SIGINT or SIGTERM (it ends by that signal) before its files are in\n"
         "place leaves no temporary files and the previous run's files as they were; a\n"
         "signal after that changes nothing (status 0).\n";
}

int runSimulate(std::span<const std::string_view> args) {
  Options o;
  if (std::string message = parseOptions(args, o); !message.empty()) return usageError("simulate", message);
  const StopSignals signals;
  try {
    return simulate(o);
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

}  // namespace

const Command simulateCommand{"simulate", "scan a simulated room through the whole road, write the files", help,
                              runSimulate};

}  // namespace orxscan
