// Fuzz target of the E57 reader. Every input is read twice: as it is (the
// page checksums, which almost every mutation breaks, must refuse it
// cleanly) and with its pages' checksums made right, so that the mutations
// reach the header, the XML, the sections and the packets. Whatever opens
// has every scan's points and groups and every image's blob read; a read
// either succeeds or fails with a message, never faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzInput.h"
#include "OrxBase/formats/E57Format_p.h"
#include "OrxBase/formats/E57Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orx::E57Reader;
using orxfuzz::require;

void readAll(std::span<const std::uint8_t> file) {
  E57Reader r;
  if (!r.open(file)) {
    require(!r.getError().empty(), "a refused file without a message");
    return;
  }
  const auto each = [&](const char* list, auto&& visit) {
    const E57Reader::Element* vector = r.getRoot().find(list);
    if (vector == nullptr) return;
    for (const E57Reader::Element& child : vector->children) visit(child);
  };
  each("data3D", [&](const E57Reader::Element& scan) {
    std::vector<orx::E57Point> points;
    if (r.readPoints(scan, points)) {
      std::vector<E57Reader::Field> fields;
      std::vector<std::vector<double>> values;
      require(r.readCompressedVector(*scan.find("points"), fields, values), "points read once, not twice");
      require(values.front().size() == points.size(), "the records of the points differ between reads");
    }
    if (const E57Reader::Element* groups = scan.find("pointGroupingSchemes/groupingByLine/groups")) {
      std::vector<E57Reader::Field> fields;
      std::vector<std::vector<double>> values;
      r.readCompressedVector(*groups, fields, values);
    }
  });
  each("images2D", [&](const E57Reader::Element& image) {
    if (const E57Reader::Element* blob = image.find("sphericalRepresentation/pngImage")) {
      std::vector<std::uint8_t> bytes;
      r.readBlob(*blob, bytes);
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  readAll({data, size});
  // The same bytes in whole pages with their checksums right.
  constexpr std::size_t PAGE = orx::e57::PAGE_SIZE, PAYLOAD = orx::e57::PAGE_PAYLOAD;
  std::vector<std::uint8_t> file((size + PAGE - 1) / PAGE * PAGE, 0);
  std::copy(data, data + size, file.begin());
  for (std::size_t at = 0; at < file.size(); at += PAGE) {
    const std::uint32_t crc = orx::e57::crc32c(file.data() + at, PAYLOAD);
    for (std::size_t i = 0; i < 4; ++i) file[at + PAYLOAD + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  }
  readAll(file);
  return 0;
}
