// Fuzz target of the row angle table reader. Every input is read as the
// program's rowangles.bin holds the tables: the first half, then the second
// half from where the first ended.
// - reading must never throw, crash or take room for more entries than the
//   input holds (a huge "TableSize" must fail when the bytes run out);
// - a failed read leaves the storage as it was (its version and both
//   tables), and a read of one half never touches the other;
// - every entry read is finite;
// - the halves that read must write back to bytes that read again to the
//   same entries, bit for bit, and write to the same bytes once more.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "OrxBase/geometry/RowAngleConverterStorage.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

// Both halves as writeToStream writes them, one after the other.
std::string written(const RowAngleConverterStorage& storage) {
  std::ostringstream out(std::ios::binary);
  require(storage.writeToStream(FirstHalf, out), "writing the first half failed");
  require(storage.writeToStream(SecondHalf, out), "writing the second half failed");
  return out.str();
}

bool sameTables(const RowAngleConverterStorage& a, const RowAngleConverterStorage& b) {
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    if (a.getNumberOfRows(half) != b.getNumberOfRows(half)) return false;
    for (std::uint64_t row = 0; row < a.getNumberOfRows(half); ++row) {
      const auto r = static_cast<std::uint32_t>(row);
      const RowAngleConverterStorage::TableEntry& x = a.getTableEntryFromRow(half, r);
      const RowAngleConverterStorage::TableEntry& y = b.getTableEntryFromRow(half, r);
      if (std::bit_cast<std::uint64_t>(x.encoderIndex) != std::bit_cast<std::uint64_t>(y.encoderIndex) ||
          std::bit_cast<std::uint64_t>(x.theta) != std::bit_cast<std::uint64_t>(y.theta))
        return false;
    }
  }
  return true;
}

bool finiteTable(const RowAngleConverterStorage& storage, ScanHalf half) {
  for (std::uint64_t row = 0; row < storage.getNumberOfRows(half); ++row) {
    const RowAngleConverterStorage::TableEntry& e = storage.getTableEntryFromRow(half, static_cast<std::uint32_t>(row));
    if (!std::isfinite(e.encoderIndex) || !std::isfinite(e.theta)) return false;
  }
  return true;
}

// Reads one half; checks what a read must keep, whatever its result.
bool readHalf(RowAngleConverterStorage& storage, ScanHalf half, std::istream& in, std::size_t inputSize) {
  SmartPtr<RowAngleConverterStorage> before = makeNode<RowAngleConverterStorage>(storage);
  const bool read = storage.readFromStream(half, in);
  if (!read) {
    require(sameTables(storage, *before) && storage.getFileVersion() == before->getFileVersion(),
            "a failed read changed the storage");
    return false;
  }
  const ScanHalf other = half == FirstHalf ? SecondHalf : FirstHalf;
  require(storage.getNumberOfRows(other) == before->getNumberOfRows(other), "reading one half touched the other");
  require(storage.getNumberOfRows(half) * 16 <= inputSize, "more entries than the input holds");
  require(finiteTable(storage, half), "an entry that is not finite was taken");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(orxfuzz::bytesOf(data, size));
  SmartPtr<RowAngleConverterStorage> storage = makeNode<RowAngleConverterStorage>();
  std::istringstream in(input, std::ios::binary);
  if (!readHalf(*storage, FirstHalf, in, size)) return 0;
  readHalf(*storage, SecondHalf, in, size);

  const std::string bytes = written(*storage);
  SmartPtr<RowAngleConverterStorage> again = makeNode<RowAngleConverterStorage>();
  std::istringstream back(bytes, std::ios::binary);
  require(again->readFromStream(FirstHalf, back) && again->readFromStream(SecondHalf, back),
          "written tables do not read back");
  require(sameTables(*again, *storage), "entries changed on the way through the bytes");
  // The version written is the current one, not the one read.
  require(again->getFileVersion() == RowAngleConverterStorage::CURRENT_FILE_VERSION, "the version written changed");
  require(written(*again) == bytes, "writing is not stable");
  return 0;
}
