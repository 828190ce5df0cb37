#include "OrxBase/util/Base64Converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kCanary = 0xA5;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The encoding done the plain way, three bytes at a time.
std::string referenceEncode(const Bytes& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const unsigned b0 = bytes[i], b1 = left > 1 ? bytes[i + 1] : 0, b2 = left > 2 ? bytes[i + 2] : 0;
    text += kAlphabet[b0 >> 2];
    text += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    text += left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    text += left > 2 ? kAlphabet[b2 & 63] : '=';
  }
  return text;
}

// Both helpers give the codec heap blocks of exactly the sizes it is
// promised (the input, and the room that the length functions name), so
// that AddressSanitizer sees any access outside them.
std::string encodeChecked(const Bytes& bytes) {
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[bytes.size()]);
  if (!bytes.empty()) std::memcpy(input.get(), bytes.data(), bytes.size());
  const std::size_t room = Base64Converter::getEncodedDataLength(static_cast<std::uint32_t>(bytes.size()));
  std::unique_ptr<char[]> output(new char[room]);

  const int written =
      Base64Converter::encodeToBase64(input.get(), static_cast<std::uint32_t>(bytes.size()), output.get());
  EXPECT_EQ(static_cast<std::size_t>(written), room - 1);
  if (written < 0 || static_cast<std::size_t>(written) >= room) return {};
  EXPECT_EQ(output[static_cast<std::size_t>(written)], '\0');
  return std::string(output.get(), static_cast<std::size_t>(written));
}

// Nullopt for invalid input. A successful decoding must leave the room past
// its result as it was.
std::optional<Bytes> decodeChecked(std::string_view text) {
  std::unique_ptr<char[]> input(new char[text.size()]);
  if (!text.empty()) std::memcpy(input.get(), text.data(), text.size());
  const std::size_t room = Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(text.size()));
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[room]);
  std::memset(output.get(), kCanary, room);

  const int decoded =
      Base64Converter::decodeFromBase64(input.get(), static_cast<std::uint32_t>(text.size()), output.get());
  EXPECT_GE(decoded, -1);
  if (decoded < 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(decoded);
  EXPECT_LE(size, room);
  for (std::size_t i = size; i < room; ++i) EXPECT_EQ(output[i], kCanary) << "written past the result at " << i;
  return Bytes(output.get(), output.get() + std::min(size, room));
}

// The text with every character outside printable ASCII as \xHH, for test names.
std::string printable(std::string_view text) {
  if (text.empty()) return "(empty)";
  std::string result;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F) {
      result += c;
      continue;
    }
    const char hex[] = "0123456789ABCDEF";
    result += "\\x";
    result += hex[u >> 4];
    result += hex[u & 15];
  }
  return result;
}

Bytes randomBytes(std::size_t size, std::mt19937& random) {
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(Base64Converter, LengthsOfTheRoomNeeded) {
  static_assert(Base64Converter::getEncodedDataLength(16) == 25);
  static_assert(Base64Converter::getBinaryDataLength(24) == 20);
  EXPECT_EQ(Base64Converter::getEncodedDataLength(0), 1u);
  EXPECT_EQ(Base64Converter::getEncodedDataLength(1), 5u);
  EXPECT_EQ(Base64Converter::getEncodedDataLength(3), 5u);
  EXPECT_EQ(Base64Converter::getEncodedDataLength(4), 9u);
  EXPECT_EQ(Base64Converter::getBinaryDataLength(0), 2u);
  EXPECT_EQ(Base64Converter::getBinaryDataLength(3), 2u);
  EXPECT_EQ(Base64Converter::getBinaryDataLength(4), 5u);
  // The largest counts do not wrap.
  EXPECT_EQ(Base64Converter::getEncodedDataLength(0xFFFFFFFFu), 5726623061u);
  EXPECT_EQ(Base64Converter::getBinaryDataLength(0xFFFFFFFFu), 3221225471u);
}

struct KnownForm {
  Bytes bytes;
  const char* text;
};

void PrintTo(const KnownForm& form, std::ostream* out) { *out << printable(form.text); }

class Base64KnownForms : public ::testing::TestWithParam<KnownForm> {};

TEST_P(Base64KnownForms, EncodeAndDecode) {
  const KnownForm& form = GetParam();
  EXPECT_EQ(encodeChecked(form.bytes), form.text);
  EXPECT_EQ(decodeChecked(form.text), form.bytes);
}

INSTANTIATE_TEST_SUITE_P(Forms, Base64KnownForms,
                         ::testing::Values(KnownForm{{}, ""}, KnownForm{bytesOf("a"), "YQ=="},
                                           KnownForm{bytesOf("ab"), "YWI="}, KnownForm{bytesOf("abc"), "YWJj"},
                                           KnownForm{{0xFB, 0xFF}, "-_8="}, KnownForm{{0xFB, 0xEF, 0xBE}, "----"},
                                           KnownForm{{0xFF, 0xFF, 0xFF}, "____"}, KnownForm{bytesOf("f"), "Zg=="},
                                           KnownForm{bytesOf("fo"), "Zm8="}, KnownForm{bytesOf("foo"), "Zm9v"},
                                           KnownForm{bytesOf("foob"), "Zm9vYg=="},
                                           KnownForm{bytesOf("fooba"), "Zm9vYmE="},
                                           KnownForm{bytesOf("foobar"), "Zm9vYmFy"},
                                           // The byte sequence of the identifier 00112233-4455-6677-8899-aabbccddeeff.
                                           KnownForm{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa,
                                                      0xbb, 0xcc, 0xdd, 0xee, 0xff},
                                                     "MyIRAFVEd2aImaq7zN3u_w=="},
                                           KnownForm{Bytes(16, 0), "AAAAAAAAAAAAAAAAAAAAAA=="}));

struct DecodeCase {
  std::string text;
  std::optional<Bytes> result;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << printable(c.text); }

class Base64Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decoding, GivesTheBytesOrMinusOne) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decodeChecked(c.text), c.result);
}

INSTANTIATE_TEST_SUITE_P(Texts, Base64Decoding,
                         ::testing::Values(DecodeCase{"", Bytes{}}, DecodeCase{"YWI=", bytesOf("ab")},
                                           // Lengths that are not a multiple of 4.
                                           DecodeCase{"YWI", std::nullopt}, DecodeCase{"YQ", std::nullopt},
                                           DecodeCase{"Y", std::nullopt}, DecodeCase{"YWJjY", std::nullopt},
                                           DecodeCase{"YWJjYWI", std::nullopt},
                                           // The standard alphabet's characters for 62 and 63, white space, a zero.
                                           DecodeCase{"YW+j", std::nullopt}, DecodeCase{"YW/j", std::nullopt},
                                           DecodeCase{"+/+/", std::nullopt}, DecodeCase{"YWJ ", std::nullopt},
                                           DecodeCase{"YWJ\n", std::nullopt},
                                           DecodeCase{std::string("YW\0j", 4), std::nullopt},
                                           // Padding: at most two "=", and only at the end.
                                           DecodeCase{"====", std::nullopt}, DecodeCase{"A===", std::nullopt},
                                           DecodeCase{"AB=C", std::nullopt}, DecodeCase{"=ABC", std::nullopt},
                                           DecodeCase{"YQ==YQ==", std::nullopt}, DecodeCase{"YWJj====", std::nullopt},
                                           DecodeCase{"AB==", Bytes{0x00}}, DecodeCase{"ABC=", Bytes{0x00, 0x10}},
                                           // The bits of a final group past its last byte are not checked.
                                           DecodeCase{"YR==", bytesOf("a")}, DecodeCase{"YWJ=", bytesOf("ab")}));

TEST(Base64Converter, RoundTripOfEveryShortLength) {
  std::mt19937 random(20100305);  // NOLINT(cert-msc51-cpp): the same bytes in every run
  for (std::size_t size = 0; size <= 64; ++size) {
    for (int round = 0; round < 8; ++round) {
      const Bytes bytes = randomBytes(size, random);
      const std::string text = encodeChecked(bytes);
      ASSERT_EQ(text, referenceEncode(bytes)) << size;
      ASSERT_EQ(decodeChecked(text), bytes) << size;
    }
  }
}

TEST(Base64Converter, RoundTripOfLargeBuffers) {
  std::mt19937 random(4096);  // NOLINT(cert-msc51-cpp): the same bytes in every run
  for (std::size_t size : {1000u, 4095u, 4096u, 4097u, 65537u, 1u << 20}) {
    const Bytes bytes = randomBytes(size, random);
    const std::string text = encodeChecked(bytes);
    ASSERT_EQ(text, referenceEncode(bytes)) << size;
    ASSERT_EQ(decodeChecked(text), bytes) << size;
  }
}

// The "=" that would only turn the end of the text into valid padding is
// not a bad character there.
bool makesValidPadding(const std::string& text, std::size_t at, char c) {
  if (c != '=' || at + 2 < text.size()) return false;
  for (std::size_t i = at + 1; i < text.size(); ++i)
    if (text[i] != '=') return false;
  return true;
}

TEST(Base64Converter, BadCharacterAtEveryPositionGivesMinusOne) {
  const char bad[] = {'+', '/', '=', '\0', ' ', '.', '*', '\x7F', '\x80', '\xFF'};
  std::mt19937 random(63);  // NOLINT(cert-msc51-cpp): the same bytes in every run
  std::vector<std::size_t> sizes;
  for (std::size_t size = 1; size <= 50; ++size) sizes.push_back(size);
  sizes.push_back(1024);
  for (std::size_t size : sizes) {
    const std::string text = referenceEncode(randomBytes(size, random));
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (char c : bad) {
        if (text[at] == c || makesValidPadding(text, at, c)) continue;
        std::string broken = text;
        broken[at] = c;
        ASSERT_EQ(decodeChecked(broken), std::nullopt)
            << "size " << size << ", '" << c << "' (" << int(static_cast<unsigned char>(c)) << ") at " << at;
      }
    }
  }
}

TEST(Base64Converter, CountsWhoseResultDoesNotFitAnIntGiveMinusOne) {
  // The calls must reject the count before touching either buffer.
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  char text[8] = "unset";
  EXPECT_EQ(Base64Converter::encodeToBase64(bytes, 1610612734u, text), -1);
  EXPECT_STREQ(text, "unset");

  std::uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(Base64Converter::decodeFromBase64("AAAA", 2863311532u, out), -1);
  EXPECT_EQ(out[0], 9);
}

// ---------------------------------------------------------------------------
// The String forms

TEST(Base64ConverterString, EncodesAsTheBufferForm) {
  std::mt19937 random(16);  // NOLINT(cert-msc51-cpp): the same bytes in every run
  for (std::size_t size : {0u, 1u, 2u, 3u, 16u, 1000u}) {
    const Bytes bytes = randomBytes(size, random);
    const String text = Base64Converter::encodeToBase64(bytes.data(), static_cast<std::uint32_t>(size));
    ASSERT_FALSE(text.isNil());
    EXPECT_EQ(std::string(text.stringAnsi()), referenceEncode(bytes)) << size;
  }
  const std::uint8_t tail[] = {0xFB, 0xFF};
  EXPECT_EQ(std::u16string(Base64Converter::encodeToBase64(tail, 2).view()), u"-_8=");
}

TEST(Base64ConverterString, TooLongACountGivesNil) {
  const std::uint8_t bytes[1] = {0};
  EXPECT_TRUE(Base64Converter::encodeToBase64(bytes, 1610612734u).isNil());
}

// The room of exactly getBinaryDataLength(length) bytes, as a caller sizes it.
std::optional<Bytes> decodeStringChecked(const String& text) {
  const std::size_t room = Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(text.length()));
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[room]);
  std::memset(output.get(), kCanary, room);
  const int decoded = Base64Converter::decodeFromBase64(text, output.get());
  if (decoded < 0) {
    EXPECT_EQ(decoded, -1);
    return std::nullopt;
  }
  return Bytes(output.get(), output.get() + decoded);
}

TEST(Base64ConverterString, Decodes) {
  struct Case {
    String text;
    std::optional<Bytes> expected;
  };
  const Case cases[] = {
      {String::NIL, Bytes{}},
      {String::EMPTY, Bytes{}},
      {u"YWI=", bytesOf("ab")},
      {u"YWJj", bytesOf("abc")},
      {u"-_8=", Bytes{0xFB, 0xFF}},
      {u"YWI", std::nullopt},
      {u"YW+j", std::nullopt},
      // Characters outside ASCII are longer in the narrow form: never decoded
      // past the caller's room.
      {u"\u00e9\u00e9\u00e9\u00e9", std::nullopt},
      {u"YWJj\u20ac\u20ac\u20ac\u20ac", std::nullopt},
      // A NUL among the characters does not cut the text short.
      {String(u"YWJj\0AAA", 8), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeStringChecked(c.text), c.expected) << printable(c.text.stringAnsi() ? c.text.stringAnsi() : "");
  }
}

// A character outside ASCII or a NUL gives -1 before anything is written,
// also where a NUL ends the narrow form just where the longer form of a
// character outside ASCII makes it as long as the String again.
TEST(Base64ConverterString, TextsOutsideAsciiWriteNothing) {
  const String texts[] = {String(u"MyyI\uffff?\0W", 8), String(u"YWJjYWJj\u00e9AAA", 12), String(u"YWJj\0AAA", 8)};
  for (const String& text : texts) {
    const std::size_t room = Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(text.length()));
    std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[room]);
    std::memset(output.get(), kCanary, room);
    EXPECT_EQ(Base64Converter::decodeFromBase64(text, output.get()), -1);
    for (std::size_t i = 0; i < room; ++i) EXPECT_EQ(output[i], kCanary) << i;
  }
}

// The same over longer texts, whose units are checked many at a time: a
// unit outside ASCII or a NUL anywhere, also in the last unit, writes
// nothing; the ASCII units around it decode.
TEST(Base64ConverterString, LongTextsOutsideAsciiWriteNothing) {
  const std::u16string good(100, u'Q');
  const std::size_t room = Base64Converter::getBinaryDataLength(100);
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[room]);
  EXPECT_EQ(Base64Converter::decodeFromBase64(String(good.data(), 100), output.get()), 75);
  for (const char16_t bad : {u'\0', u'\x80', u'\xFF', u'\u0100', u'\u7F7F', u'\uFFFF', u'\xD800'}) {
    for (const std::size_t at : {0u, 7u, 31u, 32u, 63u, 64u, 95u, 96u, 99u}) {
      std::u16string units = good;
      units[at] = bad;
      std::memset(output.get(), kCanary, room);
      EXPECT_EQ(Base64Converter::decodeFromBase64(String(units.data(), 100), output.get()), -1) << at;
      for (std::size_t i = 0; i < room; ++i) ASSERT_EQ(output[i], kCanary) << at << " " << int(bad);
    }
  }
}

// A character outside the alphabet but inside ASCII fails as in the buffer
// form: with the bytes that form writes before it.
TEST(Base64ConverterString, AsciiFailuresWriteWhatTheBufferFormWrites) {
  for (const std::size_t at : {2u, 20u, 41u, 70u}) {
    std::string text(72, 'Y');
    text[at] = '+';
    const std::size_t room = Base64Converter::getBinaryDataLength(72);
    std::vector<std::uint8_t> fromBuffer(room, kCanary);
    std::vector<std::uint8_t> fromString(room, kCanary);
    EXPECT_EQ(Base64Converter::decodeFromBase64(text.data(), 72, fromBuffer.data()), -1);
    EXPECT_EQ(Base64Converter::decodeFromBase64(String(text.c_str()), fromString.data()), -1);
    EXPECT_EQ(fromString, fromBuffer) << at;
  }
}

TEST(Base64ConverterString, RoundTrip) {
  std::mt19937 random(17);  // NOLINT(cert-msc51-cpp): the same bytes in every run
  for (std::size_t size = 0; size < 64; ++size) {
    const Bytes bytes = randomBytes(size, random);
    const String text = Base64Converter::encodeToBase64(bytes.data(), static_cast<std::uint32_t>(size));
    EXPECT_EQ(decodeStringChecked(text), bytes) << size;
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
