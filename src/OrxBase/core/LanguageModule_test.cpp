/*
 * Builds a valid language module byte by byte, breaks the format rules one case at a time and
 * expects both the validator and the loader to refuse the result. Image holds the bytes: its put
 * and entry helpers overwrite them in place, while addData appends and so must run once the
 * header, table and name area have their size. The loader is reached through temporary files,
 * which also cover the life of a handle, paths that are no regular file and exhausted memory.
 */
#include "OrxBase/core/LanguageModule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "OrxBase/os/FifoTesting_test.h"
#include "OrxBase/os/HeapWatch_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// A small valid image made by hand: RCDATA 5 in 0x0407 and 0x0409, and the
// text-named type "METADATA" with the name "resource.h".
class Image {
 public:
  // The header takes bytes 0 to 23, the three entries 24 to 83 and the name area 84 to 123 (20
  // units with both ending zeros), so the data starts at 124. The second resize has to come before
  // entry and the name loop, which write only into bytes that exist.
  Image() {
    bytes_.assign(24, 0);
    // Eight bytes are copied, so the literal's own ending 0 becomes the last byte of the magic.
    std::memcpy(bytes_.data(), "ORXLANG", 8);
    put32(8, 1);
    put32(12, 3);
    const std::uint32_t names = 24 + 3 * 20;
    put32(16, names);
    std::u16string area = std::u16string(u"METADATA") + u'\0' + u"resource.h" + u'\0';
    put32(20, static_cast<std::uint32_t>(area.size() * 2));
    bytes_.resize(names + area.size() * 2);
    entry(0, 10, 5, 0x0407);
    entry(1, 10, 5, 0x0409);
    // Bit 31 marks a text. The type is at offset 0 of the name area and the name at 18, behind the
    // 8 units of METADATA and their ending 0. Texts sort after numbers, so this entry must stay
    // last.
    entry(2, 0x80000000u, 0x80000000u | 18, 0x0409);
    for (std::size_t i = 0; i < area.size(); ++i) put16(names + 2 * i, area[i]);
    addData(0, "de");
    addData(1, "en");
    addData(2, "#define A 1\n");
  }

  // Shifting writes the low byte first whatever the byte order of the host.
  void put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  }
  void put16(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<unsigned char>(v);
    bytes_[at + 1] = static_cast<unsigned char>(v >> 8);
  }
  void entry(std::size_t i, std::uint32_t type, std::uint32_t name, std::uint16_t language) {
    put32(24 + 20 * i, type);
    put32(24 + 20 * i + 4, name);
    put16(24 + 20 * i + 8, language);
  }
  // The current end of the bytes becomes the data offset: 124 for "de", 126 for "en", 128 for the
  // third. No padding is added, and the tests expect the image to be valid without it.
  void addData(std::size_t i, const std::string& data) {
    put32(24 + 20 * i + 12, static_cast<std::uint32_t>(bytes_.size()));
    put32(24 + 20 * i + 16, static_cast<std::uint32_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }

  bool isValid() const { return isValidLanguageModuleImage(bytes_.data(), bytes_.size()); }
  // Whether the image opens as a file.
  bool opens() const {
    // A writable array, because mkstemp puts the name it chose over the X characters.
    char path[] = "/tmp/orx-langmod-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    const bool written = write(fd, bytes_.data(), bytes_.size()) == static_cast<ssize_t>(bytes_.size());
    close(fd);
    const HINSTANCE handle = written ? loadLanguageModule(path) : nullptr;
    // After this only the pointer's value is compared; the module itself is closed.
    if (handle != nullptr) freeLanguageModule(handle);
    std::remove(path);
    return handle != nullptr;
  }
  std::vector<unsigned char> bytes_;
};

TEST(LanguageModule, ValidationRefusesEveryBrokenRule) {
  // The unbroken image passes both ways, which ties each refusal below to the one change its case
  // makes.
  EXPECT_TRUE(Image().isValid());
  EXPECT_TRUE(Image().opens());
  // Entry 1's language is at 24 + 28 and entry 2's name at 24 + 40 + 4. In 32 bits, 0xFFFFFFFF
  // entries of 20 bytes plus the header would wrap to 4, and a name area of 0xFFFFFFF0 bytes at 84
  // would end at 68, so a wrapping check would accept both. Name offset 16 hits the 0 after
  // METADATA, an empty text; an area of 18 + 8 bytes ends after "reso".
  struct Case {
    const char* what;
    std::function<void(Image&)> breakIt;
  } const cases[] = {
      {"magic", [](Image& i) { i.bytes_[0] = 'X'; }},
      {"version", [](Image& i) { i.put32(8, 2); }},
      {"table beyond the file", [](Image& i) { i.put32(12, 1000); }},
      {"table count overflowing", [](Image& i) { i.put32(12, 0xFFFFFFFF); }},
      {"name area beyond the file", [](Image& i) { i.put32(20, 0xFFFFFFF0); }},
      {"data beyond the file", [](Image& i) { i.put32(24 + 16, 0xFFFFFFFF); }},
      {"data offset beyond the file", [](Image& i) { i.put32(24 + 12, 0x7FFFFFFF); }},
      {"numbered name above 65535", [](Image& i) { i.put32(24 + 4, 0x10000); }},
      {"name offset outside the area", [](Image& i) { i.put32(24 + 40 + 4, 0x80000000u | 1000); }},
      {"odd name offset", [](Image& i) { i.put32(24 + 40 + 4, 0x80000000u | 3); }},
      {"empty name", [](Image& i) { i.put32(24 + 40 + 4, 0x80000000u | 16); }},
      {"unterminated name", [](Image& i) { i.put32(20, 18 + 8); }},
      {"reserved field", [](Image& i) { i.put16(24 + 10, 1); }},
      {"not sorted",
       [](Image& i) {
         // Both languages are still valid here; only their order under the same type and name is
         // wrong.
         i.put16(24 + 8, 0x0409);
         i.put16(24 + 28, 0x0407);
       }},
      {"twice the same", [](Image& i) { i.put16(24 + 28, 0x0407); }},
      {"too short", [](Image& i) { i.bytes_.resize(20); }},
  };
  for (const Case& c : cases) {
    Image image;
    c.breakIt(image);
    EXPECT_FALSE(image.isValid()) << c.what;
    EXPECT_FALSE(image.opens()) << c.what;
  }
  // Empty input must be refused without reading a header through the null pointer.
  EXPECT_FALSE(isValidLanguageModuleImage(nullptr, 0));
}

TEST(LanguageModule, NamesLongerThanTheLimitAreRefused) {
  // 255 units is the longest text allowed and 256 the first one refused, so the pair pins the
  // limit exactly.
  for (std::size_t units : {255u, 256u}) {
    Image image;
    const std::size_t names = 24 + 3 * 20;
    std::vector<unsigned char> tail(image.bytes_.begin() + static_cast<long>(names), image.bytes_.end());
    image.bytes_.resize(names);
    // A longer type name; the two texts and the data follow it.
    std::u16string area = std::u16string(units, u'M') + u'\0' + u"resource.h" + u'\0';
    image.put32(20, static_cast<std::uint32_t>(area.size() * 2));
    image.bytes_.resize(names + area.size() * 2);
    for (std::size_t i = 0; i < area.size(); ++i) image.put16(names + 2 * i, area[i]);
    // The name moves behind the longer type name: offset 512 for 255 units, 514 for 256.
    image.put32(24 + 40 + 4, 0x80000000u | static_cast<std::uint32_t>((units + 1) * 2));
    // Empty data at offset 0 lies inside the file, so the length of the type name alone decides
    // the result.
    for (std::size_t i = 0; i < 3; ++i) {
      image.put32(24 + 20 * i + 12, 0);
      image.put32(24 + 20 * i + 16, 0);
    }
    EXPECT_EQ(image.isValid(), units == 255) << units;
  }
}

TEST(LanguageModule, OpeningFiles) {
  char folder[] = "/tmp/orx-langmod-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string good = std::string(folder) + "/goodDEU.orxlang";
  const std::string bad = std::string(folder) + "/badDEU.orxlang";
  const Image image;
  std::ofstream(good, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.bytes_.data()), static_cast<std::streamsize>(image.bytes_.size()));
  std::ofstream(bad, std::ios::binary) << "MZ not a language module";

  const HINSTANCE handle = loadLanguageModule(good);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(isLanguageModule(handle));
  EXPECT_EQ(loadLanguageModule(bad), nullptr);
  EXPECT_EQ(loadLanguageModule(std::string(folder) + "/missing.orxlang"), nullptr);
  EXPECT_EQ(loadLanguageModule(folder), nullptr) << "a folder";
  EXPECT_TRUE(freeLanguageModule(handle));
  // A closed handle names no module any more, so closing it again reports false.
  EXPECT_FALSE(freeLanguageModule(handle));
  EXPECT_FALSE(isLanguageModule(handle));
  std::remove(good.c_str());
  std::remove(bad.c_str());
  rmdir(folder);
}

// A FIFO named like a language module is none, and is not waited for.
TEST(LanguageModule, AFifoIsNoLanguageModule) {
  char folder[] = "/tmp/orx-langmod-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/pipeDEU.orxlang";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A non-null start value shows that the null checked below was really assigned by the call.
  HINSTANCE handle = reinterpret_cast<HINSTANCE>(1);
  EXPECT_TRUE(testing::returnsWithoutAWriter(fifo, [&] { handle = loadLanguageModule(fifo); }));
  EXPECT_EQ(handle, nullptr);
  std::remove(fifo.c_str());
  rmdir(folder);
}

// A module that the memory left cannot hold is no language module: the
// failure never leaves the call (which runs during static start-up).
TEST(LanguageModule, AModuleTooLargeForTheMemoryLeftIsNone) {
  if (!testing::HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  char path[] = "/tmp/orx-langmod-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const Image image;
  ASSERT_EQ(write(fd, image.bytes_.data(), image.bytes_.size()), static_cast<ssize_t>(image.bytes_.size()));
  close(fd);
  // The path is turned into a string before memory runs out; passing the array inside the scope
  // would build a temporary string there, which may allocate.
  const std::string file = path;
  HINSTANCE handle = nullptr;
  bool threw = false;
  {
    // The scope ends before the expectations, so that they run with memory available again.
    const testing::HeapWatch exhausted(true);
    try {
      handle = loadLanguageModule(file);
    } catch (...) {
      threw = true;
    }
  }
  EXPECT_FALSE(threw);
  EXPECT_EQ(handle, nullptr);
  // With memory it opens.
  handle = loadLanguageModule(path);
  // The same file now opens, so the null above came from the lack of memory and not from the
  // bytes.
  EXPECT_NE(handle, nullptr);
  freeLanguageModule(handle);
  std::remove(path);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
