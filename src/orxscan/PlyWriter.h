// orxscan: the PLY file of a scan, written as the lines come. Its header
// names the number of points, known only at the end, so room for the
// header of the most points the run can place is kept before them and the
// header goes there last (the points move down to it in the rare run whose
// count has fewer digits). The bytes are those of the whole cloud written
// at once: binary little-endian x y z intensity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "OutputFiles.h"
#include "SimulatedScan.h"

namespace orxscan {

class PlyWriter {
 public:
  // maxPoints: the most points the run can place.
  PlyWriter(OutputFiles::Output out, std::uint64_t maxPoints);
  void onLine(const PlacedLine& line);
  // Writes the header; a failure is recorded in the file's device.
  void finish();

  static std::string header(std::uint64_t points);

 private:
  // The points from behind the reserved room to behind a header of size
  // bytes, front to back (the target lies before the source), and the file
  // cut to its new end.
  bool moveBody(std::size_t size);

  OutputFiles::Output out_;
  std::size_t reserved_;
  std::uint64_t points_ = 0;
};

}  // namespace orxscan
