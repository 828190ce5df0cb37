// Fuzz target of the MAC address texts. The input, as UTF-8, is read into a
// MAC that starts with known bytes: an empty text and a short text without
// ":" change nothing, a long one without ":" gives the bytes of its
// hexadecimal groups, and whatever comes out writes both text forms that read
// back to the same MAC.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/MACAddress.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A String ends at its first NUL, so the text does too.
  std::u16string text = utf16FromUtf8(orxfuzz::bytesOf(data, size));
  text.resize(std::min(text.size(), text.find(u'\0')));
  const MACAddress start(1, 2, 3, 4, 5, 6);
  MACAddress mac = start;
  mac.setFromString(String(text.c_str(), static_cast<int>(text.size())));
  const bool colon = text.find(u':') != std::u16string::npos;
  if (text.empty() || (!colon && text.size() < 12)) require(mac == start, "a text without a MAC changed it");
  if (!colon && text.size() >= 12) {
    for (unsigned i = 0; i < 6; ++i) {
      const int high = hexDigit(text[2 * i]);
      const int low = hexDigit(text[2 * i + 1]);
      const int expected = high < 0 ? 0 : low < 0 ? high : 16 * high + low;
      require(mac[i] == expected, "a hexadecimal group read wrongly");
    }
  }
  for (const bool hex : {true, false}) {
    MACAddress back;
    back.setFromString(mac.asString(hex));
    require(back == mac, hex ? "the hexadecimal form does not read back" : "the decimal form does not read back");
  }
  return 0;
}
