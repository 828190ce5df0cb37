// RowAngleConverterStorage: the vertical angle of every row of a scan, kept
// apart from the converter that computed it, as stored with the scan.
//
// For each of the two scan halves it holds one table with an entry per row:
// the encoder index at which the row was measured and its vertical angle
// theta (radians). The tables are filled from a ScanDataRowToThetaConverter
// (or, for scans described the older way, from an angle range and a sector
// count), can be reduced to the output rows of an oversampled scan, and are
// written to and read from a byte stream, one half per call:
//
//   Version 2\n
//   TableSize <n>\n
//   Table { <n entries of 16 bytes>\n}
//
// the keys being those of readWriteKeyTable, each entry its encoder index and
// its theta as little-endian IEEE 754 binary64 values. The stream must pass
// bytes through unchanged (a binary stream).
//
// Reading a row beyond a table gives the out-of-range entry (encoder index 0,
// theta -π/2); writing one is ignored. Reading trusts nothing of its input:
// a table size larger than the entries that follow fails when the bytes run
// out, and room is only taken for entries that have arrived.
//
// Not synchronised: a storage must not be changed while another thread reads
// it.
#pragma once

#include <cstdint>
#include <istream>
#include <numbers>
#include <ostream>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"
#include "OrxBase/geometry/ScanHalf.h"
#include "OrxBase/text/KeyTable.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API RowAngleConverterStorage : public BaseNode {
  ORX_DECLARE_CLASS(RowAngleConverterStorage)

  struct TableEntry {
    // subsampling * scan line index of the row's point; fractional where two
    // rows were averaged.
    double encoderIndex = 0.0;
    double theta = 0.0;

    bool operator==(const TableEntry&) const = default;
  };

  // The tokens of the stream format's keys.
  enum Token : std::uint32_t { TOKEN_VERSION = 1, TOKEN_TABLE_SIZE = 2, TOKEN_TABLE = 3 };
  // The format version that writeToStream writes.
  static constexpr std::uint32_t CURRENT_FILE_VERSION = 2;
  // The rows of every storage's key table, ending with the closing row.
  static const KeyTableEntry readWriteKeyTable[4];
  // What a row beyond the end of a table reads as.
  static constexpr TableEntry OUT_OF_RANGE_ENTRY{0.0, -std::numbers::pi / 2};

  // Both tables empty, file version 2.
  RowAngleConverterStorage();
  // Copies the tables and the file version; each storage keeps a key table
  // of its own.
  RowAngleConverterStorage(const RowAngleConverterStorage& other);
  RowAngleConverterStorage& operator=(const RowAngleConverterStorage& other);

  // The version last read by readFromStream, 2 before.
  std::uint32_t getFileVersion() const noexcept { return fileVersion_; }
  std::uint64_t getNumberOfRows(ScanHalf half) const noexcept { return tables_[half].size(); }
  // Keeps the entries below n; new ones are all zero.
  void setNumberOfRows(ScanHalf half, std::uint64_t n);
  const TableEntry& getTableEntryFromRow(ScanHalf half, std::uint32_t row) const noexcept;
  void setTableEntryFromRow(ScanHalf half, std::uint32_t row, const TableEntry& entry) noexcept;

  // Fills both halves with n entries from the converter. Without
  // ignoreOversample, and with a converter oversample other than 1, entry i
  // describes output row i of an oversampled scan whose measured rows start
  // at firstRow (the mean of its middle measured rows); otherwise entry i is
  // row firstRow + i. A first row of 0xFFFFFFFF is taken as 0.
  void fillFrom(const ScanDataRowToThetaConverter& converter, std::uint32_t firstRow, std::uint64_t rowCount,
                bool ignoreOversample);
  // Turns a half's table of measured rows into outputRowCount output rows,
  // each the mean of its middle measured rows, in place. Nothing changes for
  // an oversample of 1 or an output count equal to the table's size.
  void applyOversample(const std::uint32_t& oversample, const std::uint32_t& outputRowCount, ScanHalf half);
  // Fills a half with rowCount thetas running evenly from the larger of
  // thetaA and thetaB to the smaller, first snapped to the centres of
  // sectorCount equal sectors over [-π/2, π/2] (no snapping for 0 sectors,
  // -π/2 for one sector);
  // each entry's encoder index is that of the converter's nearest row.
  void fillFromOldFormat(const ScanDataRowToThetaConverter& converter, std::uint64_t rowCount, double thetaA,
                         double thetaB, int sectorCount, ScanHalf half);

  // Writes a half's table; false when the stream goes bad.
  [[nodiscard]] bool writeToStream(ScanHalf half, std::ostream& out) const;
  // Reads a half's table; false on any input that is not one written by
  // writeToStream (white space before it aside; the keys' letters in any
  // case), that ends early, or whose entries are not finite numbers. The
  // file version is taken whatever number it is. A failed read leaves the
  // table and the file version as they were.
  [[nodiscard]] bool readFromStream(ScanHalf half, std::istream& in);

 protected:
  ~RowAngleConverterStorage() override;

 private:
  bool isKey(const String& word, Token token) const;
  // Reads "<key of token> <decimal digits>\n"; false when the bytes are not
  // that or the number exceeds 32 bits.
  bool readKeyedNumber(std::istream& in, Token token, std::uint32_t& value) const;

  KeyTable keyTable_;
  std::vector<TableEntry> tables_[2];
  std::uint32_t fileVersion_ = CURRENT_FILE_VERSION;
};

}  // namespace ORXBASE_NAMESPACE
