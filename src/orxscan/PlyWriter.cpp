/*
 * Writes a point cloud whose header comes last: blanks first, then each line's points as raw
 * bytes, then the header over the blanks. finish must follow the last onLine, because it takes the
 * header's count from points_.
 */
#include "PlyWriter.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <vector>

namespace orxscan {

PlyWriter::PlyWriter(OutputFiles::Output out, std::uint64_t maxPoints)
    : out_(out), reserved_(header(maxPoints).size()) {
  const std::string blank(reserved_, ' ');
  out_.stream->write(blank.data(), static_cast<std::streamsize>(blank.size()));
}

void PlyWriter::onLine(const PlacedLine& line) {
  static_assert(std::endian::native == std::endian::little, "the PLY body is written as the machine holds it");
  out_.stream->write(reinterpret_cast<const char*>(line.points.data()),
                     static_cast<std::streamsize>(line.points.size_bytes()));
  points_ += line.points.size();
}

// The flush puts the body in the file before moveBody reads it through the descriptor. With room
// for 100000 points and 7 placed, the header is 5 bytes shorter, so the body moves down 5 bytes;
// with room for 90 and 75 placed, it stays.
void PlyWriter::finish() {
  const std::string text = header(points_);
  out_.stream->flush();
  if (!*out_.stream || out_.device->failed()) return;
  if (text.size() < reserved_ && !moveBody(text.size())) return;
  out_.device->writeAt(0, text.data(), text.size());
}

std::string PlyWriter::header(std::uint64_t points) {
  return "ply\n"
         "format binary_little_endian 1.0\n"
         "comment orxscan simulate: a closed room\n"
         "element vertex " +
         std::to_string(points) +
         "\n"
         "property float x\n"
         "property float y\n"
         "property float z\n"
         "property float intensity\n"
         "end_header\n";
}

bool PlyWriter::moveBody(std::size_t size) {
  const int fd = out_.device->descriptor();
  const std::uint64_t body = points_ * sizeof(PlacedPoint);
  std::vector<char> chunk(1 << 20);
  // Each chunk is in memory before it is written lower down, so a write covers only bytes already
  // read, even where source and target overlap.
  for (std::uint64_t done = 0; done < body;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), body - done));
    if (::pread(fd, chunk.data(), n, static_cast<off_t>(reserved_ + done)) != static_cast<ssize_t>(n) ||
        !out_.device->writeAt(size + done, chunk.data(), n)) {
      out_.device->fail(errno != 0 ? errno : EIO);
      return false;
    }
    done += n;
  }
  // The move leaves the body's last reserved_ - size bytes repeated at the end; this cuts them
  // off.
  if (::ftruncate(fd, static_cast<off_t>(size + body)) != 0) {
    out_.device->fail(errno);
    return false;
  }
  return true;
}

}  // namespace orxscan
