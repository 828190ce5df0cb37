// Fuzz target of the String escapes. Every input is taken as UTF-16 code
// units (native byte order) and as UTF-8, each up to its first NUL, and
// treated with and without the unicode escapes:
//
// - escToControls either converts the text exactly as a plain decoder of the
//   escape rules does, or returns the position of the backslash of the first
//   invalid sequence and leaves the text exactly as it was;
// - controlsToEsc gives the expected length (pure ASCII with unicode), and
//   escToControls turns its output back into the text it started from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/text/OrxString.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

struct Decoded {
  int invalidAt = -1;
  std::u16string text;
};

// The escape rules, one character at a time.
Decoded referenceDecode(std::u16string_view text, bool unicode) {
  Decoded result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\\' || i + 1 == text.size()) {
      result.text += c;
      continue;
    }
    const char16_t next = text[i + 1];
    if (next == u'n' || next == u'r' || next == u'"' || next == u'\\') {
      result.text += next == u'n' ? u'\n' : next == u'r' ? u'\r' : next;
      ++i;
    } else if (next == u'u' && !unicode) {
      result.text += u"\\u";
      ++i;
    } else if (next == u'u' && i + 5 < text.size() && hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0 &&
               hexDigit(text[i + 4]) >= 0 && hexDigit(text[i + 5]) >= 0) {
      result.text += static_cast<char16_t>(hexDigit(text[i + 2]) << 12 | hexDigit(text[i + 3]) << 8 |
                                           hexDigit(text[i + 4]) << 4 | hexDigit(text[i + 5]));
      i += 5;
    } else {
      result.invalidAt = static_cast<int>(i);
      return result;
    }
  }
  // A decoded NUL ends the text.
  result.text.resize(std::char_traits<char16_t>::length(result.text.c_str()));
  return result;
}

void checkEscToControls(const String& original, bool unicode) {
  const std::u16string text(original.view());
  const Decoded expected = referenceDecode(text, unicode);
  String s(original);
  const int result = s.escToControls(unicode);
  require(result == expected.invalidAt, "escToControls reports another position than the rules give");
  if (result >= 0) {
    require(s.view() == text, "an invalid sequence changed the text");
    require(s.str() == original.str(), "an invalid sequence replaced the block");
    require(text[static_cast<std::size_t>(result)] == u'\\', "the position is not a backslash");
    return;
  }
  require(s.view() == expected.text, "escToControls decodes unlike the rules");
  require(original.view() == text, "escToControls changed a shared block");
}

void checkRoundTrip(const String& original, bool unicode) {
  std::size_t expectedLength = 0;
  for (const char16_t c : original.view()) {
    const bool escaped = c == u'\n' || c == u'\r' || c == u'"' || c == u'\\';
    expectedLength += escaped ? 2 : unicode && c > 0x7F ? 6 : 1;
  }
  String s(original);
  s.controlsToEsc(unicode);
  require(static_cast<std::size_t>(s.length()) == expectedLength, "controlsToEsc gives another length");
  if (unicode) {
    for (const char16_t c : s.view()) require(c <= 0x7F, "controlsToEsc left a unit above U+007F");
  }
  require(s.escToControls(unicode) == -1, "the output of controlsToEsc does not convert back");
  require(s.view() == original.view(), "controlsToEsc does not round-trip");
}

void checkText(const String& s) {
  for (const bool unicode : {true, false}) {
    checkEscToControls(s, unicode);
    checkRoundTrip(s, unicode);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string units = orxfuzz::unitsFromBytePairs(data, size);
  checkText(String(units.c_str()));

  const std::string bytes(orxfuzz::bytesOf(data, size));
  checkText(String(bytes.c_str()));
  return 0;
}
