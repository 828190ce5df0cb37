// Fuzz target of the cursor file check that cursors from module resources
// and language modules pass through (isCursorFile, createCursorFromFile).
// Every input is a candidate file:
// - the check must agree with the format's rule, written out here on its
//   own: a 6-byte header (0, type 2, a non-zero image count), 16-byte
//   directory entries, and every image's bytes (non-empty) behind the
//   directory and inside the file;
// - a cursor made from an accepted file holds exactly its bytes, and the
//   same bytes give the same cursor again. Cursors live for the process, so
//   only the first accepted inputs are made into cursors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzInput.h"
#include "OrxBase/os/Cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

std::uint64_t field(const std::uint8_t* data, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{data[at + i]} << (8 * i);
  return value;
}

bool followsTheRule(const std::uint8_t* data, std::size_t size) {
  if (size < 6 || field(data, 0, 2) != 0 || field(data, 2, 2) != 2) return false;
  const std::uint64_t count = field(data, 4, 2);
  const std::uint64_t directoryEnd = 6 + 16 * count;
  if (count == 0 || directoryEnd > size) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t bytes = field(data, 6 + 16 * i + 8, 4);
    const std::uint64_t offset = field(data, 6 + 16 * i + 12, 4);
    if (bytes == 0 || offset < directoryEnd || offset + bytes > size) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> file(data, size);
  const bool accepted = orx::isCursorFile(file);
  require(accepted == followsTheRule(data, size), "the check disagrees with the format's rule");

  static int made = 0;
  if (!accepted || made >= 256) return 0;
  ++made;
  const orx::HCURSOR cursor = orx::createCursorFromFile(file);
  require(cursor != nullptr, "an accepted file gives no cursor");
  const std::span<const unsigned char> kept = orx::inqCursorFile(cursor);
  require(std::equal(kept.begin(), kept.end(), file.begin(), file.end()), "the cursor does not hold the file's bytes");
  require(orx::createCursorFromFile(file) == cursor, "the same bytes give another cursor");
  return 0;
}
