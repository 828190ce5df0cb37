// orxscan simulate: one scan of a simulated room through the library's road
// (parameter set, ring, codec, reduction, placement, row angle tables), with
// the point cloud, a reflectance panorama and the row angle tables written
// to an output directory and a summary on standard output.
//
// The files are written under temporary names in the output directory and
// renamed into place only when all of them are complete, so a failed run
// leaves no half-written file under a final name and the previous run's
// files as they were. Whatever stops a run ends it the same way, with the
// temporary files removed: a failure on either thread of the scan or while
// writing (memory, a full disk, the file size limit: one line, status 1),
// or SIGINT and SIGTERM (the process ends by that signal, as shells expect:
// status 130 and 143).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "Command.h"
#include "Options.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/util/GenericStream.h"
#include "PngWriter.h"
#include "SimulatedScan.h"

namespace orxscan {
namespace {

namespace fs = std::filesystem;
using orx::closeFileDescriptor;
using orx::FirstHalf;
using orx::GenericOstream;
using orx::GenericStreambuf;
using orx::ScannerHW;
using orx::SecondHalf;
using orx::writeAllToFileDescriptor;

constexpr const char* PLY_NAME = "scan.ply";
constexpr const char* PNG_NAME = "reflectance.png";
constexpr const char* TABLES_NAME = "rowangles.bin";

// The most points a run may place: the cloud is held in memory (16 bytes a
// point) until it is written.
constexpr std::uint64_t MAX_POINTS = 50'000'000;

struct Options {
  SimulationSettings settings;
  std::string out = "orxscan-simulate";
  bool progress = true;
};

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
    if (std::string message = takeOption("simulate", args, i, {"--lines", "--subsample", "--slots", "--seed", "--out"},
                                         option);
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
    } else {
      if (value.empty()) return bad;
      o.out = std::string(value);
    }
  }
  const std::uint32_t pulses = ScannerHW::DEFAULT_MIRROR_PULSES;
  const auto subsample = static_cast<std::uint32_t>(o.settings.subsample);
  const std::uint64_t points = std::uint64_t{o.settings.lines} * ((pulses + subsample - 1) / subsample);
  if (points > MAX_POINTS) {
    return "simulate: " + std::to_string(o.settings.lines) + " lines of subsample " + std::to_string(subsample) +
           " make " + std::to_string(points) + " points, more than " + std::to_string(MAX_POINTS);
  }
  return {};
}

std::string errnoText() { return std::strerror(errno); }

// The stop signal caught, or 0. Set by the handler on whichever thread the
// signal arrives, read by the others: a lock-free atomic is safe for both.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int signal) { caughtSignal.store(signal, std::memory_order_relaxed); }

// While it lives, SIGINT and SIGTERM only note that the run is to stop (the
// command looks at stopSignal() and ends by it once its temporary files are
// gone), and an exceeded file size limit is an ordinary write error
// (SIGXFSZ ignored: the write fails with EFBIG). A stop signal that was
// ignored when the program started stays ignored.
class StopSignals {
 public:
  StopSignals() {
    caughtSignal.store(0);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
      ::sigaction(SIGNALS[i], nullptr, &previous_[i]);
      const bool ignored = (previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN;
      if (SIGNALS[i] == SIGXFSZ) {
        ::sigaction(SIGNALS[i], &ignore, nullptr);
      } else if (!ignored) {
        ::sigaction(SIGNALS[i], &stop, nullptr);
      }
    }
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) ::sigaction(SIGNALS[i], &previous_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  static int stopSignal() noexcept { return caughtSignal.load(std::memory_order_relaxed); }

  // Ends the process by the signal caught, as its default action would have.
  [[noreturn]] static void endBySignal() noexcept {
    const int signal = stopSignal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    std::_Exit(128 + signal);
  }

 private:
  static constexpr std::array<int, 3> SIGNALS = {SIGINT, SIGTERM, SIGXFSZ};
  std::array<struct sigaction, 3> previous_{};
};

void writePly(std::ostream& out, const std::vector<PlacedPoint>& points) {
  std::string header =
      "ply\n"
      "format binary_little_endian 1.0\n"
      "comment orxscan simulate: a closed room\n"
      "element vertex " +
      std::to_string(points.size()) +
      "\n"
      "property float x\n"
      "property float y\n"
      "property float z\n"
      "property float intensity\n"
      "end_header\n";
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  static_assert(std::endian::native == std::endian::little, "the PLY body is written as the machine holds it");
  out.write(reinterpret_cast<const char*>(points.data()),
            static_cast<std::streamsize>(points.size() * sizeof(PlacedPoint)));
}

// A file written through a buffer of the library's generic streams; the
// descriptor is closed by close() or the destructor.
class FileDevice : public GenericStreambuf {
 public:
  static constexpr int BUFFER_SIZE = 1 << 20;

  explicit FileDevice(int fd) : GenericStreambuf(WRITE, BUFFER_SIZE), fd_(fd) {}
  ~FileDevice() override {
    if (fd_ >= 0) closeFileDescriptor(fd_);
  }
  // Flushes what waits and closes the file; false, with errno set to the
  // first failure's, when a write or the close failed.
  bool close() {
    const bool flushed = sync() == 0;
    const bool closed = closeFileDescriptor(fd_);
    fd_ = -1;
    if (!closed && error_ == 0) error_ = errno;
    if (error_ != 0) errno = error_;
    return flushed && error_ == 0;
  }

 protected:
  // A stop signal fails the writes that follow it, so that a run being
  // stopped does not first write out hundreds of megabytes.
  int flushPutArea() override {
    if (error_ != 0) return -1;
    if (StopSignals::stopSignal() != 0) {
      error_ = EINTR;
      return -1;
    }
    if (!writeAllToFileDescriptor(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()))) {
      error_ = errno;
      return -1;
    }
    setp(pbase(), epptr());
    return 0;
  }
  int fillGetArea() override { return EOF; }

 private:
  int fd_;
  int error_ = 0;
};

// The output files under temporary names until commit renames them. Each
// temporary file is made anew under a name nobody else can have chosen
// (mkstemp: never an existing file or a link planted in the directory), and
// every final name is checked before the first rename, so a failure leaves
// the old files, or none, under the final names.
class OutputFiles {
 public:
  explicit OutputFiles(fs::path dir) : dir_(std::move(dir)) {}
  ~OutputFiles() { discard(); }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // A stream on a new temporary file for file name; null, with errno, when
  // it cannot be made.
  std::ostream* open(const char* name) {
    std::string temp = (dir_ / ("." + std::string(name) + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return nullptr;
    // mkstemp makes the file for its owner only; output files get the
    // permissions the user's umask leaves, as any new file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    auto* device = new FileDevice(fd);
    auto stream = std::make_unique<GenericOstream>();
    stream->resetStreamBuffer(device);
    if (!device->resize(0)) stream->setstate(std::ios::badbit);
    files_.push_back({fs::path(temp), dir_ / name, device, std::move(stream)});
    return files_.back().stream.get();
  }
  // Removes the temporary files.
  void discard() noexcept {
    std::error_code ec;
    for (const File& f : files_) fs::remove(f.temp, ec);
    files_.clear();
  }
  // Flushes and closes every file; the message of the first failure (it
  // names the final file: the temporary one goes with the failure), or
  // empty.
  std::string close() {
    for (File& f : files_) {
      const bool written = static_cast<bool>(*f.stream);
      if (!f.device->close() || !written) return "cannot write '" + f.final.string() + "': " + errnoText();
    }
    return {};
  }
  // Renames every file into place; the message of the first failure, or empty.
  std::string commit() {
    for (const File& f : files_) {
      std::error_code ec;
      const fs::file_status status = fs::symlink_status(f.final, ec);
      if (fs::exists(status) && fs::is_directory(status))
        return "cannot replace '" + f.final.string() + "': it is a directory";
    }
    for (const File& f : files_) {
      std::error_code ec;
      fs::rename(f.temp, f.final, ec);
      if (ec) return "cannot put '" + f.final.string() + "' in place: " + ec.message();
    }
    files_.clear();
    return {};
  }

 private:
  struct File {
    fs::path temp;
    fs::path final;
    FileDevice* device;  // owned by the stream
    std::unique_ptr<GenericOstream> stream;
  };
  fs::path dir_;
  std::vector<File> files_;
};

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

// The run after its options: every failure returns its message through
// failed() with the temporary files gone; a stop signal ends the process
// here, once they are.
int simulate(const Options& o) {
  const fs::path dir(o.out);
  std::error_code ec;
  if (!fs::exists(dir, ec)) fs::create_directory(dir, ec);
  if (ec || !fs::is_directory(dir, ec))
    return failed("cannot use '" + o.out + "' as output directory" + (ec ? ": " + ec.message() : ""));
  OutputFiles files(dir);
  const auto stopIfAsked = [&files] {
    if (StopSignals::stopSignal() == 0) return;
    files.discard();
    StopSignals::endBySignal();
  };
  std::ostream* ply = files.open(PLY_NAME);
  std::ostream* png = ply != nullptr ? files.open(PNG_NAME) : nullptr;
  std::ostream* tables = png != nullptr ? files.open(TABLES_NAME) : nullptr;
  if (tables == nullptr) return failed("cannot write in '" + o.out + "': " + errnoText());
  stopIfAsked();

  // The scan runs on a thread of its own, so that this one can draw the
  // progress and notice a stop signal at once.
  const SimulatedRoom room = SimulatedRoom::standard();
  const char* term = std::getenv("TERM");
  const bool dumbTerminal = term == nullptr || std::string_view(term) == "dumb";
  const bool drawBar = o.progress && !dumbTerminal && isatty(STDERR_FILENO) != 0;
  std::atomic<std::uint32_t> progress{0};
  std::atomic<bool> finished{false};
  SimulationResult result;
  PointCollector cloud;
  std::string error;
  const auto scan = [&] {
    try {
      const auto subsample = static_cast<std::size_t>(o.settings.subsample);
      cloud.points.reserve(o.settings.lines * ((ScannerHW::DEFAULT_MIRROR_PULSES + subsample - 1) / subsample));
      result = runSimulation(room, o.settings, drawBar ? &progress : nullptr, &cloud);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    } catch (const std::system_error& e) {
      error = "cannot start its threads: " + e.code().message();
    } catch (const std::exception& e) {
      error = e.what();
    }
    finished.store(true, std::memory_order_release);
  };
  {
    std::jthread worker;
    try {
      worker = std::jthread(scan);
    } catch (const std::system_error& e) {
      return failed("cannot start the scan: " + e.code().message());
    }
    while (!finished.load(std::memory_order_acquire)) {
      if (StopSignals::stopSignal() != 0 && drawBar) std::fputc('\n', stderr);
      stopIfAsked();
      if (drawBar) drawProgress(progress.load(std::memory_order_relaxed), o.settings.lines);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (drawBar) {
    drawProgress(progress.load(), o.settings.lines);
    std::fputc('\n', stderr);
  }
  stopIfAsked();
  if (!error.empty()) return failed("the scan stopped: " + error);

  writePly(*ply, cloud.points);
  writeGreyPng(*png, result.columns, result.rows, result.panorama);
  result.rowAngles->writeToStream(FirstHalf, *tables);
  result.rowAngles->writeToStream(SecondHalf, *tables);
  std::string message = files.close();
  stopIfAsked();
  if (!message.empty()) return failed(message);
  if (message = files.commit(); !message.empty()) return failed(message);

  const double pointsPerSecond = result.seconds > 0 ? static_cast<double>(result.pointsPlaced) / result.seconds : 0.0;
  std::printf(
      "orxscan simulate: a closed room of 9 m x 8 m x 4 m, seed %llu\n"
      "  trigger subsample  %d (%u points per line), %u ring slots\n"
      "  lines measured     %u\n"
      "  lines published    %u\n"
      "  lines dropped      %u\n"
      "  lines placed       %u\n"
      "  points             %zu\n"
      "  maxUsedScans       %u\n"
      "  panorama           %u rows x %u columns (the view suggests %u columns for a full scan)\n"
      "  time               %.3f s, %.0f points per second\n"
      "  files              %s, %s, %s\n",
      static_cast<unsigned long long>(o.settings.seed), o.settings.subsample, result.pointsPerLine, o.settings.slots,
      result.linesMeasured, result.linesPublished, result.linesDropped, result.linesConsumed, static_cast<std::size_t>(result.pointsPlaced),
      result.maxUsedScans, result.rows, result.columns, result.suggestedColumns, result.seconds, pointsPerSecond,
      (dir / PLY_NAME).c_str(), (dir / PNG_NAME).c_str(), (dir / TABLES_NAME).c_str());
  return finishOutput(EXIT_OK);
}

}  // namespace

int runSimulate(std::span<const std::string_view> args) {
  Options o;
  if (std::string message = parseOptions(args, o); !message.empty()) return usageError(message);
  const StopSignals signals;
  try {
    return simulate(o);
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

}  // namespace orxscan
