// Fuzz target of the Base64 codec. Every input is taken both as a text to
// decode and as bytes to encode:
// - decoding into a heap block of exactly getBinaryDataLength bytes (so that
//   AddressSanitizer sees any write outside it) must agree with a plain
//   decoder written from the rules, and a success must leave the block past
//   its result untouched;
// - whatever decodes must re-encode to a text that decodes to the same bytes;
// - the input bytes must encode to exactly getEncodedDataLength - 1
//   characters of the alphabet with padding, and decode back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/util/Base64Converter.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;
using Bytes = std::vector<std::uint8_t>;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kCanary = 0xA5;

int valueOf(char c) {
  const char* at = std::strchr(kAlphabet, c);
  return c != '\0' && at != nullptr ? static_cast<int>(at - kAlphabet) : -1;
}

// The decoding rules, one character at a time.
std::optional<Bytes> referenceDecode(std::string_view text) {
  if (text.empty()) return Bytes{};
  if (text.size() < 4 || text.size() % 4 != 0) return std::nullopt;
  std::size_t length = text.size();
  if (text[length - 1] == '=') {
    --length;
    if (text[length - 1] == '=') --length;
  }
  Bytes bytes;
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const int value = valueOf(text[i]);
    if (value < 0) return std::nullopt;
    bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> bitCount));
    }
  }
  return bytes;
}

std::optional<Bytes> checkedDecode(std::string_view text) {
  std::unique_ptr<char[]> input(new char[text.size()]);
  if (!text.empty()) std::memcpy(input.get(), text.data(), text.size());
  const auto count = static_cast<std::uint32_t>(text.size());
  const std::size_t room = Base64Converter::getBinaryDataLength(count);
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[room]);
  std::memset(output.get(), kCanary, room);

  const int decoded = Base64Converter::decodeFromBase64(input.get(), count, output.get());
  require(decoded >= -1, "decoding gave a negative count other than -1");
  if (decoded == -1) return std::nullopt;
  const auto size = static_cast<std::size_t>(decoded);
  require(size <= room, "decoding counted more bytes than its room");
  for (std::size_t i = size; i < room; ++i) require(output[i] == kCanary, "decoding wrote past its result");
  return Bytes(output.get(), output.get() + size);
}

std::string checkedEncode(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[size]);
  if (size != 0) std::memcpy(input.get(), data, size);
  const auto count = static_cast<std::uint32_t>(size);
  const std::size_t room = Base64Converter::getEncodedDataLength(count);
  std::unique_ptr<char[]> output(new char[room]);

  const int written = Base64Converter::encodeToBase64(input.get(), count, output.get());
  require(written >= 0 && static_cast<std::size_t>(written) == room - 1, "encoding is not of the promised length");
  require(output[room - 1] == '\0', "encoding lacks its terminating zero");
  const std::string text(output.get(), room - 1);
  const std::size_t padding = (3 - size % 3) % 3;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool isPadding = i >= text.size() - padding;
    require(isPadding ? text[i] == '=' : valueOf(text[i]) >= 0, "encoding has a character out of place");
  }
  return text;
}

void checkDecoding(std::string_view text) {
  const std::optional<Bytes> decoded = checkedDecode(text);
  require(decoded == referenceDecode(text), "decoding differs from the rules");
  if (!decoded) return;
  const std::string again = checkedEncode(decoded->data(), decoded->size());
  require(checkedDecode(again) == decoded, "re-encoded text decodes to other bytes");
}

void checkRoundTrip(const std::uint8_t* data, std::size_t size) {
  const std::string text = checkedEncode(data, size);
  const std::optional<Bytes> decoded = checkedDecode(text);
  require(decoded && decoded->size() == size && (size == 0 || std::memcmp(decoded->data(), data, size) == 0),
          "encoded bytes do not decode back");
  require(referenceDecode(text) == decoded, "encoding decodes differently by the rules");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkDecoding(orxfuzz::bytesOf(data, size));
  checkRoundTrip(data, size);
  return 0;
}
