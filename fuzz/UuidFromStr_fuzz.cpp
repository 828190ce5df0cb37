// Fuzz target of Uuid::fromStr. The input is taken twice as a text: each
// byte as one character (to reach the standard form often) and each pair of
// bytes as one UTF-16 code unit (to reach every character). Checked against
// the rules written plainly: a text is taken exactly when it is empty or the
// standard form, a taken text reads back as itself in lower case, and a
// rejected one leaves the identifier as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "OrxBase/util/Uuid.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

bool isHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

bool isStandardForm(const std::u16string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != u'-' : !isHex(text[i])) return false;
  }
  return true;
}

std::u16string lowerCase(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

void check(const std::u16string& units) {
  // The String drops a final NUL of the units it is given; the rules apply
  // to the text it holds.
  const String input(units.data(), static_cast<int>(units.size()));
  const std::u16string text(input.view());
  const Uuid before = Uuid::generate();
  Uuid id = before;
  const bool taken = id.fromStr(input);
  require(taken == (text.empty() || isStandardForm(text)), "fromStr took the wrong texts");
  if (!taken) {
    require(id == before, "a rejected text changed the identifier");
    require(Uuid(input).empty(), "the constructor of a rejected text is not nil");
    return;
  }
  if (text.empty()) {
    require(id.empty(), "the empty text is not nil");
    return;
  }
  require(std::u16string(id.str().view()) == lowerCase(text), "a taken text does not read back");
  require(Uuid(input) == id, "the constructor differs from fromStr");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(orxfuzz::unitsFromBytes(data, size));
  check(orxfuzz::unitsFromBytePairs(data, size));
  return 0;
}
