// UTF-8 <-> UTF-16 conversion: the library's "system code page" is UTF-8 and
// its wide characters are UTF-16 code units (char16_t).
//
// Both directions replace every invalid sequence (malformed or truncated
// UTF-8, overlong forms, encoded surrogates, code points above U+10FFFF,
// unpaired UTF-16 surrogates) with U+FFFD, so only empty input converts to
// empty output and no input is ever rejected. Ill-formed UTF-8 gives one
// U+FFFD per maximal subpart, as ICU, Python and the WHATWG encoding rules
// do: the bytes that start a well-formed sequence but stop short of one give
// a single U+FFFD, every other bad byte one of its own, and no well-formed
// character is ever swallowed. So "\xF0\x9F\x98" "A" gives U+FFFD 'A', the
// overlong "\xC0\xAF" and the encoded surrogate "\xED\xA0\x80" give one
// U+FFFD per byte.
//
// The output is always well-formed, so converting it back and forth again
// gives the same text, and well-formed input converts back exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Converting UTF-8 never yields more UTF-16 code units than it has bytes.
constexpr std::size_t maxUtf16LengthFromUtf8(std::size_t utf8Bytes) { return utf8Bytes; }
// Converting UTF-16 never yields more than three bytes per code unit (an
// unpaired surrogate becomes the three bytes of U+FFFD).
constexpr std::size_t maxUtf8LengthFromUtf16(std::size_t utf16Units) { return 3 * utf16Units; }

// The converted text, in a string of exactly its size.
ORXBASE_API std::u16string utf16FromUtf8(std::string_view text);
ORXBASE_API std::string utf8FromUtf16(std::u16string_view text);

// Convert into a caller's buffer that holds at least maxUtf16LengthFromUtf8 /
// maxUtf8LengthFromUtf16 elements; return the number of elements written.
// The conversion may use the whole buffer as scratch room: what it holds past
// the returned count afterwards is unspecified. A buffer of the exact length
// is not enough.
ORXBASE_API std::size_t utf16FromUtf8(std::string_view text, char16_t* out);
ORXBASE_API std::size_t utf8FromUtf16(std::u16string_view text, char* out);

// The exact lengths that the conversions above produce.
ORXBASE_API std::size_t utf16LengthFromUtf8(std::string_view text);
ORXBASE_API std::size_t utf8LengthFromUtf16(std::u16string_view text);

}  // namespace ORXBASE_NAMESPACE
