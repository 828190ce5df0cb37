#include "OrxBase/geometry/RowAngleConverterStorage.h"

#include <bit>
#include <cmath>
#include <istream>
#include <string>
#include <utility>

#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(RowAngleConverterStorage, BaseNode)

const KeyTableEntry RowAngleConverterStorage::readWriteKeyTable[4] = {
    {TOKEN_VERSION, "Version"}, {TOKEN_TABLE_SIZE, "TableSize"}, {TOKEN_TABLE, "Table"}, {4, nullptr}};

namespace {

using TableEntry = RowAngleConverterStorage::TableEntry;

constexpr std::uint32_t NO_ROW = 0xFFFFFFFF;
constexpr char TABLE_OPEN[] = " { ";
constexpr char TABLE_CLOSE[] = "\n}";

TableEntry meanOf(const TableEntry& a, const TableEntry& b) noexcept {
  return {(a.encoderIndex + b.encoderIndex) * 0.5, (a.theta + b.theta) * 0.5};
}

TableEntry entryOfRow(const ScanDataRowToThetaConverter& converter, std::uint32_t row, ScanHalf half) {
  const std::uint32_t encoderIndex = converter.getSubsampling() * converter.scanLineIndexFromRow(row, half);
  return {static_cast<double>(encoderIndex), converter.thetaFromRow(row, half)};
}

// The angle at the centre of the sector of sectorCount equal sectors over
// [-π/2, π/2] that holds theta, the outermost sectors taking what lies
// beyond. One sector is the exception: it gives -π/2, the lower end, not
// its centre 0, which is how tables of the older kind with one sector read.
double sectorCentre(double theta, int sectorCount) {
  if (sectorCount == 1) return -std::numbers::pi / 2;
  const double k = static_cast<double>(sectorCount);
  const double position = std::floor((theta * 0.3183098861837907 + 0.5) * k);
  // Compared as doubles first, so that no value (NaN, huge) reaches the
  // integer conversion out of its range.
  double j = position;
  if (!(j >= 0.0)) j = 0.0;
  if (j > k - 1.0) j = k - 1.0;
  if (j < 0.0) j = 0.0;
  return std::numbers::pi / (2.0 * k) * (2.0 * j - k + 1.0);
}

void writeDouble(std::ostream& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  out.write(bytes, 8);
}

bool readDouble(std::istream& in, double& value) {
  unsigned char bytes[8];
  if (!in.read(reinterpret_cast<char*>(bytes), 8)) return false;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
  value = std::bit_cast<double>(bits);
  return true;
}

}  // namespace

RowAngleConverterStorage::RowAngleConverterStorage() : keyTable_(readWriteKeyTable) {}

RowAngleConverterStorage::RowAngleConverterStorage(const RowAngleConverterStorage& other)
    : BaseNode(other), keyTable_(readWriteKeyTable), fileVersion_(other.fileVersion_) {
  tables_[FirstHalf] = other.tables_[FirstHalf];
  tables_[SecondHalf] = other.tables_[SecondHalf];
}

RowAngleConverterStorage& RowAngleConverterStorage::operator=(const RowAngleConverterStorage& other) {
  if (this == &other) return *this;
  tables_[FirstHalf] = other.tables_[FirstHalf];
  tables_[SecondHalf] = other.tables_[SecondHalf];
  fileVersion_ = other.fileVersion_;
  return *this;
}

RowAngleConverterStorage::~RowAngleConverterStorage() = default;

void RowAngleConverterStorage::setNumberOfRows(ScanHalf half, std::uint64_t n) { tables_[half].resize(n); }

const TableEntry& RowAngleConverterStorage::getTableEntryFromRow(ScanHalf half, std::uint32_t row) const noexcept {
  const std::vector<TableEntry>& table = tables_[half];
  return row < table.size() ? table[row] : OUT_OF_RANGE_ENTRY;
}

void RowAngleConverterStorage::setTableEntryFromRow(ScanHalf half, std::uint32_t row,
                                                    const TableEntry& entry) noexcept {
  std::vector<TableEntry>& table = tables_[half];
  if (row < table.size()) table[row] = entry;
}

void RowAngleConverterStorage::fillFrom(const ScanDataRowToThetaConverter& converter, std::uint32_t firstRow,
                                        std::uint64_t rowCount, bool ignoreOversample) {
  if (firstRow == NO_ROW) firstRow = 0;
  tables_[FirstHalf].resize(rowCount);
  tables_[SecondHalf].resize(rowCount);
  const std::uint32_t oversample = converter.getOversample();
  const bool rowByRow = ignoreOversample || oversample == 1;
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    std::vector<TableEntry>& table = tables_[half];
    for (std::uint64_t i = 0; i < rowCount; ++i) {
      const auto row = static_cast<std::uint32_t>(i);
      if (rowByRow) {
        table[i] = entryOfRow(converter, firstRow + row, half);
        continue;
      }
      const auto [a, b] = ScanDataRowToThetaConverter::rowRangeFromOversampledRow(row, oversample, half);
      table[i] = meanOf(entryOfRow(converter, firstRow + a, half), entryOfRow(converter, firstRow + b, half));
    }
  }
}

void RowAngleConverterStorage::applyOversample(const std::uint32_t& oversample, const std::uint32_t& outputRowCount,
                                               ScanHalf half) {
  std::vector<TableEntry>& table = tables_[half];
  if (oversample == 1 || outputRowCount == table.size()) return;
  if (outputRowCount == 0) {
    table.clear();
    return;
  }
  // Source rows a and b are never below r, so entry r can be written in
  // place without disturbing a source still to be read.
  for (std::uint32_t r = 0; r < outputRowCount; ++r) {
    const auto [a, b] = ScanDataRowToThetaConverter::rowRangeFromOversampledRow(r, oversample, half);
    const TableEntry mean = meanOf(getTableEntryFromRow(half, a), getTableEntryFromRow(half, b));
    if (r < table.size()) table[r] = mean;
  }
  table.resize(outputRowCount);
}

void RowAngleConverterStorage::fillFromOldFormat(const ScanDataRowToThetaConverter& converter, std::uint64_t rowCount,
                                                 double thetaA, double thetaB, int sectorCount, ScanHalf half) {
  double hi = thetaA > thetaB ? thetaA : thetaB;
  double lo = thetaA > thetaB ? thetaB : thetaA;
  if (sectorCount != 0) {
    hi = sectorCentre(hi, sectorCount);
    lo = sectorCentre(lo, sectorCount);
  }
  const double step = rowCount > 1 ? (lo - hi) / static_cast<double>(rowCount - 1) : 0.0;
  std::vector<TableEntry>& table = tables_[half];
  table.resize(rowCount);
  for (std::uint64_t i = 0; i < rowCount; ++i) {
    const double theta = static_cast<double>(i) * step + hi;
    const std::uint32_t row = converter.nearestRowFromTheta(theta, half);
    const std::uint32_t encoderIndex = converter.getSubsampling() * converter.scanLineIndexFromRow(row, half);
    table[i] = {static_cast<double>(encoderIndex), theta};
  }
}

bool RowAngleConverterStorage::isKey(const String& word, Token token) const {
  return keyTable_.keyToToken(word) == token;
}

bool RowAngleConverterStorage::writeToStream(ScanHalf half, std::ostream& out) const {
  const std::vector<TableEntry>& table = tables_[half];
  out << keyTable_.tokenToKey(TOKEN_VERSION) << ' ' << CURRENT_FILE_VERSION << '\n';
  if (out.bad()) return false;
  out << keyTable_.tokenToKey(TOKEN_TABLE_SIZE) << ' ' << static_cast<std::uint32_t>(table.size()) << '\n';
  if (out.bad()) return false;
  out << keyTable_.tokenToKey(TOKEN_TABLE);
  out.write(TABLE_OPEN, sizeof TABLE_OPEN - 1);
  for (const TableEntry& entry : table) {
    writeDouble(out, entry.encoderIndex);
    if (out.bad()) return false;
    writeDouble(out, entry.theta);
    if (out.bad()) return false;
  }
  out.write(TABLE_CLOSE, sizeof TABLE_CLOSE - 1);
  return !out.bad();
}

bool RowAngleConverterStorage::readKeyedNumber(std::istream& in, Token token, std::uint32_t& value) const {
  // The key: its letters up to the one space that follows it (keys are
  // compared as the key table compares them, ignoring the case of A-Z).
  char16_t key[16];
  int length = 0;
  for (;;) {
    const int c = in.get();
    if (c == ' ') break;
    if (c == std::char_traits<char>::eof() || length == 16) return false;
    key[length++] = static_cast<char16_t>(c);
  }
  if (!isKey(String(key, length), token)) return false;
  // The number: decimal digits only (no sign, no space), at most 32 bits,
  // ended by the line feed.
  std::uint64_t number = 0;
  int digits = 0;
  for (int c = in.get();; c = in.get()) {
    if (c == '\n' && digits > 0) break;
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > 0xFFFFFFFF) return false;
    ++digits;
  }
  value = static_cast<std::uint32_t>(number);
  return true;
}

bool RowAngleConverterStorage::readFromStream(ScanHalf half, std::istream& in) {
  // Everything is read into locals first: a read that fails leaves the
  // table and the file version as they were. Failure is taken as the
  // stream's fail state, not only its bad one: an input that ends early only
  // sets failbit. White space may come before the first key; from there on
  // the bytes are those that writeToStream writes.
  in >> std::ws;
  std::uint32_t version = 0;
  std::uint32_t size = 0;
  if (!readKeyedNumber(in, TOKEN_VERSION, version) || !readKeyedNumber(in, TOKEN_TABLE_SIZE, size)) return false;

  // "Table { ": the key, then the opening separator.
  const int keyLength = keyTable_.tokenToKey(TOKEN_TABLE).length();
  std::u16string opening;
  for (int i = 0; i < keyLength + static_cast<int>(sizeof TABLE_OPEN) - 1; ++i) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    opening.push_back(static_cast<char16_t>(c));
  }
  if (!isKey(String(opening.data(), keyLength), TOKEN_TABLE)) return false;
  for (std::size_t i = 0; i + 1 < sizeof TABLE_OPEN; ++i) {
    if (opening[static_cast<std::size_t>(keyLength) + i] != static_cast<char16_t>(TABLE_OPEN[i])) return false;
  }

  // The entries are gathered as they arrive, so a size that the input does
  // not hold costs no more room than the input itself. An angle or an index
  // that is not a finite number is no row's.
  std::vector<TableEntry> entries;
  for (std::uint32_t i = 0; i < size; ++i) {
    TableEntry entry;
    if (!readDouble(in, entry.encoderIndex) || !readDouble(in, entry.theta)) return false;
    if (!std::isfinite(entry.encoderIndex) || !std::isfinite(entry.theta)) return false;
    entries.push_back(entry);
  }

  char close[sizeof TABLE_CLOSE - 1];
  in.read(close, sizeof close);
  if (in.fail() || close[0] != TABLE_CLOSE[0] || close[1] != TABLE_CLOSE[1]) return false;
  tables_[half] = std::move(entries);
  fileVersion_ = version;
  return true;
}

}  // namespace ORXBASE_NAMESPACE
