// Fuzz target of the line decoder (ScanPtCodeInterf::decodePoints) on coding
// parameters read from their text form. The input up to its first NUL is the
// text of the parameters (read with String's extractor, whatever it holds:
// unknown data modes, zero or negative factors and ranges, NaN); the bytes
// after it are raw points (20 bytes each). For both output forms (int and
// double):
//
// - every point decodes to exactly the bits that decodeDistance and
//   decodePhases give for it alone (the oracle), whichever code path the
//   processor takes;
// - when the call fails it writes nothing, and it fails exactly where the
//   single-point decoders fail (for a line without points: where they fail
//   on any point);
// - nothing is read or written outside the points and the outputs (ASan: the
//   outputs are heap blocks of exactly the point count).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"
#include "OrxBase/text/OrxString.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;
using orxfuzz::sameBits;

using namespace orx;

template <class Value>
void check(const ScanPtCodeInterf& codec, const std::vector<RawScanLinePt>& points) {
  const std::size_t n = points.size();
  // Blocks of exactly n elements, filled with a pattern that no decoding
  // leaves by chance in every byte.
  std::unique_ptr<Value[]> distances(new Value[n == 0 ? 1 : n]);
  std::unique_ptr<SVec5d<Value>[]> phases(new SVec5d<Value>[n == 0 ? 1 : n]);
  std::memset(static_cast<void*>(distances.get()), 0xA5, sizeof(Value) * (n == 0 ? 1 : n));
  std::memset(static_cast<void*>(phases.get()), 0xA5, sizeof(SVec5d<Value>) * (n == 0 ? 1 : n));
  const bool decoded = codec.decodePoints(points.data(), static_cast<std::uint32_t>(n), distances.get(), phases.get());

  // A line without points fails as a point would: on parameters that
  // cannot be decoded with at all (an unknown data mode).
  Value probe{};
  bool expected = codec.decodeDistance(0, probe);
  for (std::size_t i = 0; i < n; ++i) {
    Value distance{};
    SVec5d<Value> phase;
    const bool d = codec.decodeDistance(points[i].distance, distance);
    const bool p = codec.decodePhases(points[i].phases, phase);
    expected = expected && d && p;
    if (decoded) {
      require(sameBits(distances[i], distance), "a distance differs from the single-point decoder's");
      for (unsigned k = 0; k < 5; ++k)
        require(sameBits(phases[i][k], phase[k]), "a phase differs from the single-point decoder's");
    }
  }
  require(decoded == expected, "the line decoder fails where the single-point decoders do not, or the other way");
  if (!decoded) {
    const auto* d = reinterpret_cast<const unsigned char*>(distances.get());
    const auto* p = reinterpret_cast<const unsigned char*>(phases.get());
    for (std::size_t i = 0; i < sizeof(Value) * n; ++i) require(d[i] == 0xA5, "a failed call wrote distances");
    for (std::size_t i = 0; i < sizeof(SVec5d<Value>) * n; ++i) require(p[i] == 0xA5, "a failed call wrote phases");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(orxfuzz::bytesOf(data, size));
  const std::size_t end = std::min(bytes.find('\0'), bytes.size());
  String text(bytes.substr(0, end).c_str());
  const SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
  text >> *info;
  const ScanPtCodeInterf codec(info.get());

  std::vector<RawScanLinePt> points((size - std::min(size, end + 1)) / sizeof(RawScanLinePt));
  if (!points.empty())
    std::memcpy(static_cast<void*>(points.data()), data + end + 1, points.size() * sizeof(RawScanLinePt));
  check<int>(codec, points);
  check<double>(codec, points);
  return 0;
}
