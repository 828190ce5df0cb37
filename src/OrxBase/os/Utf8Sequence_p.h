// One UTF-8 sequence decoded with every rule of the encoding: the one
// definition of well-formed UTF-8 for the library's codec (os/Utf.cpp,
// which takes it for the input its fast paths leave: ill-formed or cut
// short) and for the resource compiler orxrc, which refuses what the codec
// would replace. Header-only and free of the library, so orxrc uses it
// without linking the library.
#pragma once

#include <cstdint>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::detail {

inline constexpr char32_t kUtf8Replacement = U'\uFFFD';

// A code point decoded from UTF-8 and the number of bytes it took; an
// ill-formed sequence gives U+FFFD for its maximal subpart (wellFormed
// false).
struct Utf8Sequence {
  char32_t codePoint;
  unsigned length;
  bool wellFormed;
};

// Decodes the sequence at text (whose lead byte is not ASCII; text < end).
// An ill-formed sequence gives one U+FFFD for its maximal subpart: the
// longest prefix that starts some well-formed sequence, or else the single
// lead byte. That way a damaged character never swallows the well-formed
// one that follows it.
inline Utf8Sequence decodeUtf8Sequence(const unsigned char* text, const unsigned char* end) noexcept {
  const unsigned lead = *text;
  // The bytes of a sequence after its lead, and the range that its second
  // byte must lie in; that range is what excludes overlong forms,
  // surrogates and code points above U+10FFFF.
  unsigned trailing = 0;
  unsigned low = 0x80, high = 0xBF;
  char32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    codePoint = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, C0/C1 (always overlong) or F5..FF.
    return {kUtf8Replacement, 1, false};
  }
  for (unsigned i = 1; i <= trailing; ++i) {
    if (text + i == end || text[i] < low || text[i] > high) return {kUtf8Replacement, i, false};
    codePoint = (codePoint << 6) | (text[i] & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return {codePoint, trailing + 1, true};
}

}  // namespace ORXBASE_NAMESPACE::detail
