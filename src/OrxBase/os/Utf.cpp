// Placeholder: ASCII only, replaced by the real codec.
#include "OrxBase/os/Utf.h"

namespace Orxv4m8p0i23502t0 {

std::size_t utf16FromUtf8(std::string_view text, char16_t* out) {
  for (char c : text) *out++ = static_cast<unsigned char>(c) < 0x80 ? char16_t(c) : u'\uFFFD';
  return text.size();
}
std::size_t utf8FromUtf16(std::u16string_view text, char* out) {
  for (char16_t c : text) *out++ = c < 0x80 ? char(c) : '?';
  return text.size();
}
std::size_t utf16LengthFromUtf8(std::string_view text) { return text.size(); }
std::size_t utf8LengthFromUtf16(std::u16string_view text) { return text.size(); }
std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string r(text.size(), u'\0');
  r.resize(utf16FromUtf8(text, r.data()));
  return r;
}
std::string utf8FromUtf16(std::u16string_view text) {
  std::string r(text.size(), '\0');
  r.resize(utf8FromUtf16(text, r.data()));
  return r;
}

}  // namespace Orxv4m8p0i23502t0
