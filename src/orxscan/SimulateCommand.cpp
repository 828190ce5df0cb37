// orxscan simulate: one scan of a simulated room through the library's road
// (parameter set, ring, codec, reduction, placement, row angle tables), with
// the point cloud, a reflectance panorama and the row angle tables written
// to an output directory and a summary on standard output.
//
// The files are written under temporary names in the output directory and
// renamed into place only when all of them are complete, so a failed run
// leaves no half-written file under a final name.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "Command.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "PngWriter.h"
#include "SimulatedScan.h"

namespace orxscan {
namespace {

namespace fs = std::filesystem;
using Orxv4m8p0i23502t0::FirstHalf;
using Orxv4m8p0i23502t0::ScannerHW;
using Orxv4m8p0i23502t0::SecondHalf;

constexpr const char* PLY_NAME = "scan.ply";
constexpr const char* PNG_NAME = "reflectance.png";
constexpr const char* TABLES_NAME = "rowangles.bin";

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
    std::string_view arg = args[i];
    std::string_view name = arg;
    std::string_view value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    const bool known = name == "--lines" || name == "--subsample" || name == "--slots" || name == "--seed" ||
                       name == "--out";
    if (!known) {
      if (arg.starts_with("-")) return "simulate: unknown option '" + std::string(arg) + "'";
      return "simulate: unexpected argument '" + std::string(arg) + "'";
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return "simulate: option '" + std::string(name) + "' needs a value";
      value = args[++i];
    }
    const std::string bad = "simulate: bad value '" + std::string(value) + "' for " + std::string(name);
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

// The output files under their temporary names until commit renames them.
class OutputFiles {
 public:
  explicit OutputFiles(fs::path dir) : dir_(std::move(dir)) {}
  ~OutputFiles() {
    std::error_code ec;
    for (const auto& [temp, final] : files_) fs::remove(temp, ec);
  }
  // A stream on the temporary name of file name; false when it cannot be
  // created.
  bool open(const char* name, std::ofstream& out) {
    const fs::path temp = dir_ / ("." + std::string(name) + ".tmp." + std::to_string(::getpid()));
    out.open(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    files_.emplace_back(temp, dir_ / name);
    return true;
  }
  // Renames every file into place; the message of the first failure, or empty.
  std::string commit() {
    for (const auto& [temp, final] : files_) {
      std::error_code ec;
      fs::rename(temp, final, ec);
      if (ec) return "cannot rename '" + temp.string() + "' to '" + final.string() + "': " + ec.message();
    }
    files_.clear();
    return {};
  }

 private:
  fs::path dir_;
  std::vector<std::pair<fs::path, fs::path>> files_;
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
  std::ofstream ply, png, tables;
  if (!files.open(PLY_NAME, ply) || !files.open(PNG_NAME, png) || !files.open(TABLES_NAME, tables))
    return failed("cannot write in '" + o.out + "': " + errnoText());

  const SimulatedRoom room = SimulatedRoom::standard();
  std::atomic<std::uint32_t> progress{0};
  SimulationResult result;
  if (isatty(STDERR_FILENO) != 0) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      result = runSimulation(room, o.settings, &progress);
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
    result = runSimulation(room, o.settings, nullptr);
  }

  writePly(ply, result.points);
  writeGreyPng(png, result.columns, result.rows, result.panorama);
  result.rowAngles->writeToStream(FirstHalf, tables);
  result.rowAngles->writeToStream(SecondHalf, tables);
  for (std::ofstream* f : {&ply, &png, &tables}) {
    f->close();
    if (!*f) return failed("cannot write the files in '" + o.out + "': " + errnoText());
  }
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
