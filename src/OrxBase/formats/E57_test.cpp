// The E57 writer and reader: the page arithmetic and checksums, the bit
// streams of the bit-pack codec, files of our own read back record by
// record, the fixtures of an independent writer, and damage detected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OrxBase/formats/E57Format_p.h"
#include "OrxBase/formats/E57Reader.h"
#include "OrxBase/formats/E57Writer.h"

namespace ORXBASE_NAMESPACE {
namespace {

// A page is 1024 bytes on disk, 1020 of payload and then 4 of checksum. A logical offset counts
// payload bytes alone, so physical = logical / 1020 * 1024 + logical % 1020.
TEST(E57Pages, LogicalAndPhysicalOffsets) {
  struct Case {
    std::uint64_t logical;
    std::uint64_t physical;
  };
  // The cases sit on both sides of page boundaries. Logical 1019 is the last payload byte of page
  // 0 and keeps its value, while 1020 skips the four checksum bytes and lands on 1024. Logical
  // 2041 is 2 * 1020 + 1, hence physical 2 * 1024 + 1 = 2049.
  for (const Case c : {Case{0, 0}, Case{48, 48}, Case{1019, 1019}, Case{1020, 1024}, Case{2039, 2043}, Case{2040, 2048},
                       Case{2041, 2049}, Case{1020 * 1000 + 7, 1024 * 1000 + 7}}) {
    SCOPED_TRACE(c.logical);
    EXPECT_EQ(e57::physicalFromLogical(c.logical), c.physical);
    EXPECT_EQ(e57::logicalFromPhysical(c.physical), c.logical);
  }
  // The four checksum bytes of a page have no logical offset.
  for (const std::uint64_t physical : {1020u, 1023u, 2044u}) EXPECT_EQ(e57::logicalFromPhysical(physical), ~0ull);
  struct Pages {
    std::uint64_t logical;
    std::uint64_t pages;
  };
  // The page count rounds up: 1020 bytes just fill one page, 1021 need a second, and no bytes need
  // no page.
  for (const Pages p : {Pages{0, 0}, Pages{1, 1}, Pages{1020, 1}, Pages{1021, 2}, Pages{3060, 3}})
    EXPECT_EQ(e57::pagesFor(p.logical), p.pages) << p.logical;
}

TEST(E57Pages, Crc32cOfKnownInputs) {
  std::vector<std::uint8_t> zeros(32, 0), ones(32, 0xFF), counting(32), descending(32);
  for (int i = 0; i < 32; ++i) {
    counting[i] = static_cast<std::uint8_t>(i);
    descending[i] = static_cast<std::uint8_t>(31 - i);
  }
  const std::string check = "123456789";
  struct Case {
    const void* data;
    std::size_t size;
    std::uint32_t crc;
  };
  // The check value of the algorithm and the iSCSI test vectors (RFC 3720).
  for (const Case c : {Case{check.data(), check.size(), 0xE3069283u}, Case{check.data(), 0, 0u},
                       Case{zeros.data(), 32, 0x8A9136AAu}, Case{ones.data(), 32, 0x62A8AB43u},
                       Case{counting.data(), 32, 0x46DD794Eu}, Case{descending.data(), 32, 0x113FDB5Cu}}) {
    EXPECT_EQ(e57::crc32c(c.data, c.size), c.crc) << std::hex << c.crc;
  }
  // In pieces, continued, as whole.
  EXPECT_EQ(e57::crc32c(check.data() + 5, 4, e57::crc32c(check.data(), 5)), 0xE3069283u);
  // A page's payload in its lanes, as one run over its bytes.
  for (const std::uint32_t seed : {1u, 7u, 255u}) {
    std::vector<std::uint8_t> page(1020);
    // i * seed alone repeats after 256 bytes in the low byte. The slowly growing i / 7 breaks that
    // period, so stretches of the payload differ and lanes combined in the wrong order would
    // change the checksum.
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * seed + i / 7);
    EXPECT_EQ(e57::pageCrc32c(page.data()), e57::crc32c(page.data(), page.size())) << seed;
  }
}

// Values follow each other without padding, and each fills the stream from its lowest bit. At 12
// bits, 0xABC gives the byte 0xBC and leaves 0xA in the low half of the next one; the low digit of
// 0x123 fills the upper half, making 0x3A, and 0x12 follows.
TEST(E57BitPack, ValuesOfTheirWidthLeastSignificantBitFirst) {
  struct Case {
    unsigned bits;
    std::vector<std::uint64_t> values;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {1, {1, 0, 1, 1, 0, 0, 0, 1, 1}, {0x8D, 0x01}},
      {7, {0x7F, 0x01, 0x55}, {0xFF, 0x40, 0x15}},
      {12, {0xABC, 0x123, 0xFFF}, {0xBC, 0x3A, 0x12, 0xFF, 0x0F}},
      {32, {0xDEADBEEF, 1}, {0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    e57::BitStreamWriter w;
    for (const std::uint64_t v : c.values) w.put(v, c.bits);
    // Nine one-bit values end one bit into the second byte. The flush brings that partial byte out
    // with its upper bits zero, which is why 0x01 is expected there.
    w.flushBits();
    EXPECT_EQ(std::vector<std::uint8_t>(w.bytes().begin(), w.bytes().end()), c.bytes);
    e57::BitStreamReader r(w.bytes().data(), w.bytes().size());
    // The stream does not hold the number of its values, so the reader has to be asked for as many
    // as were put. The padding bits after the last value would otherwise read as further values.
    for (const std::uint64_t v : c.values) {
      std::uint64_t got = 0;
      ASSERT_TRUE(r.get(c.bits, got));
      EXPECT_EQ(got, v);
    }
  }
  // The width is that of the largest offset from the minimum, not of the values themselves. A
  // range of a single value needs no bits at all, and -100000 to 100000 spans 200000, which lies
  // between 2^17 = 131072 and 2^18 = 262144 and so takes 18 bits.
  EXPECT_EQ(e57::bitsForRange(0, 0), 0u);
  EXPECT_EQ(e57::bitsForRange(0, 1), 1u);
  EXPECT_EQ(e57::bitsForRange(0, 2), 2u);
  EXPECT_EQ(e57::bitsForRange(0, 4095), 12u);
  EXPECT_EQ(e57::bitsForRange(-100000, 100000), 18u);
}

// The size comes from seeking to the end, which moves the descriptor's offset; pread names its own
// offset, 0, and is not affected by that. Call it after the writer's finish, since it sees just
// what has reached the descriptor by then.
std::vector<std::uint8_t> fileBytes(int fd) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
  EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

// A fixture that cannot be opened gives an empty vector, not an error; the size check in the
// calling test is what reports it.
std::vector<std::uint8_t> readFixture(const char* name) {
  std::ifstream in(std::string(ORX_E57_TESTDATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A grid written column by column with cells left empty, as a scan with
// missing returns gives it.
struct Grid {
  std::uint32_t rows;
  std::uint32_t columns;
  // Ordered by column, then by row: the cell (r, c) is records[c * rows + r]. The group checks
  // rely on this order.
  std::vector<E57Point> records;
};
Grid makeGrid(std::uint32_t rows, std::uint32_t columns) {
  Grid g{rows, columns, {}};
  for (std::uint32_t c = 0; c < columns; ++c) {
    for (std::uint32_t r = 0; r < rows; ++r) {
      E57Point p;
      p.row = r;
      p.column = c;
      // As 7 and 5 share no factor, any five successive rows of a column hold exactly one empty
      // cell. Cell (0, 0) is empty, so each grid begins with an empty record, and an empty cell
      // keeps the default coordinates and intensity of E57Point.
      if ((r * 7 + c * 3) % 5 == 0) {
        p.invalidState = 2;
      } else {
        // The steps are binary fractions, so the floats are exact, and they are also whole
        // multiples of the scale 0.0001 (0.125 is 1250 steps). Both storage forms can therefore be
        // compared for equality; a step such as 0.1f would not allow that.
        p.x = 0.25f * static_cast<float>(c) - 3.0f;
        p.y = -0.5f * static_cast<float>(r) + 1.0f;
        p.z = 1.0f + 0.125f * static_cast<float>(r + c);
        p.intensity = static_cast<float>((r + c) % 17) / 16.0f;
      }
      g.records.push_back(p);
    }
  }
  return g;
}

// Takes a grid through the writer's whole sequence: the scan header, the points, an image, then
// finish. The bytes are collected before fclose, because a tmpfile disappears when it is closed.
std::vector<std::uint8_t> writeGrid(const Grid& g, double scale, const std::vector<std::uint8_t>& png) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  const int fd = ::fileno(file);
  E57Writer w(fd);
  E57ScanHeader h;
  h.name = "test grid";
  EXPECT_TRUE(h.guid.fromStr("7a3d2c10-0000-4000-8000-000000000002"));
  h.rows = g.rows;
  h.columns = g.columns;
  h.translation[0] = 1.5;
  h.sensorModel = "simulated";
  h.sensorSerialNumber = "0001";
  h.temperature = 21.5;
  h.acquisitionStart.setSeconds(1767225600.0);  // 2026-01-01 00:00 UTC
  h.acquisitionEnd.setSeconds(1767225660.5);
  h.coordinateScale = scale;
  // The grids stay well inside this limit: the largest magnitude, in the 250 x 300 grid, is y =
  // -0.5 * 249 + 1 = -123.5.
  h.coordinateLimit = 1000.0;
  EXPECT_TRUE(w.beginScan(h));
  // In uneven pieces, as lines come.
  for (std::size_t i = 0; i < g.records.size();) {
    // The pieces are 1, 2, 4, 8 and so on up to 512 records, then 23, and the last is cut to what
    // remains. They ignore column boundaries: with 3 rows, the third piece starts at record 3 and
    // runs from column 1 into column 2. The groups must still come out one a column.
    const std::size_t n = std::min<std::size_t>(g.records.size() - i, 1 + i % 1001);
    EXPECT_TRUE(w.addPoints(g.records.data() + i, n));
    i += n;
  }
  E57Image image;
  image.name = "panorama";
  image.png = png.data();
  image.pngSize = png.size();
  image.width = g.columns;
  image.height = g.rows;
  image.pixelWidth = 0.01;
  image.pixelHeight = 0.02;
  EXPECT_TRUE(w.addImage(image));
  EXPECT_TRUE(w.finish());
  // The record count includes the empty cells.
  EXPECT_EQ(w.getRecordCount(), g.records.size());
  std::vector<std::uint8_t> bytes = fileBytes(fd);
  EXPECT_EQ(bytes.size(), w.getPhysicalSize());
  std::fclose(file);
  return bytes;
}

TEST(E57Writer, AGridWithEmptyCellsReadsBackRecordByRecord) {
  struct Case {
    std::uint32_t rows;
    std::uint32_t columns;
    double scale;
  };
  // Small, and large enough for many data packets and pages.
  for (const Case c :
       {Case{3, 4, 0.0}, Case{3, 4, 0.0001}, Case{1, 2, 0.0}, Case{250, 300, 0.0}, Case{250, 300, 0.0001}}) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << " scale " << c.scale);
    const Grid g = makeGrid(c.rows, c.columns);
    // These bytes are no real PNG. The image data is carried as an opaque blob, so any bytes serve
    // for checking that it comes back unchanged.
    const std::vector<std::uint8_t> png(100, 0x42);
    const std::vector<std::uint8_t> bytes = writeGrid(g, c.scale, png);
    ASSERT_EQ(bytes.size() % 1024, 0u);
    E57Reader r;
    ASSERT_TRUE(r.open(bytes)) << r.getError();
    const E57Reader::Element& root = r.getRoot();
    ASSERT_NE(root.find("formatName"), nullptr);
    EXPECT_EQ(root.find("formatName")->text, "ASTM E57 3D Imaging Data File");
    EXPECT_EQ(root.find("versionMajor")->number(), 1);
    const E57Reader::Element* scan = root.find("data3D/vectorChild");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->find("guid")->text, "{7a3d2c10-0000-4000-8000-000000000002}");
    EXPECT_EQ(scan->find("name")->text, "test grid");
    EXPECT_EQ(scan->find("sensorModel")->text, "simulated");
    EXPECT_EQ(scan->find("temperature")->number(), 21.5);
    // GPS seconds: 18 leap seconds ahead of UTC since 2017.
    EXPECT_EQ(scan->find("acquisitionStart/dateTimeValue")->number(), 1767225600.0 - 315964800.0 + 18);
    // 315964800 is the Unix time of the GPS epoch, 1980-01-06. The end is thus 1451260878.5, which
    // is 60.5 s after the start at 1451260818, and the half second must survive the text form.
    EXPECT_EQ(scan->find("acquisitionEnd/dateTimeValue")->number(), 1767225660.5 - 315964800.0 + 18);
    EXPECT_EQ(scan->find("pose/rotation/w")->number(), 1.0);
    EXPECT_EQ(scan->find("pose/translation/x")->number(), 1.5);
    // The bounds are inclusive and indices start at 0, hence one less than the count.
    EXPECT_EQ(scan->find("indexBounds/rowMaximum")->number(), c.rows - 1);
    EXPECT_EQ(scan->find("indexBounds/columnMaximum")->number(), c.columns - 1);

    std::vector<E57Point> points;
    ASSERT_TRUE(r.readPoints(*scan, points)) << r.getError();
    ASSERT_EQ(points.size(), g.records.size());
    // Starting values beyond any coordinate of the grids, so the first valid point replaces them.
    // Each grid has at least one valid cell.
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (std::size_t i = 0; i < points.size(); ++i) {
      const E57Point& want = g.records[i];
      const E57Point& got = points[i];
      ASSERT_EQ(got.row, want.row) << i;
      ASSERT_EQ(got.column, want.column) << i;
      ASSERT_EQ(got.invalidState, want.invalidState) << i;
      // Scaled integers round to the scale; every value here is on it.
      ASSERT_EQ(got.x, want.x) << i;
      ASSERT_EQ(got.y, want.y) << i;
      ASSERT_EQ(got.z, want.z) << i;
      ASSERT_EQ(got.intensity, want.intensity) << i;
      // Empty cells must not widen the bounds. In the 1 x 2 grid cell (0, 0) is empty and just (0,
      // 1) counts, so the x minimum is 0.25 - 3 = -2.75 and equals the maximum.
      if (want.invalidState != 0) continue;
      const float v[3] = {want.x, want.y, want.z};
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], v[k]);
        high[k] = std::max(high[k], v[k]);
      }
    }
    EXPECT_EQ(scan->find("cartesianBounds/xMinimum")->number(), low[0]);
    EXPECT_EQ(scan->find("cartesianBounds/zMaximum")->number(), high[2]);

    // One group a column, in the records' order.
    const E57Reader::Element* groups = scan->find("pointGroupingSchemes/groupingByLine/groups");
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(scan->find("pointGroupingSchemes/groupingByLine/idElementName")->text, "columnIndex");
    std::vector<E57Reader::Field> fields;
    std::vector<std::vector<double>> values;
    ASSERT_TRUE(r.readCompressedVector(*groups, fields, values)) << r.getError();
    // The three fields of a group are its column, the index of its first record and its number of
    // records. With 250 rows, column 2 starts at record 500. Empty cells are counted too, so each
    // group has the full number of rows.
    ASSERT_EQ(values.size(), 3u);
    ASSERT_EQ(values[0].size(), c.columns);
    for (std::uint32_t col = 0; col < c.columns; ++col) {
      EXPECT_EQ(values[0][col], col);
      EXPECT_EQ(values[1][col], static_cast<double>(col) * c.rows);
      EXPECT_EQ(values[2][col], c.rows);
    }

    const E57Reader::Element* image = root.find("images2D/vectorChild");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->find("associatedData3DGuid")->text, scan->find("guid")->text);
    EXPECT_EQ(image->find("sphericalRepresentation/imageWidth")->number(), c.columns);
    EXPECT_EQ(image->find("sphericalRepresentation/pixelHeight")->number(), 0.02);
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(r.readBlob(*image->find("sphericalRepresentation/pngImage"), blob)) << r.getError();
    EXPECT_EQ(blob, png);
  }
}

TEST(E57Reader, ReadsTheFixturesOfAnIndependentWriterExactly) {
  for (const char* name : {"grid-float.e57", "grid-scaled.e57"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = readFixture(name);
    // Four whole pages. This also catches a fixture that is missing or was changed on its way, for
    // instance by a line-ending conversion.
    ASSERT_EQ(bytes.size(), 4096u);
    E57Reader r;
    ASSERT_TRUE(r.open(bytes)) << r.getError();
    const E57Reader::Element* scan = r.getRoot().find("data3D/vectorChild");
    ASSERT_NE(scan, nullptr);
    // Upper case here and lower case in the files of our own writer: the reader hands the text
    // over as it stands in the file, so a comparison of GUIDs across files has to allow for case.
    EXPECT_EQ(scan->find("guid")->text, "{7A3D2C10-0000-4000-8000-000000000002}");
    EXPECT_EQ(scan->find("name")->text, "grid 4x3");
    EXPECT_EQ(scan->find("sensorModel")->text, "sample");
    EXPECT_EQ(scan->find("sensorSerialNumber")->text, "0001");
    EXPECT_EQ(scan->find("pose/rotation/w")->number(), 1.0);
    EXPECT_EQ(scan->find("pose/rotation/x")->number(), 0.0);
    EXPECT_EQ(scan->find("pose/translation/x")->number(), 1.5);
    EXPECT_EQ(scan->find("intensityLimits/intensityMaximum")->number(), 1.0);
    EXPECT_EQ(r.getRoot().find("versionMinor")->number(), 0.0);
    std::vector<E57Point> points;
    ASSERT_TRUE(r.readPoints(*scan, points)) << r.getError();
    ASSERT_EQ(points.size(), 12u);
    for (std::uint32_t i = 0; i < 12; ++i) {
      SCOPED_TRACE(i);
      // Four rows a column, column by column: record 5 is column 1, row 1, the one empty cell of
      // the fixture.
      const std::uint32_t c = i / 4, row = i % 4;
      EXPECT_EQ(points[i].column, c);
      EXPECT_EQ(points[i].row, row);
      // Checked before the empty cell is singled out: record 5 carries its intensity of 5/16
      // although its coordinates are invalid.
      EXPECT_EQ(points[i].intensity, static_cast<float>(i) / 16.0f);
      if (i == 5) {
        EXPECT_EQ(points[i].invalidState, 2);
        EXPECT_EQ(points[i].x, 0.0f);
        EXPECT_EQ(points[i].y, 0.0f);
        EXPECT_EQ(points[i].z, 0.0f);
        continue;
      }
      EXPECT_EQ(points[i].invalidState, 0);
      // EXPECT_FLOAT_EQ allows four units in the last place, which leaves room for the rounding of
      // integer times scale in the scaled fixture.
      EXPECT_FLOAT_EQ(points[i].x, 0.25f * static_cast<float>(c));
      EXPECT_FLOAT_EQ(points[i].y, -0.5f * static_cast<float>(row));
      EXPECT_FLOAT_EQ(points[i].z, 1.0f + 0.125f * static_cast<float>(i));
    }
    const E57Reader::Element* image = r.getRoot().find("images2D/vectorChild");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->find("guid")->text, "{7A3D2C10-0000-4000-8000-000000000003}");
    EXPECT_EQ(image->find("name")->text, "panorama");
    EXPECT_EQ(image->find("associatedData3DGuid")->text, "{7A3D2C10-0000-4000-8000-000000000002}");
    EXPECT_EQ(image->find("sphericalRepresentation/imageWidth")->number(), 3);
    EXPECT_EQ(image->find("sphericalRepresentation/imageHeight")->number(), 4);
    EXPECT_EQ(image->find("sphericalRepresentation/pixelWidth")->number(), 0.01);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(r.readBlob(*image->find("sphericalRepresentation/pngImage"), png)) << r.getError();
    ASSERT_EQ(png.size(), 72u);
    // The eight-byte signature that opens a PNG file; the length 8 leaves out the literal's
    // terminating zero.
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  }
}

TEST(E57Reader, ACorruptedPageIsDetected) {
  const Grid g = makeGrid(40, 60);
  const std::vector<std::uint8_t> good = writeGrid(g, 0.0, std::vector<std::uint8_t>(10, 1));
  // The cases below damage pages 0 to 2, so the file has to reach beyond them.
  ASSERT_GT(good.size(), 3u * 1024);
  struct Case {
    std::size_t at;
    const char* message;
  };
  // A data byte, a checksum byte, the first page (the header).
  for (const Case c : {Case{1024 + 500, "page 1: bad checksum"}, Case{2 * 1024 + 1021, "page 2: bad checksum"},
                       Case{20, "page 0: bad checksum"}}) {
    std::vector<std::uint8_t> bad = good;
    // Flipping one bit always changes the byte, whatever it held, and a CRC detects any single
    // flipped bit. Offset 1021 within a page lies in its checksum, so there the payload is intact
    // and the stored sum is wrong.
    bad[c.at] ^= 0x10;
    E57Reader r;
    EXPECT_FALSE(r.open(bad));
    EXPECT_EQ(r.getError(), c.message);
  }
  // A file cut short is not whole pages.
  E57Reader r;
  EXPECT_FALSE(r.open(std::span<const std::uint8_t>(good.data(), good.size() - 1)));
  // The same reader opens the intact file after a refused one: a failed open does not spoil the
  // object for the next.
  ASSERT_TRUE(r.open(good)) << r.getError();
}

// Valid points from a cloud's arrays read back as the records they stand for.
// The file a writer makes of a scan of rows x columns whose records add
// hands it (add asserts on what it adds), and the writer's count of valid
// points.
struct WrittenScan {
  // Left empty if the temporary file could not be made or add failed fatally, so callers check for
  // failures before they read it.
  std::vector<std::uint8_t> bytes;
  std::uint64_t validCount = 0;
};
template <class Add>
WrittenScan writeScan(std::uint32_t rows, std::uint32_t columns, Add&& add) {
  WrittenScan written;
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return written;
  {
    // The inner block ends the writer's life before fclose closes the descriptor it writes to.
    E57Writer w(::fileno(file));
    E57ScanHeader h;
    h.rows = rows;
    h.columns = columns;
    EXPECT_TRUE(w.beginScan(h));
    add(w);
    // An ASSERT inside add returns from add alone, not from here. Without this check a half-filled
    // scan would be finished and handed on as if it were whole.
    if (!::testing::Test::HasFatalFailure()) {
      EXPECT_TRUE(w.finish());
      written.bytes = fileBytes(::fileno(file));
      written.validCount = w.getValidCount();
    }
  }
  std::fclose(file);
  return written;
}

// The records of the scan in bytes, read by r.
void readScan(E57Reader& r, const std::vector<std::uint8_t>& bytes, std::vector<E57Point>& points) {
  // The ASSERT macros need a function returning void, hence the output parameter. A failure leaves
  // this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The reader belongs to the
  // caller, who can go on to look up further elements in it.
  ASSERT_TRUE(r.open(bytes)) << r.getError();
  const E57Reader::Element* scan = r.getRoot().find("data3D/vectorChild");
  ASSERT_NE(scan, nullptr);
  ASSERT_TRUE(r.readPoints(*scan, points)) << r.getError();
}

TEST(E57Writer, ValidPointsFromArraysAreTheirRecords) {
  const std::uint32_t rows = 30, columns = 40;
  std::vector<float> xyzi;
  std::vector<std::uint32_t> rowOf, columnOf;
  for (std::uint32_t c = 0; c < columns; ++c) {
    for (std::uint32_t r = 0; r < rows; ++r) {
      const auto i = static_cast<float>(c * rows + r);
      // Four floats a point: x, y, z and intensity, the layout addValidPoints takes. With 30 * 40
      // = 1200 points, i / 1200 stays in [0, 1). Many of these quotients are not exact, so the
      // equality below requires the very same float back.
      xyzi.insert(xyzi.end(), {0.5f * i, -0.25f * i, 1.0f + i, i / 1200.0f});
      rowOf.push_back(rows - 1 - r);  // downwards, as a half line comes
      columnOf.push_back(c);
    }
  }
  const WrittenScan written = writeScan(rows, columns, [&](E57Writer& w) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      // The coordinates advance by four floats a point and the indices by one: column 1 starts at
      // xyzi[120] but at rowOf[30].
      ASSERT_TRUE(w.addValidPoints(&xyzi[4 * c * rows], &rowOf[c * rows], &columnOf[c * rows], rows));
    }
  });
  ASSERT_FALSE(HasFailure());
  E57Reader r;
  std::vector<E57Point> points;
  ASSERT_NO_FATAL_FAILURE(readScan(r, written.bytes, points));
  ASSERT_EQ(points.size(), std::size_t{rows} * columns);
  for (std::size_t i = 0; i < points.size(); ++i) {
    ASSERT_EQ(points[i].x, xyzi[4 * i]) << i;
    ASSERT_EQ(points[i].y, xyzi[4 * i + 1]) << i;
    ASSERT_EQ(points[i].z, xyzi[4 * i + 2]) << i;
    ASSERT_EQ(points[i].intensity, xyzi[4 * i + 3]) << i;
    ASSERT_EQ(points[i].row, rowOf[i]) << i;
    ASSERT_EQ(points[i].column, columnOf[i]) << i;
    ASSERT_EQ(points[i].invalidState, 0) << i;
  }
  // No cell is empty here, so the valid count equals the record count.
  EXPECT_EQ(written.validCount, points.size());
}

// Lines of one column each, of lengths around the packer's steps, at
// column widths of 2, 6 and 10 bits, so that every line starts its fields
// at another bit: valid lines from arrays and lines of records with empty
// cells in turn.
TEST(E57Writer, LinesOfOneColumnReadBackAtEveryBitOffset) {
  const std::uint32_t rows = 1001;
  const std::size_t lines = 12;
  for (const std::uint32_t columns : {3u, 37u, 1000u}) {
    // At 10 bits, 63 column indices take 630 bits, 6 past a whole byte, so the next line starts in
    // mid-byte; 64 of them end on a byte boundary. The length 1 gives lines too short to fill a
    // byte at the narrower widths.
    for (const std::size_t length : {1u, 63u, 64u, 65u, 97u, 300u, 1001u}) {
      SCOPED_TRACE(testing::Message() << columns << " columns, lines of " << length);
      std::vector<E57Point> want;
      for (std::size_t k = 0; k < lines; ++k) {
        for (std::size_t j = 0; j < length; ++j) {
          E57Point p;
          // 13 * 77 = 1001, so row indices repeat in lines of more than 77 points. Records are
          // neither sorted nor merged: duplicates come back in the order they were added.
          p.row = static_cast<std::uint32_t>((j * 13 + k) % rows);
          p.column = static_cast<std::uint32_t>((k * 7) % columns);
          p.invalidState = k % 2 == 1 && (j + k) % 5 == 0 ? 2 : 0;
          if (p.invalidState == 0) {
            p.x = static_cast<float>(j) * 0.5f;
            p.y = -static_cast<float>(k);
            p.z = static_cast<float>(j + k) * 0.25f;
            p.intensity = static_cast<float>(j % 8) / 8.0f;
          }
          want.push_back(p);
        }
      }
      const WrittenScan written = writeScan(rows, columns, [&](E57Writer& w) {
        for (std::size_t k = 0; k < lines; ++k) {
          const E57Point* line = want.data() + k * length;
          if (k % 2 == 1) {
            ASSERT_TRUE(w.addPoints(line, length));
            continue;
          }
          std::vector<float> xyzi;
          std::vector<std::uint32_t> rowOf, columnOf;
          for (std::size_t j = 0; j < length; ++j) {
            xyzi.insert(xyzi.end(), {line[j].x, line[j].y, line[j].z, line[j].intensity});
            rowOf.push_back(line[j].row);
            columnOf.push_back(line[j].column);
          }
          ASSERT_TRUE(w.addValidPoints(xyzi.data(), rowOf.data(), columnOf.data(), length));
        }
      });
      // Catches failures raised inside the lambda, which do not end this test by themselves.
      ASSERT_FALSE(HasFailure());
      E57Reader r;
      std::vector<E57Point> points;
      ASSERT_NO_FATAL_FAILURE(readScan(r, written.bytes, points));
      const E57Reader::Element* scan = r.getRoot().find("data3D/vectorChild");
      ASSERT_EQ(points.size(), want.size());
      for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(points[i].row, want[i].row) << i;
        ASSERT_EQ(points[i].column, want[i].column) << i;
        ASSERT_EQ(points[i].invalidState, want[i].invalidState) << i;
        ASSERT_EQ(points[i].x, want[i].x) << i;
        ASSERT_EQ(points[i].intensity, want[i].intensity) << i;
      }
      std::vector<E57Reader::Field> fields;
      std::vector<std::vector<double>> values;
      ASSERT_TRUE(r.readCompressedVector(*scan->find("pointGroupingSchemes/groupingByLine/groups"), fields, values))
          << r.getError();
      ASSERT_EQ(values.size(), 3u);
      ASSERT_EQ(values[0].size(), lines);
      for (std::size_t k = 0; k < lines; ++k) {
        EXPECT_EQ(values[0][k], static_cast<double>((k * 7) % columns));
        EXPECT_EQ(values[1][k], static_cast<double>(k * length));
        EXPECT_EQ(values[2][k], static_cast<double>(length));
      }
    }
  }
}

// A write that fails (a full disk) fails the writer: at the latest its
// finish, with the write's errno, and every call after it.
TEST(E57Writer, AFailedWriteFailsFinishWithItsError) {
  // On Linux, each write to this device fails with ENOSPC, which stands in for a full disk.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  const Grid g = makeGrid(200, 300);  // more than one block of pages
  E57Writer w(fd);
  E57ScanHeader h;
  h.rows = g.rows;
  h.columns = g.columns;
  ASSERT_TRUE(w.beginScan(h));
  bool added = true;
  // Whether a write already fails here or not until finish depends on the writer's buffering, so
  // the result merely ends the loop and is not asserted.
  for (std::size_t i = 0; i < g.records.size() && added; i += g.rows) added = w.addPoints(g.records.data() + i, g.rows);
  // Cleared so that the value checked afterwards was set by finish itself: if the write failed
  // earlier, in addPoints, finish has to report that error again.
  errno = 0;
  EXPECT_FALSE(w.finish());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(w.addImage(E57Image{}));
  ::close(fd);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
