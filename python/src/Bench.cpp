// orxbase._bench: the C++ baselines of the module's benchmark script, each
// the plain C++ form of a binding's work, timed in C++ on the same inputs so
// that the script reports the binding's speed as a ratio in one run.
#include <chrono>
#include <cstring>
#include <vector>

#include "Bindings.h"
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/scan/ScanLinePt.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"
#include "SimulatedRoom.h"
#include "SimulatedScan.h"

namespace orxpy {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping the work that wrote to memory at p.
inline void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// The steady clock never runs backwards, so the difference cannot be negative; a duration in
// double keeps the fraction of a second without a cast.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The type and the range are toUint32's checks; zero passes them and is refused here, since a
// timed loop of no passes would measure nothing.
std::uint32_t repeatsOf(py::handle repeats) {
  const std::uint32_t n = toUint32(repeats, "repeats");
  if (n == 0) throw py::value_error("repeats must be at least 1");
  return n;
}

}  // namespace

// The first two functions check, copy and allocate before they start the clock, so only the
// conversion loop is timed. The third times a whole run, its setup and allocation included.
void bindBench(py::module_& bench) {
  bench.def(
      "decode_points",
      [](const orx::SmartPtr<orx::ScanPtCodeInfo>& info, const py::bytes& line, py::handle repeatsArg) {
        const std::uint32_t repeats = repeatsOf(repeatsArg);
        const std::string bytes = line;
        // The null test has to come before the codec takes info.get(). An empty line passes, as 0
        // leaves no remainder, and gives n = 0.
        if (info == nullptr || bytes.size() % sizeof(orx::RawScanLinePt) != 0)
          throw py::value_error("decode_points: a ScanPtCodeInfo and whole raw points");
        const auto n = static_cast<std::uint32_t>(bytes.size() / sizeof(orx::RawScanLinePt));
        // The bytes are copied into real RawScanLinePt objects, because a string's buffer promises
        // neither their type nor their alignment.
        std::vector<orx::RawScanLinePt> points(n);
        std::memcpy(points.data(), bytes.data(), bytes.size());
        const orx::ScanPtCodeInterf codec(info.get());
        // The consumer's vectors, made once, as a C++ consumer keeps them.
        std::vector<int> distances(n);
        std::vector<orx::SVec5d<int>> phases(n);
        const auto start = Clock::now();
        // One failed pass turns this false for good; it is tested only after the clock is read, so
        // the loop needs no branch for it.
        bool decoded = true;
        for (std::uint32_t r = 0; r < repeats; ++r) {
          decoded &= codec.decodePoints(points.data(), n, distances.data(), phases.data());
          // Each pass writes the same results to the same places, so without these two calls the
          // compiler could drop passes whose output nobody reads.
          keep(distances.data());
          keep(phases.data());
        }
        const double seconds = secondsSince(start);
        // Timing calls that failed would time nothing worth reporting.
        if (!decoded) throw py::value_error("decode_points: the parameters decode nothing (unknown data mode)");
        return seconds;
      },
      py::arg("info"), py::arg("line"), py::arg("repeats"),
      "Seconds of repeats decodePoints calls on the line into vectors made once.");

  bench.def(
      "alpha_from_encoder_index",
      [](const orx::SmartPtr<orx::EncoderAngleMapperInterface>& mapper, py::handle indicesArg, py::handle repeatsArg) {
        const std::uint32_t repeats = repeatsOf(repeatsArg);
        if (mapper == nullptr) throw py::type_error("alpha_from_encoder_index: mapper must not be None");
        const py::array_t<std::uint32_t> in =
            requireArray<std::uint32_t>(indicesArg, "alpha_from_encoder_index", "indices", "uint32");
        // The elements are taken flat, in row order, whatever the array's shape.
        const std::vector<std::uint32_t> indices(in.data(), in.data() + in.size());
        std::vector<double> alphas(indices.size());
        const orx::EncoderAngleMapperInterface& m = *mapper;
        const auto start = Clock::now();
        for (std::uint32_t r = 0; r < repeats; ++r) {
          for (std::size_t i = 0; i < indices.size(); ++i) alphas[i] = m.alphaFromEncoderIndex(indices[i]);
          keep(alphas.data());
        }
        // This is the total over all the repeats, not the time of one pass.
        return secondsSince(start);
      },
      py::arg("mapper"), py::arg("indices"), py::arg("repeats"),
      "Seconds of repeats loops of alphaFromEncoderIndex over the indices into a vector made once.");

  bench.def(
      "road",
      [](py::handle lines, py::handle subsample, py::handle slots, py::handle seed) {
        orxscan::SimulationSettings s;
        // Every argument is converted here, while the GIL is held, because the checks touch Python
        // objects and may raise.
        s.lines = toUint32(lines, "lines");
        s.subsample = toInt32(subsample, "subsample");
        s.slots = toUint32(slots, "slots");
        s.seed = toUint32(seed, "seed");
        orxscan::SimulationResult result;
        double seconds = 0;
        std::size_t points = 0;
        {
          // Nothing up to the closing brace may touch a Python object. The results go to variables
          // declared outside, and the dict is built once the GIL is held again.
          py::gil_scoped_release withoutGil;
          // As `orxscan simulate` runs the scan: the cloud collected whole,
          // room for it reserved first.
          const auto start = Clock::now();
          const orxscan::SimulatedRoom room = orxscan::SimulatedRoom::standard();
          orxscan::PointCollector cloud;
          const auto perLine = static_cast<std::size_t>(s.subsample);
          // The division rounds up, as a last partial step still gives a point: 10 pulses at a
          // subsample of 4 give (10 + 3) / 4 = 3 points, pulses 0, 4 and 8.
          cloud.points.reserve(s.lines * ((orx::ScannerHW::DEFAULT_MIRROR_PULSES + perLine - 1) / perLine));
          result = orxscan::runSimulation(room, s, nullptr, &cloud);
          seconds = secondsSince(start);
          // The count is read before the cloud goes out of scope; freeing the cloud falls outside
          // the measured time.
          points = cloud.points.size();
        }
        py::dict out;
        out["seconds"] = seconds;
        out["threads_seconds"] = result.seconds;
        out["points"] = points;
        out["lines_dropped"] = result.linesDropped;
        return out;
      },
      py::arg("lines"), py::arg("subsample"), py::arg("slots"), py::arg("seed"),
      "One run of the program's road as `orxscan simulate` collects it: seconds of the whole call and of its "
      "threads, the points and the dropped lines.");
}

}  // namespace orxpy
