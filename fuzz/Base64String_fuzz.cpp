// Fuzz target of the String forms of the Base64 codec. The input is taken
// as a text (each byte one character, and each pair of bytes one UTF-16 code
// unit) and as bytes:
//
// - decoding a String into a heap block of exactly getBinaryDataLength of
//   its length (AddressSanitizer sees any write outside it) gives -1 with
//   nothing written when a character lies outside ASCII or is NUL, and else
//   what the buffer codec gives for the same characters, byte for byte;
// - the String encoding of the bytes is the buffer codec's text and decodes
//   back, through its String form, to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "OrxBase/util/Base64Converter.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

constexpr std::uint8_t UNTOUCHED = 0xA5;

void checkDecode(const std::u16string& units) {
  const String text(units.data(), static_cast<int>(units.size()));
  const std::u16string_view held = text.view();
  const auto length = static_cast<std::uint32_t>(held.size());
  const std::size_t room = Base64Converter::getBinaryDataLength(length);
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[room]);
  std::fill_n(bytes.get(), room, UNTOUCHED);
  const int decoded = Base64Converter::decodeFromBase64(text, bytes.get());

  const bool ascii = std::all_of(held.begin(), held.end(), [](char16_t c) { return c != 0 && c < 0x80; });
  if (!ascii) {
    require(decoded == -1, "a text outside ASCII decodes");
    require(std::all_of(bytes.get(), bytes.get() + room, [](std::uint8_t b) { return b == UNTOUCHED; }),
            "a text outside ASCII wrote bytes");
    return;
  }
  const std::string narrow(held.begin(), held.end());
  std::unique_ptr<std::uint8_t[]> expected(new std::uint8_t[room]);
  std::fill_n(expected.get(), room, UNTOUCHED);
  require(Base64Converter::decodeFromBase64(narrow.data(), length, expected.get()) == decoded,
          "the String form decodes to another count than the buffer codec");
  require(std::memcmp(bytes.get(), expected.get(), room) == 0, "the String form decodes to other bytes");
}

void checkEncode(const std::uint8_t* data, std::size_t size) {
  const auto count = static_cast<std::uint32_t>(size);
  const String text = Base64Converter::encodeToBase64(data, count);
  std::unique_ptr<char[]> expected(new char[Base64Converter::getEncodedDataLength(count)]);
  Base64Converter::encodeToBase64(data, count, expected.get());
  require(!text.isNil() && std::string(text.stringAnsi()) == expected.get(), "the String encoding is not the buffer's");

  const std::size_t room = Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(text.length()));
  std::unique_ptr<std::uint8_t[]> back(new std::uint8_t[room]);
  require(Base64Converter::decodeFromBase64(text, back.get()) == static_cast<int>(size) &&
              (size == 0 || std::memcmp(back.get(), data, size) == 0),
          "an encoding does not decode back to its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkDecode(orxfuzz::unitsFromBytes(data, size));
  checkDecode(orxfuzz::unitsFromBytePairs(data, size));
  checkEncode(data, size);
  return 0;
}
