/*
 * Generates images, writes them through writeGreyPng into a string stream, decodes the bytes again
 * with zlib and compares size, pixels and row filters with the input. The expected filter of a row
 * comes from the original pixels through heuristicFilter, while decodePng takes the filter from
 * the file and undoes it, so the writer's choice and its result are checked separately. Both use
 * paeth and the same table of five predictors, indexed by PNG's filter type. A last test hands the
 * writer a stream that is already bad.
 */
#include "PngWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

namespace orxscan {
namespace {

// PNG stores integers with the highest byte first: 00 00 01 2C gives 300. Without the cast to an
// unsigned byte, a char of 0x80 or more could extend its sign over the higher bytes.
std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t x = 0;
  for (std::size_t i = 0; i < 4; ++i) x = (x << 8) | static_cast<std::uint8_t>(s[at + i]);
  return x;
}

// Picks the neighbour nearest to a + b - c. Equal distances go to a, then b, then c, the order PNG
// fixes; another order would decode wrong pixels. For a = 10, b = 20, c = 12 the estimate is 18,
// the distances are 8, 2 and 6, and b is returned.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// A small PNG reader for what the writer makes: it checks the signature,
// every chunk's CRC and the chunk order, inflates the image data and undoes
// the row filters.
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> filters;  // each row's filter type
  std::size_t idatChunks = 0;
};

// The filter the writer should pick for a row: the one whose bytes, read
// as signed, have the smallest sum of magnitudes (the first of equal sums).
std::uint8_t heuristicFilter(const std::uint8_t* row, const std::uint8_t* above, std::uint32_t width) {
  long sums[5] = {0, 0, 0, 0, 0};
  for (std::uint32_t x = 0; x < width; ++x) {
    // Neighbours outside the image count as 0, so in the first row filter 2 sums the same as
    // filter 0, and the tie goes to 0.
    const int a = x > 0 ? row[x - 1] : 0;
    const int b = above != nullptr ? above[x] : 0;
    const int c = x > 0 && above != nullptr ? above[x - 1] : 0;
    const int predictors[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
    // The cast wraps the difference to a signed byte before its magnitude is taken: pixel 2 with
    // predictor 250 gives -248, which becomes 8.
    for (int f = 0; f < 5; ++f) sums[f] += std::abs(static_cast<std::int8_t>(row[x] - predictors[f]));
  }
  std::uint8_t best = 0;
  for (std::uint8_t f = 1; f < 5; ++f) best = sums[f] < sums[best] ? f : best;
  return best;
}

::testing::AssertionResult decodePng(const std::string& file, Decoded& d) {
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return ::testing::AssertionFailure() << "no signature";
  std::string idat;
  std::vector<std::string> types;
  for (std::size_t at = 8; at < file.size();) {
    // A chunk without data still has 12 bytes: length, type and CRC, 4 each.
    if (file.size() - at < 12) return ::testing::AssertionFailure() << "truncated chunk at " << at;
    const std::uint32_t size = be32(file, at);
    const std::string type = file.substr(at + 4, 4);
    const auto* bytes = reinterpret_cast<const Bytef*>(file.data() + at + 4);
    // The CRC covers the type and the data but not the length, hence the start at the type and the
    // 4 extra bytes.
    if (crc32(0L, bytes, size + 4) != be32(file, at + 8 + size))
      return ::testing::AssertionFailure() << type << ": bad CRC";
    if (type == "IHDR") {
      d.width = be32(file, at + 8);
      d.height = be32(file, at + 12);
      // Bit depth 8, then zeros for greyscale, compression, filter method and no interlacing. The
      // explicit length 5 keeps the string from ending at its first zero byte.
      if (file.substr(at + 16, 5) != std::string("\x08\0\0\0\0", 5))
        return ::testing::AssertionFailure() << "IHDR fields";
    }
    // The IDAT chunks together hold one zlib stream, so their data is joined before inflating.
    if (type == "IDAT") idat += file.substr(at + 8, size), ++d.idatChunks;
    types.push_back(type);
    at += 12 + size;
  }
  if (types.front() != "IHDR" || types.back() != "IEND") return ::testing::AssertionFailure() << "chunk order";
  // Each inflated row starts with its filter byte, followed by one byte per pixel.
  const std::size_t stride = std::size_t{d.width} + 1;
  std::vector<std::uint8_t> raw(stride * d.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      size != raw.size())
    return ::testing::AssertionFailure() << "the image data does not inflate to its size";
  d.pixels.assign(std::size_t{d.width} * d.height, 0);
  for (std::uint32_t y = 0; y < d.height; ++y) {
    const std::uint8_t filter = raw[y * stride];
    if (filter > 4) return ::testing::AssertionFailure() << "filter " << int{filter};
    d.filters.push_back(filter);
    for (std::uint32_t x = 0; x < d.width; ++x) {
      // The predictors need pixels already decoded, so rows must go from top to bottom and pixels
      // from left to right.
      const int a = x > 0 ? d.pixels[y * d.width + x - 1] : 0;
      const int b = y > 0 ? d.pixels[(y - 1) * d.width + x] : 0;
      const int c = x > 0 && y > 0 ? d.pixels[(y - 1) * d.width + x - 1] : 0;
      const int predictors[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
      // The sum wraps modulo 256, which undoes the writer's subtraction: 8 with predictor 250
      // gives 258, stored as 2.
      d.pixels[y * d.width + x] = static_cast<std::uint8_t>(raw[y * stride + 1 + x] + predictors[filter]);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(PngWriter, ImagesComeBackAsTheyWereWritten) {
  std::mt19937 random(3);  // NOLINT(cert-msc51-cpp): the same images in every run
  struct Case {
    const char* what;
    std::uint32_t width, height;
    int (*pixel)(std::uint32_t x, std::uint32_t y, std::mt19937& random);
  };
  const Case cases[] = {
      {"one pixel", 1, 1, [](std::uint32_t, std::uint32_t, std::mt19937&) { return 200; }},
      {"one column", 1, 300, [](std::uint32_t, std::uint32_t y, std::mt19937&) { return static_cast<int>(y * 7); }},
      {"gradient", 640, 200,
       [](std::uint32_t x, std::uint32_t y, std::mt19937&) { return static_cast<int>(x + 3 * y); }},
      {"noise", 333, 257, [](std::uint32_t, std::uint32_t, std::mt19937& r) { return static_cast<int>(r() & 0xFF); }},
      // Rows of whole blocks of 16 pixels, and of a block and a pixel.
      {"steps", 32, 40,
       [](std::uint32_t x, std::uint32_t y, std::mt19937& r) { return static_cast<int>((x * y + (r() & 7)) & 0xFF); }},
      {"ramps", 17, 40,
       [](std::uint32_t x, std::uint32_t y, std::mt19937& r) { return static_cast<int>((x << (y % 8)) + (r() & 1)); }},
      // More image data than one IDAT chunk holds.
      {"large", 2000, 1500,
       [](std::uint32_t x, std::uint32_t y, std::mt19937& r) {
         return static_cast<int>((x / 8 + y / 16 + (r() & 3)) & 0xFF);
       }},
  };
  // One generator runs through all cases, so adding or reordering cases changes the random pixels
  // of later ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> pixels(std::size_t{c.width} * c.height);
    for (std::uint32_t y = 0; y < c.height; ++y)
      for (std::uint32_t x = 0; x < c.width; ++x)
        pixels[y * c.width + x] = static_cast<std::uint8_t>(c.pixel(x, y, random));
    std::ostringstream out;
    ASSERT_TRUE(writeGreyPng(out, c.width, c.height, pixels));
    Decoded d;
    ASSERT_TRUE(decodePng(out.str(), d));
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.pixels, pixels);
    // Stops the test on a mismatch, because the loop below indexes filters by row.
    ASSERT_EQ(d.filters.size(), c.height);
    for (std::uint32_t y = 0; y < c.height; ++y) {
      const std::uint8_t* row = pixels.data() + std::size_t{y} * c.width;
      ASSERT_EQ(d.filters[y], heuristicFilter(row, y > 0 ? row - c.width : nullptr, c.width)) << "row " << y;
    }
    // The case is found by its name: renaming it in the table would silently skip these checks.
    if (std::string(c.what) == "large") {
      EXPECT_GT(d.idatChunks, 1u);
      // Smooth images are compressed, not stored.
      EXPECT_LT(out.str().size(), pixels.size() / 2);
    }
  }
}

TEST(PngWriter, ABadStreamIsReported) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_FALSE(writeGreyPng(out, 2, 2, {1, 2, 3, 4}));
}

}  // namespace
}  // namespace orxscan
