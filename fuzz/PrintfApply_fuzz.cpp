// Fuzz target of printf_apply's format walker. The input is the format (each
// byte one character, and each pair of bytes one UTF-16 code unit, up to the
// first NUL). The values are fixed: four pointers to wide texts, eight
// doubles and four long doubles, all of which the call passes where a
// variable argument list finds them whatever conversion reads them (the
// pointers in the integer registers, the doubles in the vector registers,
// the long doubles in memory), so a format reads only values that were
// passed as long as it takes at most four integer-class values: formats
// with more than four '%' and '*' in all are skipped.
//
// - formatting never crashes or reads or writes out of bounds (ASan);
// - the text is at most 32768 characters;
// - a format without '%' is its own text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "OrxBase/text/OrxString.h"
#include "OrxBase/text/OrxString_p.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

constexpr std::size_t LIMIT = 32768;

void check(std::u16string format) {
  format = format.substr(0, format.find(u'\0'));
  const auto marks = std::count(format.begin(), format.end(), u'%') + std::count(format.begin(), format.end(), u'*');
  if (marks > 4) return;
  static const char16_t* const texts[] = {u"wide", u"", u"\u00e9t\u00e9 \U0001F600",
                                          u"a longer text of forty characters here"};
  String s(u"previous text");
  detail::StringFormatAccess::printfApply(s, format.c_str(), texts[0], texts[1], texts[2], texts[3], 0.0, -1.5, 1e300,
                                          5e-324, 123456.789, -0.0, 3.0, 42.0, 1.0L, -2.5L, 1e30L, 7.0L);
  require(static_cast<std::size_t>(s.length()) <= LIMIT, "the text is longer than the limit");
  if (format.find(u'%') == std::u16string::npos) {
    require(s.view() == std::u16string_view(format).substr(0, LIMIT), "a format without conversions is not its text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(orxfuzz::unitsFromBytes(data, size));
  check(orxfuzz::unitsFromBytePairs(data, size));
  return 0;
}
