// A summary of an E57 file read with the library's reader, for the checks
// of orxscan_test.sh: the scan's grid, its records and valid points, their
// bounds, the pose, the groups and the image; with a PLY file of orxscan's
// (x, y, z, intensity as floats) also its points and their bounds. Exit
// status 1 when a file cannot be read.
//
//   E57Summary_test scan.e57 [scan.ply]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OrxBase/formats/E57Reader.h"

namespace {

// The points of a PLY file of orxscan's and their bounds; 1 when it has no
// header.
int summarizePly(const char* path) {
  std::ifstream ply(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(ply), std::istreambuf_iterator<char>()};
  // An unreadable file leaves the text empty, so it ends in this same branch as a file without the
  // marker.
  const std::size_t body = text.find("end_header\n");
  if (body == std::string::npos) {
    std::fprintf(stderr, "E57Summary_test: %s: no PLY header\n", path);
    return 1;
  }
  // The marker is 11 bytes long, so the data starts at body + 11, and a record is four floats, 16
  // bytes. The count comes from the file's size alone: 40 bytes after the header give 2 points,
  // and the odd 8 are ignored.
  const std::size_t n = (text.size() - body - 11) / 16;
  float plyLow[3] = {0, 0, 0}, plyHigh[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    float v[4];
    // Copied because the header's length can leave the floats unaligned; the bytes are taken in
    // the host's own order.
    std::memcpy(v, text.data() + body + 11 + 16 * i, 16);
    for (int k = 0; k < 3; ++k) {
      // The first point replaces the initial zeros, which would otherwise count as a coordinate;
      // they remain only when there are no points.
      plyLow[k] = i == 0 ? v[k] : std::min(plyLow[k], v[k]);
      plyHigh[k] = i == 0 ? v[k] : std::max(plyHigh[k], v[k]);
    }
  }
  std::printf("ply points %zu\n", n);
  std::printf("ply bounds %.9g %.9g %.9g %.9g %.9g %.9g\n", plyLow[0], plyHigh[0], plyLow[1], plyHigh[1], plyLow[2],
              plyHigh[2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: E57Summary_test E57 [PLY]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  orx::E57Reader r;
  std::vector<orx::E57Point> points;
  const orx::E57Reader::Element* scan = nullptr;
  // The order matters: scan is assigned before readPoints dereferences it, and a failure at one
  // step skips the later ones.
  if (!r.open(bytes) || (scan = r.getRoot().find("data3D/vectorChild")) == nullptr || !r.readPoints(*scan, points)) {
    std::fprintf(stderr, "E57Summary_test: %s: %s\n", argv[1], r.getError().c_str());
    return 1;
  }
  // Gives -1 for an element that is absent, and accepts a null e, so the image's numbers can be
  // asked for without checking that there is an image.
  const auto number = [&](const orx::E57Reader::Element* e, const char* path) {
    const orx::E57Reader::Element* found = e != nullptr ? e->find(path) : nullptr;
    return found != nullptr ? found->number() : -1.0;
  };
  std::uint64_t valid = 0;
  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  std::vector<std::uint32_t> perCell;
  // The maxima are indices counted from 0, so 99 means 100 rows. An absent bound gives -1 + 1 = 0,
  // and then every point falls outside the grid.
  const auto rows = static_cast<std::uint64_t>(number(scan, "indexBounds/rowMaximum") + 1);
  const auto columns = static_cast<std::uint64_t>(number(scan, "indexBounds/columnMaximum") + 1);
  perCell.assign(rows * columns, 0);
  bool inGrid = true;
  for (const orx::E57Point& p : points) {
    // This test must come before the indexing of perCell. A record outside the grid is also left
    // out of the valid count and the bounds.
    if (p.row >= rows || p.column >= columns) {
      inGrid = false;
      continue;
    }
    // Cells are stored column by column: with 100 rows, column 2 and row 5 is cell 205. Invalid
    // records are counted here too, since a cell holds its record either way.
    ++perCell[p.column * rows + p.row];
    if (p.invalidState != 0) continue;
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      // Tests valid, not the position in the list, because skipped records may precede the first
      // valid point.
      low[k] = valid == 0 ? v[k] : std::min(low[k], v[k]);
      high[k] = valid == 0 ? v[k] : std::max(high[k], v[k]);
    }
    ++valid;
  }
  std::uint64_t cellsOnce = 0;
  for (const std::uint32_t n : perCell) cellsOnce += n == 1 ? 1 : 0;
  std::vector<orx::E57Reader::Field> fields;
  std::vector<std::vector<double>> groups;
  const orx::E57Reader::Element* g = scan->find("pointGroupingSchemes/groupingByLine/groups");
  const bool groupsRead = g != nullptr && r.readCompressedVector(*g, fields, groups);
  const orx::E57Reader::Element* image = r.getRoot().find("images2D/vectorChild");
  std::vector<std::uint8_t> png;
  const orx::E57Reader::Element* blob = image != nullptr ? image->find("sphericalRepresentation/pngImage") : nullptr;
  // A failed read drops whatever bytes it left, so the summary shows 0 bytes.
  if (blob != nullptr && !r.readBlob(*blob, png)) png.clear();
  std::printf("grid %llu x %llu\n", static_cast<unsigned long long>(rows), static_cast<unsigned long long>(columns));
  std::printf("records %zu\n", points.size());
  std::printf("cells with one record %llu%s\n", static_cast<unsigned long long>(cellsOnce),
              inGrid ? "" : " (and records outside the grid)");
  std::printf("valid %llu\n", static_cast<unsigned long long>(valid));
  std::printf("bounds %.9g %.9g %.9g %.9g %.9g %.9g\n", low[0], high[0], low[1], high[1], low[2], high[2]);
  std::printf("stated bounds %.9g %.9g %.9g %.9g %.9g %.9g\n", number(scan, "cartesianBounds/xMinimum"),
              number(scan, "cartesianBounds/xMaximum"), number(scan, "cartesianBounds/yMinimum"),
              number(scan, "cartesianBounds/yMaximum"), number(scan, "cartesianBounds/zMinimum"),
              number(scan, "cartesianBounds/zMaximum"));
  std::printf("pose %g %g %g %g / %g %g %g\n", number(scan, "pose/rotation/w"), number(scan, "pose/rotation/x"),
              number(scan, "pose/rotation/y"), number(scan, "pose/rotation/z"), number(scan, "pose/translation/x"),
              number(scan, "pose/translation/y"), number(scan, "pose/translation/z"));
  std::printf("groups %zu\n", groupsRead && !groups.empty() ? groups[0].size() : 0);
  // The size is tested before the signature's letters are indexed. Without an image this prints -1
  // x -1, 0 bytes and "(no PNG)".
  std::printf("image %g x %g, %zu PNG bytes%s\n", number(image, "sphericalRepresentation/imageWidth"),
              number(image, "sphericalRepresentation/imageHeight"), png.size(),
              png.size() >= 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G' ? "" : " (no PNG)");
  // The E57 summary is already printed by now, so a bad PLY file changes only the exit status and
  // the lines after it.
  return argc == 3 ? summarizePly(argv[2]) : 0;
}
