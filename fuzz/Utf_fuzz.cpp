// Fuzz target of the UTF-8 <-> UTF-16 codec. Every input is taken both as
// UTF-8 and as UTF-16 (native byte order): the conversions must stay within
// their bounds, agree with the length functions and the string forms, and
// give well-formed text that converts back without change. utf8cpp tells
// which inputs are well-formed UTF-8; those must come back byte for byte and
// decode as utf8cpp decodes them.
#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/os/Utf.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Converts exactly sized input into room of exactly the bound, so that the
// sanitizers see any access past either.
std::u16string checkedUtf16FromUtf8(std::string_view text) {
  std::vector<char16_t> out(maxUtf16LengthFromUtf8(text.size()));
  const std::size_t units = utf16FromUtf8(text, out.data());
  require(units <= out.size(), "UTF-16 longer than its bound");
  require(units == utf16LengthFromUtf8(text), "UTF-16 length differs from the conversion");
  require((units == 0) == text.empty(), "non-empty UTF-8 gave empty UTF-16");
  std::u16string result(out.data(), units);
  require(utf16FromUtf8(text) == result, "string form differs from the buffer form (UTF-16)");
  return result;
}

std::string checkedUtf8FromUtf16(std::u16string_view text) {
  std::vector<char> out(maxUtf8LengthFromUtf16(text.size()));
  const std::size_t bytes = utf8FromUtf16(text, out.data());
  require(bytes <= out.size(), "UTF-8 longer than its bound");
  require(bytes == utf8LengthFromUtf16(text), "UTF-8 length differs from the conversion");
  require((bytes == 0) == text.empty(), "non-empty UTF-16 gave empty UTF-8");
  std::string result(out.data(), bytes);
  require(utf8FromUtf16(text) == result, "string form differs from the buffer form (UTF-8)");
  require(utf8::is_valid(result.begin(), result.end()), "UTF-8 output is ill-formed");
  return result;
}

void checkAsUtf8(std::string_view bytes) {
  const std::u16string utf16 = checkedUtf16FromUtf8(bytes);
  const std::string utf8 = checkedUtf8FromUtf16(utf16);
  require(checkedUtf16FromUtf8(utf8) == utf16, "decoded UTF-8 does not round-trip");
  if (!utf8::is_valid(bytes.begin(), bytes.end())) return;
  require(utf8 == bytes, "well-formed UTF-8 does not round-trip exactly");
  std::u16string reference;
  utf8::utf8to16(bytes.begin(), bytes.end(), std::back_inserter(reference));
  require(utf16 == reference, "well-formed UTF-8 decodes unlike utf8cpp");
}

void checkAsUtf16(const std::uint8_t* data, std::size_t size) {
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
  const std::u16string_view text(units.data(), units.size());
  const std::u16string back = checkedUtf16FromUtf8(checkedUtf8FromUtf16(text));
  // Every unit comes back but an unpaired surrogate, which becomes U+FFFD.
  require(back.size() == text.size(), "UTF-16 round trip changed the length");
  for (std::size_t i = 0; i < text.size(); ++i)
    require(back[i] == text[i] || (isSurrogate(text[i]) && back[i] == u'\uFFFD'), "UTF-16 round trip changed a unit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkAsUtf8(orxfuzz::bytesOf(data, size));
  checkAsUtf16(data, size);
  return 0;
}
