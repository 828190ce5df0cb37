// Fuzz target of Uuid::fromShortString. The input is taken twice as a text:
// each byte as one character and each pair of bytes as one UTF-16 code unit.
// A text of up to 24 characters gives nil unless it decodes (by the buffer
// codec, on the text's ASCII form) to at least 16 bytes, and then the first
// 16 of them: its short text is their encoding. A longer text is read only
// as far as its first 24 characters: when the whole text decodes, the
// identifier is its first 16 bytes all the same; when not, it is nil or the
// first 16 bytes of those 24 characters. AddressSanitizer watches that no
// unset byte is taken.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "OrxBase/util/Base64Converter.h"
#include "OrxBase/util/Uuid.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

// The first 16 decoded bytes as their short text, or an empty text when the
// text does not decode to 16 bytes.
std::string expectedShortText(const std::u16string& text) {
  std::string narrow;
  for (char16_t c : text) {
    if (c == 0 || c > 0x7F) return {};
    narrow.push_back(static_cast<char>(c));
  }
  const auto count = static_cast<std::uint32_t>(narrow.size());
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[Base64Converter::getBinaryDataLength(count)]);
  if (Base64Converter::decodeFromBase64(narrow.data(), count, bytes.get()) < 16) return {};
  char shortText[25];
  Base64Converter::encodeToBase64(bytes.get(), 16, shortText);
  return shortText;
}

void check(const std::u16string& units) {
  // The String drops a final NUL of the units it is given; the rules apply
  // to the text it holds.
  const String input(units.data(), static_cast<int>(units.size()));
  const std::u16string text(input.view());
  Uuid id = Uuid::generate();
  id.fromShortString(input);
  // An identifier of 16 zero bytes is nil too: it is compared by its text.
  const std::string got(id.toShortString().stringAnsi());
  const std::string whole = expectedShortText(text);
  if (text.size() <= 24 || !whole.empty()) {
    if (whole.empty()) {
      require(id.empty(), "a text without 16 bytes did not give nil");
    } else {
      require(got == whole, "the identifier is not the first 16 bytes");
    }
    return;
  }
  require(id.empty() || got == expectedShortText(text.substr(0, 24)),
          "a longer text gave other bytes than its first 24 characters hold");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(orxfuzz::unitsFromBytes(data, size));
  check(orxfuzz::unitsFromBytePairs(data, size));
  return 0;
}
