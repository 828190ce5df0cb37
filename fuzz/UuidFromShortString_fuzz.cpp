// Fuzz target of Uuid::fromShortString. The input is taken twice as a text:
// each byte as one character and each pair of bytes as one UTF-16 code unit.
// The identifier must be nil unless the text decodes (by the buffer codec, on
// the text's ASCII form) to at least 16 bytes, and then hold the first 16 of
// them: its short text is their encoding. AddressSanitizer watches that no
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

using namespace Orxv4m8p0i23502t0;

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
  const std::string expected = expectedShortText(text);
  if (expected.empty()) {
    require(id.empty(), "a text without 16 bytes did not give nil");
    return;
  }
  require(std::string(id.toShortString().stringAnsi()) == expected, "the identifier is not the first 16 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(orxfuzz::unitsFromBytes(data, size));
  check(orxfuzz::unitsFromBytePairs(data, size));
  return 0;
}
