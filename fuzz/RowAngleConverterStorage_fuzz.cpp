// Fuzz target of the row angle table reader. Every input is read as one
// half's table:
// - reading must never throw, crash or take room for more entries than the
//   input holds (a huge "TableSize" must fail when the bytes run out);
// - a table that reads must write back to bytes that read again to the same
//   entries, bit for bit, and write to the same bytes once more.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "OrxBase/geometry/RowAngleConverterStorage.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace Orxv4m8p0i23502t0;

std::string written(const RowAngleConverterStorage& storage, ScanHalf half) {
  std::ostringstream out(std::ios::binary);
  require(storage.writeToStream(half, out), "writing a table failed");
  return out.str();
}

bool sameBits(const RowAngleConverterStorage::TableEntry& a, const RowAngleConverterStorage::TableEntry& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(orxfuzz::bytesOf(data, size));
  SmartPtr<RowAngleConverterStorage> storage = makeNode<RowAngleConverterStorage>();
  std::istringstream in(input, std::ios::binary);
  if (!storage->readFromStream(FirstHalf, in)) return 0;
  require(storage->getNumberOfRows(SecondHalf) == 0, "reading one half touched the other");
  require(storage->getNumberOfRows(FirstHalf) * 16 <= size, "more entries than the input holds");

  const std::string bytes = written(*storage, FirstHalf);
  SmartPtr<RowAngleConverterStorage> again = makeNode<RowAngleConverterStorage>();
  std::istringstream back(bytes, std::ios::binary);
  require(again->readFromStream(FirstHalf, back), "written table does not read back");
  require(again->getNumberOfRows(FirstHalf) == storage->getNumberOfRows(FirstHalf), "row count changed");
  for (std::uint64_t row = 0; row < storage->getNumberOfRows(FirstHalf); ++row) {
    const auto r = static_cast<std::uint32_t>(row);
    require(sameBits(again->getTableEntryFromRow(FirstHalf, r), storage->getTableEntryFromRow(FirstHalf, r)),
            "entry changed on the way through the bytes");
  }
  require(written(*again, FirstHalf) == bytes, "writing is not stable");
  return 0;
}
