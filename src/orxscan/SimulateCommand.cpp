// orxscan simulate: one scan of a simulated room through the library's road
// (parameter set, ring, codec, reduction, placement, row angle tables), with
// the point cloud, a reflectance panorama and the row angle tables written
// to an output directory and a summary on standard output.
//
// The files are written under temporary names in the output directory and
// renamed into place only when all of them are complete, so a failed run
// leaves no half-written file under a final name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "Command.h"
#include "Options.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/util/GenericStream.h"
#include "PngWriter.h"
#include "SimulatedScan.h"

namespace orxscan {
namespace {

namespace fs = std::filesystem;
using Orxv4m8p0i23502t0::FirstHalf;
using Orxv4m8p0i23502t0::GenericOstream;
using Orxv4m8p0i23502t0::GenericStreambuf;
using Orxv4m8p0i23502t0::ScannerHW;
using Orxv4m8p0i23502t0::SecondHalf;

constexpr const char* PLY_NAME = "scan.ply";
constexpr const char* PNG_NAME = "reflectance.png";
constexpr const char* TABLES_NAME = "rowangles.bin";

// The most points a run may place: the cloud is held in memory (16 bytes a
// point) until it is written.
constexpr std::uint64_t MAX_POINTS = 50'000'000;

struct Options {
  SimulationSettings settings;
  std::string out = "orxscan-simulate";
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
    Option option;
    if (std::string message = takeOption("simulate", args, i, {"--lines", "--subsample", "--slots", "--seed", "--out"},
                                         option);
        !message.empty())
      return message;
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
    if (fd_ >= 0) ::close(fd_);
  }
  // Flushes what waits and closes the file; false, with errno, when a write
  // or the close failed.
  bool close() {
    const bool flushed = sync() == 0;
    const int saved = errno;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (!flushed) errno = saved;
    return flushed && closed == 0;
  }

 protected:
  int flushPutArea() override {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    setp(pbase(), epptr());
    return 0;
  }
  int fillGetArea() override { return EOF; }

 private:
  int fd_;
};

// The output files under temporary names until commit renames them. Each
// temporary file is made anew under a name nobody else can have chosen
// (mkstemp: never an existing file or a link planted in the directory), and
// every final name is checked before the first rename, so a failure leaves
// the old files, or none, under the final names.
class OutputFiles {
 public:
  explicit OutputFiles(fs::path dir) : dir_(std::move(dir)) {}
  ~OutputFiles() {
    std::error_code ec;
    for (const File& f : files_) fs::remove(f.temp, ec);
  }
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
  // Flushes and closes every file; the message of the first failure, or
  // empty.
  std::string close() {
    for (File& f : files_) {
      const bool written = static_cast<bool>(*f.stream);
      if (!f.device->close() || !written) return "cannot write '" + f.temp.string() + "': " + errnoText();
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
      if (ec) return "cannot rename '" + f.temp.string() + "' to '" + f.final.string() + "': " + ec.message();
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

void drawProgress(std::uint32_t done, std::uint32_t total) {
  constexpr int WIDTH = 40;
  const int filled = static_cast<int>(static_cast<std::uint64_t>(done) * WIDTH / total);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(WIDTH, '.');
  std::fprintf(stderr, "\r[%s] %u/%u lines", bar.c_str(), done, total);
}

}  // namespace

int runSimulate(std::span<const std::string_view> args) {
  Options o;
  if (std::string message = parseOptions(args, o); !message.empty()) return usageError(message);

  const fs::path dir(o.out);
  std::error_code ec;
  if (!fs::exists(dir, ec)) fs::create_directory(dir, ec);
  if (ec || !fs::is_directory(dir, ec))
    return failed("cannot use '" + o.out + "' as output directory" + (ec ? ": " + ec.message() : ""));
  OutputFiles files(dir);
  std::ostream* ply = files.open(PLY_NAME);
  std::ostream* png = ply != nullptr ? files.open(PNG_NAME) : nullptr;
  std::ostream* tables = png != nullptr ? files.open(TABLES_NAME) : nullptr;
  if (tables == nullptr) return failed("cannot write in '" + o.out + "': " + errnoText());

  const SimulatedRoom room = SimulatedRoom::standard();
  std::atomic<std::uint32_t> progress{0};
  SimulationResult result;
  // What stops a run half-way (memory, above all) ends it with a message;
  // the temporary files go with `files`.
  std::string error;
  const auto scan = [&](std::atomic<std::uint32_t>* counter) {
    try {
      result = runSimulation(room, o.settings, counter);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    } catch (const std::exception& e) {
      error = e.what();
    }
  };
  if (isatty(STDERR_FILENO) != 0) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      scan(&progress);
      finished.store(true, std::memory_order_release);
    });
    while (!finished.load(std::memory_order_acquire)) {
      drawProgress(progress.load(std::memory_order_relaxed), o.settings.lines);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    drawProgress(progress.load(), o.settings.lines);
    std::fputc('\n', stderr);
  } else {
    scan(nullptr);
  }
  if (!error.empty()) return failed("the scan stopped: " + error);

  try {
    writePly(*ply, result.points);
    writeGreyPng(*png, result.columns, result.rows, result.panorama);
  } catch (const std::bad_alloc&) {
    return failed("out of memory while writing the files in '" + o.out + "'");
  }
  result.rowAngles->writeToStream(FirstHalf, *tables);
  result.rowAngles->writeToStream(SecondHalf, *tables);
  if (std::string message = files.close(); !message.empty()) return failed(message);
  if (std::string message = files.commit(); !message.empty()) return failed(message);

  const double pointsPerSecond = result.seconds > 0 ? static_cast<double>(result.points.size()) / result.seconds : 0.0;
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
      result.linesMeasured, result.linesPublished, result.linesDropped, result.linesConsumed, result.points.size(),
      result.maxUsedScans, result.rows, result.columns, result.suggestedColumns, result.seconds, pointsPerSecond,
      (dir / PLY_NAME).c_str(), (dir / PNG_NAME).c_str(), (dir / TABLES_NAME).c_str());
  return finishOutput(EXIT_OK);
}

}  // namespace orxscan
