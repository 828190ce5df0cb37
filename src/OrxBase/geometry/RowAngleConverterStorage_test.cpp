/*
 * Exercises the angle tables in memory, their byte format, and the ways of filling and reducing
 * them. Small helpers build a storage or a converter and pass one half at a time through a string
 * stream, so results can be compared as whole strings or as exact entries. Byte strings spelled
 * out by hand pin the format itself, while the round trips show that writer and reader agree.
 * Expected converter rows are obtained by asking the same converter again, with a few literal
 * indices and angles as fixed points.
 */
#include "OrxBase/geometry/RowAngleConverterStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>

#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"

namespace ORXBASE_NAMESPACE {
namespace {

using Storage = RowAngleConverterStorage;
using Entry = RowAngleConverterStorage::TableEntry;

constexpr double kPi = std::numbers::pi;

// The storage's destructor is protected, so a test cannot hold one as a plain local variable; each
// is made as a node and held through a SmartPtr.
SmartPtr<Storage> newStorage() { return makeNode<Storage>(); }

SmartPtr<ScanDataRowToThetaConverter> makeConverter(std::uint32_t subsampling, std::uint32_t oversample) {
  SmartPtr<ScanDataRowToThetaConverter> converter =
      makeNode<ScanDataRowToThetaConverter>(makeNode<EncoderAngleMapperHomogen>(40000));
  // One start value per half. With a subsampling of 10 they lead to points 1999 and 2000, and the
  // literal encoder indices in FillFromTakesTheConvertersRows rest on them.
  const std::uint32_t first[2] = {19999, 20000};
  converter->init(first, subsampling, 0.0, oversample);
  return converter;
}

// EXPECT_TRUE does not leave the helper: a failed write is recorded, and the bytes written up to
// then are still returned to the caller.
std::string written(const Storage& storage, ScanHalf half) {
  std::ostringstream out(std::ios::binary);
  EXPECT_TRUE(storage.writeToStream(half, out));
  return out.str();
}

// Every call reads from a stream of its own and ignores bytes left behind the table. Reading two
// tables in a row needs one shared stream, as in BothHalvesReadInSequence.
bool readInto(Storage& storage, ScanHalf half, const std::string& bytes) {
  std::istringstream in(bytes, std::ios::binary);
  return storage.readFromStream(half, in);
}

// The entry (8.0, 0.5). Its parts need explicit lengths, since a plain literal would end at the
// first zero byte. Other tests cut this string by offset: the version line ends at 10, the size
// line at 22, the opening at 30, the entry at 46, and the closing two bytes make 48. A change to
// the text before the entry moves all those cuts.
const std::string kOneEntry = std::string("Version 2\nTableSize 1\nTable { ") +
                              std::string("\x00\x00\x00\x00\x00\x00\x20\x40", 8) +
                              std::string("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8) + "\n}";
// With no entries the opening's trailing space meets the closing line feed directly; both stay,
// giving 10 + 12 + 8 + 2 = 32 bytes.
const std::string kEmpty = "Version 2\nTableSize 0\nTable { \n}";

TEST(RowAngleConverterStorage, NewStorageIsEmptyAndReadsTheOutOfRangeEntry) {
  SmartPtr<Storage> storage = newStorage();
  EXPECT_EQ(storage->getFileVersion(), 2u);
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    EXPECT_EQ(storage->getNumberOfRows(half), 0u);
    // Entries compare their doubles exactly. The angle is a literal here, so the test fails if the
    // value of OUT_OF_RANGE_ENTRY changes.
    EXPECT_EQ(storage->getTableEntryFromRow(half, 0), (Entry{0.0, -1.5707963267948966}));
  }
  EXPECT_EQ(String(Storage::Class()->getClassName()), String(u"RowAngleConverterStorage"));
  EXPECT_EQ(Storage::Class()->getBaseClass(), BaseNode::Class());
}

TEST(RowAngleConverterStorage, RowsBeyondTheTableAreNotWrittenAndHalvesAreApart) {
  SmartPtr<Storage> storage = newStorage();
  storage->setNumberOfRows(FirstHalf, 3);
  EXPECT_EQ(storage->getNumberOfRows(FirstHalf), 3u);
  EXPECT_EQ(storage->getNumberOfRows(SecondHalf), 0u);
  for (std::uint32_t row = 0; row < 3; ++row)
    EXPECT_EQ(storage->getTableEntryFromRow(FirstHalf, row), (Entry{0.0, 0.0}));
  storage->setTableEntryFromRow(FirstHalf, 1, {4.0, 0.25});
  // Row 3 is the first one past the end, and the second half has no rows at all; both writes must
  // be dropped without growing a table.
  storage->setTableEntryFromRow(FirstHalf, 3, {9.0, 9.0});
  storage->setTableEntryFromRow(SecondHalf, 0, {9.0, 9.0});
  EXPECT_EQ(storage->getTableEntryFromRow(FirstHalf, 1), (Entry{4.0, 0.25}));
  EXPECT_EQ(storage->getNumberOfRows(FirstHalf), 3u);
  EXPECT_EQ(storage->getNumberOfRows(SecondHalf), 0u);
  // Shrinking and growing again keeps the entries below the new size only.
  storage->setNumberOfRows(FirstHalf, 2);
  storage->setNumberOfRows(FirstHalf, 3);
  EXPECT_EQ(storage->getTableEntryFromRow(FirstHalf, 1), (Entry{4.0, 0.25}));
  EXPECT_EQ(storage->getTableEntryFromRow(FirstHalf, 2), (Entry{0.0, 0.0}));
}

TEST(RowAngleConverterStorage, CopiesTakeTablesAndVersion) {
  SmartPtr<Storage> source = newStorage();
  // Reading is the only way to give a storage another file version. The version belongs to the
  // whole storage, so a read of the second half sets it while the first half is filled by hand.
  ASSERT_TRUE(readInto(*source, SecondHalf, "Version 7\nTableSize 0\nTable { \n}"));
  source->setNumberOfRows(FirstHalf, 1);
  source->setTableEntryFromRow(FirstHalf, 0, {8.0, 0.5});
  SmartPtr<Storage> copy = makeNode<Storage>(*source);
  EXPECT_EQ(copy->getFileVersion(), 7u);
  EXPECT_EQ(copy->getTableEntryFromRow(FirstHalf, 0), (Entry{8.0, 0.5}));
  SmartPtr<Storage> assigned = newStorage();
  *assigned = *source;
  EXPECT_EQ(assigned->getFileVersion(), 7u);
  // kOneEntry begins with "Version 2" although the storage holds 7: writeToStream puts out
  // CURRENT_FILE_VERSION, not the version that was read.
  EXPECT_EQ(written(*assigned, FirstHalf), kOneEntry);
}

TEST(RowAngleConverterStorage, OneEntryIsWrittenToTheByte) {
  SmartPtr<Storage> storage = newStorage();
  storage->setNumberOfRows(FirstHalf, 1);
  storage->setTableEntryFromRow(FirstHalf, 0, {8.0, 0.5});
  const std::string bytes = written(*storage, FirstHalf);
  EXPECT_EQ(bytes.size(), 48u);
  EXPECT_EQ(bytes, kOneEntry);

  SmartPtr<Storage> back = newStorage();
  EXPECT_TRUE(readInto(*back, FirstHalf, bytes));
  EXPECT_EQ(back->getNumberOfRows(FirstHalf), 1u);
  EXPECT_EQ(back->getTableEntryFromRow(FirstHalf, 0), (Entry{8.0, 0.5}));
  EXPECT_EQ(back->getNumberOfRows(SecondHalf), 0u);
}

TEST(RowAngleConverterStorage, EmptyHalfIsWrittenAndReadBack) {
  SmartPtr<Storage> storage = newStorage();
  const std::string bytes = written(*storage, SecondHalf);
  EXPECT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes, kEmpty);
  SmartPtr<Storage> back = newStorage();
  // Four rows are there beforehand to show that a successful read replaces the table, even with an
  // empty one, and does not append to it.
  back->setNumberOfRows(SecondHalf, 4);
  EXPECT_TRUE(readInto(*back, SecondHalf, bytes));
  EXPECT_EQ(back->getNumberOfRows(SecondHalf), 0u);
}

TEST(RowAngleConverterStorage, ManyEntriesRoundTripExactly) {
  SmartPtr<Storage> storage = newStorage();
  storage->fillFrom(*makeConverter(4, 1), 17, 1000, false);
  SmartPtr<Storage> back = newStorage();
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    const std::string bytes = written(*storage, half);
    // The fixed part is 35 bytes here, not 32, because the size "1000" has four digits where "0"
    // has one.
    EXPECT_EQ(bytes.size(), 35u + 16u * 1000u);
    ASSERT_TRUE(readInto(*back, half, bytes));
    for (std::uint32_t row = 0; row < 1000; ++row) {
      ASSERT_EQ(back->getTableEntryFromRow(half, row), storage->getTableEntryFromRow(half, row)) << row;
    }
  }
}

// What the byte format forbids fails, and a failed read leaves the table
// and the file version as they were.
TEST(RowAngleConverterStorage, ReadingFailsCleanlyOnBadInput) {
  const std::string entry = kOneEntry.substr(30, 16);
  const std::string nan("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8);
  const std::string infinity("\x00\x00\x00\x00\x00\x00\xF0\x7F", 8);
  const std::string minusInfinity("\x00\x00\x00\x00\x00\x00\xF0\xFF", 8);
  const std::string one = "Version 2\nTableSize 1\nTable { ";
  // Several inputs are wrong in one respect only. -4294967295 equals 1 modulo 2^32 and one entry
  // follows it, so a reader that let the sign wrap around would accept that input. 4294967296 is
  // the first number too large for 32 bits. The cut at 40 leaves a whole encoder index and two
  // bytes of theta.
  const std::pair<const char*, std::string> cases[] = {
      {"empty input", ""},
      {"first word not Version", "Versio 2\nTableSize 1\nTable { " + entry + "\n}"},
      {"no version number", "Version x\nTableSize 0\nTable { \n}"},
      {"negative version", "Version -5\nTableSize 0\nTable { \n}"},
      {"version with a plus sign", "Version +2\nTableSize 0\nTable { \n}"},
      {"version beyond 32 bits", "Version 4294967296\nTableSize 0\nTable { \n}"},
      {"two spaces after the key", "Version  2\nTableSize 0\nTable { \n}"},
      {"no line feed after the version", "Version 2 TableSize 0\nTable { \n}"},
      {"second word not TableSize", "Version 2\nSize 0\nTable { \n}"},
      {"no size", "Version 2\nTableSize\n"},
      {"negative size", "Version 2\nTableSize -4294967295\nTable { " + entry + "\n}"},
      {"size with trailing text", "Version 2\nTableSize 1x\nTable { " + entry + "\n}"},
      {"a word other than Table", "Version 2\nTableSize 0\nTabl { \n}"},
      {"no space before the brace", "Version 2\nTableSize 0\nTable{ \n}"},
      {"another opening separator", "Version 2\nTableSize 0\nTable [ \n}"},
      {"ends inside the entries", kOneEntry.substr(0, 40)},
      {"ends before the separator", "Version 2\nTableSize 1\nTable {"},
      {"size beyond the stream", "Version 2\nTableSize 4294967295\nTable { " + entry + "\n}"},
      {"more entries claimed than given", "Version 2\nTableSize 2\nTable { " + entry + "\n}"},
      {"an encoder index that is NaN", one + nan + entry.substr(8) + "\n}"},
      {"an infinite encoder index", one + infinity + entry.substr(8) + "\n}"},
      {"a theta of minus infinity", one + entry.substr(0, 8) + minusInfinity + "\n}"},
      {"wrong closing bytes", kOneEntry.substr(0, 46) + "\n]"},
      {"no closing bytes", kOneEntry.substr(0, 46)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    SmartPtr<Storage> storage = newStorage();
    // Version 9 differs from the default and from the versions in the inputs, so a version taken
    // too early would show. This read has to come before the rows are set, since it replaces the
    // table with an empty one.
    ASSERT_TRUE(readInto(*storage, FirstHalf, "Version 9\nTableSize 0\nTable { \n}"));
    storage->setNumberOfRows(FirstHalf, 2);
    storage->setTableEntryFromRow(FirstHalf, 1, {3.0, 0.125});
    EXPECT_FALSE(readInto(*storage, FirstHalf, bytes));
    EXPECT_EQ(storage->getFileVersion(), 9u);
    EXPECT_EQ(storage->getNumberOfRows(FirstHalf), 2u);
    EXPECT_EQ(storage->getTableEntryFromRow(FirstHalf, 1), (Entry{3.0, 0.125}));
  }
}

// What the format leaves open: white space before the first key, the keys'
// letter case (the key table ignores it), any version number.
TEST(RowAngleConverterStorage, ReadingAcceptsWhatTheFormatAllows) {
  // The cuts of kOneEntry keep everything from a given byte on: 9 is the line feed after the
  // version, 21 the one after the size, 30 the start of the entry.
  const std::pair<const char*, std::string> cases[] = {
      {"white space before the first key", " \n\t" + kOneEntry},
      {"keys in other letter case", "VERSION 2\ntablesize 1\ntABLE { " + kOneEntry.substr(30)},
      {"another version", "Version 3" + kOneEntry.substr(9)},
      {"leading zeros", "Version 02\nTableSize 0001" + kOneEntry.substr(21)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    SmartPtr<Storage> storage = newStorage();
    EXPECT_TRUE(readInto(*storage, FirstHalf, bytes));
    ASSERT_EQ(storage->getNumberOfRows(FirstHalf), 1u);
    EXPECT_EQ(storage->getTableEntryFromRow(FirstHalf, 0), (Entry{8.0, 0.5}));
  }
}

// rowangles.bin holds both halves one after the other.
TEST(RowAngleConverterStorage, BothHalvesReadInSequence) {
  SmartPtr<Storage> storage = newStorage();
  // The second read starts right where the first stopped, so readFromStream must consume the
  // closing brace and nothing beyond it. The final peek checks the same for the last table.
  std::istringstream in(kOneEntry + kEmpty, std::ios::binary);
  EXPECT_TRUE(storage->readFromStream(FirstHalf, in));
  EXPECT_TRUE(storage->readFromStream(SecondHalf, in));
  EXPECT_EQ(storage->getNumberOfRows(FirstHalf), 1u);
  EXPECT_EQ(storage->getNumberOfRows(SecondHalf), 0u);
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST(RowAngleConverterStorage, WritingToABadStreamFails) {
  SmartPtr<Storage> storage = newStorage();
  std::ostringstream out;
  // With badbit already set nothing is put out, and writeToStream gives up at its check after the
  // version line.
  out.setstate(std::ios::badbit);
  EXPECT_FALSE(storage->writeToStream(FirstHalf, out));
}

class SixEntries : public ::testing::Test {
 protected:
  // The storage member is initialised before this body runs, although it is declared below. The
  // angles go from 0.5 down to -0.125 in steps of 1/8, which doubles hold exactly, so the means
  // can be compared without a tolerance.
  SixEntries() {
    storage->setNumberOfRows(FirstHalf, 6);
    for (std::uint32_t row = 0; row < 6; ++row) {
      storage->setTableEntryFromRow(FirstHalf, row, {10.0 * row, 0.5 - 0.125 * row});
    }
  }
  Entry entry(std::uint32_t row) const { return storage->getTableEntryFromRow(FirstHalf, row); }
  static Entry original(std::uint32_t row) { return {10.0 * row, 0.5 - 0.125 * row}; }
  static Entry mean(std::uint32_t a, std::uint32_t b) {
    return {(original(a).encoderIndex + original(b).encoderIndex) * 0.5, (original(a).theta + original(b).theta) * 0.5};
  }
  SmartPtr<Storage> storage = newStorage();
};

TEST_F(SixEntries, OversampleTwoTakesTheMeansOfPairs) {
  storage->applyOversample(2, 3, FirstHalf);
  ASSERT_EQ(storage->getNumberOfRows(FirstHalf), 3u);
  EXPECT_EQ(entry(0), mean(0, 1));
  EXPECT_EQ(entry(1), mean(2, 3));
  EXPECT_EQ(entry(2), mean(4, 5));
}

TEST_F(SixEntries, OversampleThreeTakesTheMiddleRowsAndOutOfRangeBeyond) {
  // Output row r takes the middle one of its three rows, 3r + 1: rows 1, 4 and 7. Row 7 is beyond
  // the six entries, and the mean of the out-of-range entry with itself is that entry again.
  storage->applyOversample(3, 3, FirstHalf);
  ASSERT_EQ(storage->getNumberOfRows(FirstHalf), 3u);
  EXPECT_EQ(entry(0), original(1));
  EXPECT_EQ(entry(1), original(4));
  EXPECT_EQ(entry(2), Storage::OUT_OF_RANGE_ENTRY);
}

TEST_F(SixEntries, OversampleLeavesTheTableWhenNothingIsToDo) {
  // The output count equals the table's size, so the call returns before averaging; the next one
  // returns because of its oversample of 1, although 2 differs from 6.
  storage->applyOversample(3, 6, FirstHalf);
  storage->applyOversample(1, 2, FirstHalf);
  ASSERT_EQ(storage->getNumberOfRows(FirstHalf), 6u);
  for (std::uint32_t row = 0; row < 6; ++row) EXPECT_EQ(entry(row), original(row));
  // An empty half has no source rows: it is resized with zero entries.
  storage->applyOversample(3, 2, SecondHalf);
  EXPECT_EQ(storage->getNumberOfRows(SecondHalf), 2u);
  EXPECT_EQ(storage->getTableEntryFromRow(SecondHalf, 1), (Entry{0.0, 0.0}));
  // An output count of 0 empties the table.
  storage->applyOversample(2, 0, FirstHalf);
  EXPECT_EQ(storage->getNumberOfRows(FirstHalf), 0u);
}

TEST_F(SixEntries, OversampleToMoreRowsPadsWithZeros) {
  // Rows 0 to 2 have real sources. Rows 3 to 5 still lie inside the old table, but their sources
  // start at row 6, so they become out-of-range entries. Rows 6 and 7 are only added by the final
  // resize and stay zero.
  storage->applyOversample(2, 8, FirstHalf);
  ASSERT_EQ(storage->getNumberOfRows(FirstHalf), 8u);
  EXPECT_EQ(entry(2), mean(4, 5));
  EXPECT_EQ(entry(3), Storage::OUT_OF_RANGE_ENTRY);
  EXPECT_EQ(entry(6), (Entry{0.0, 0.0}));
}

// One angle range with its sector count, and the thetas expected for three rows.
struct OldFormatCase {
  double thetaA;
  double thetaB;
  int sectors;
  double expected[3];
};

// With 4 sectors, π/2 falls on position 4, is held to sector 3 and gives π/8 * 3 = 1.178...; -π/2
// gives the negative of that, and the middle row is 0. Swapping the two angles changes nothing, as
// the larger one comes first. With 0 sectors the angles stay as given; with 1 both ends become
// -π/2 and the step is 0.
TEST(RowAngleConverterStorage, OldFormatSnapsToSectorCentresAndStepsEvenly) {
  const OldFormatCase cases[] = {
      {kPi / 2, -kPi / 2, 4, {1.1780972450961724, 0.0, -1.1780972450961724}},
      {-kPi / 2, kPi / 2, 4, {1.1780972450961724, 0.0, -1.1780972450961724}},
      {0.3, -0.3, 0, {0.3, 0.0, -0.3}},
      {0.3, -0.3, 1, {-kPi / 2, -kPi / 2, -kPi / 2}},
      {kPi / 2, -kPi / 2, 1, {-kPi / 2, -kPi / 2, -kPi / 2}},
  };
  SmartPtr<ScanDataRowToThetaConverter> converter = makeConverter(10, 1);
  for (const OldFormatCase& c : cases) {
    SCOPED_TRACE(c.sectors);
    SmartPtr<Storage> storage = newStorage();
    storage->fillFromOldFormat(*converter, 3, c.thetaA, c.thetaB, c.sectors, SecondHalf);
    ASSERT_EQ(storage->getNumberOfRows(SecondHalf), 3u);
    EXPECT_EQ(storage->getNumberOfRows(FirstHalf), 0u);
    for (std::uint32_t i = 0; i < 3; ++i) {
      const Entry e = storage->getTableEntryFromRow(SecondHalf, i);
      EXPECT_NEAR(e.theta, c.expected[i], 1e-15) << i;
      // The stored theta is the very value the nearest row was looked up with, so repeating the
      // lookup must give the same row. The factor 10.0 is the converter's subsampling.
      const std::uint32_t row = converter->nearestRowFromTheta(e.theta, SecondHalf);
      EXPECT_EQ(e.encoderIndex, 10.0 * converter->scanLineIndexFromRow(row, SecondHalf)) << i;
    }
  }
  SmartPtr<Storage> single = newStorage();
  // A single row has no step to divide for: it takes the larger angle, and the smaller one is not
  // used.
  single->fillFromOldFormat(*converter, 1, 0.2, -0.4, 0, FirstHalf);
  EXPECT_EQ(single->getTableEntryFromRow(FirstHalf, 0).theta, 0.2);
}

TEST(RowAngleConverterStorage, FillFromTakesTheConvertersRows) {
  SmartPtr<ScanDataRowToThetaConverter> converter = makeConverter(10, 1);
  SmartPtr<Storage> storage = newStorage();
  storage->fillFrom(*converter, 5, 4, false);
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    ASSERT_EQ(storage->getNumberOfRows(half), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
      const Entry e = storage->getTableEntryFromRow(half, i);
      EXPECT_EQ(e.encoderIndex, 10.0 * converter->scanLineIndexFromRow(5 + i, half));
      EXPECT_EQ(e.theta, converter->thetaFromRow(5 + i, half));
    }
  }
  // Row 0 of the first half is point 1999, of the second point 2000.
  EXPECT_EQ(storage->getTableEntryFromRow(FirstHalf, 0).encoderIndex, 19940.0);
  // Entry 0 is row 5: the first half counts down from 1999 to 1994, the second up from 2000 to
  // 2005, each times the subsampling of 10.
  EXPECT_EQ(storage->getTableEntryFromRow(SecondHalf, 0).encoderIndex, 20050.0);

  SmartPtr<Storage> fromNoRow = newStorage();
  SmartPtr<Storage> fromZero = newStorage();
  // 0xFFFFFFFF stands for no first row and must act as row 0; comparing the written bytes covers
  // the row count and every entry at once.
  fromNoRow->fillFrom(*converter, 0xFFFFFFFF, 3, false);
  fromZero->fillFrom(*converter, 0, 3, false);
  for (ScanHalf half : {FirstHalf, SecondHalf}) EXPECT_EQ(written(*fromNoRow, half), written(*fromZero, half));
}

TEST(RowAngleConverterStorage, FillFromAveragesOversampledRowsUnlessToldNotTo) {
  SmartPtr<ScanDataRowToThetaConverter> converter = makeConverter(1, 2);
  SmartPtr<Storage> storage = newStorage();
  storage->fillFrom(*converter, 3, 2, false);
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    for (std::uint32_t i = 0; i < 2; ++i) {
      const Entry e = storage->getTableEntryFromRow(half, i);
      // The first row counts measured rows and is not multiplied by the oversample: entry 0
      // averages rows 3 and 4, entry 1 rows 5 and 6.
      const std::uint32_t a = 3 + 2 * i;
      EXPECT_EQ(e.theta, (converter->thetaFromRow(a, half) + converter->thetaFromRow(a + 1, half)) * 0.5);
      EXPECT_EQ(e.encoderIndex,
                (converter->scanLineIndexFromRow(a, half) + converter->scanLineIndexFromRow(a + 1, half)) * 0.5);
    }
  }
  // Told to ignore the oversample, the same call goes row by row, so entry 1 is measured row 3 + 1
  // = 4.
  storage->fillFrom(*converter, 3, 2, true);
  EXPECT_EQ(storage->getTableEntryFromRow(SecondHalf, 1).theta, converter->thetaFromRow(4, SecondHalf));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
