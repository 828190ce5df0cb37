/*
 * Turns the six bytes into text and back, in a hexadecimal and a decimal form. When reading, the
 * presence of ":" alone selects the decimal form.
 */
#include "OrxBase/platform/MACAddress.h"

#include "OrxBase/os/CharClass.h"

namespace ORXBASE_NAMESPACE {

bool MACAddress::isValid() const noexcept {
  for (const std::uint8_t byte : bytes_) {
    if (byte != 0) return true;
  }
  return false;
}

String MACAddress::asString(bool hex) const {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  String text = String::EMPTY;
  for (unsigned int i = 0; i < SIZE; ++i) {
    if (hex) {
      text += kDigits[bytes_[i] >> 4];
      text += kDigits[bytes_[i] & 0xF];
    } else {
      if (i != 0) text += u':';
      text += static_cast<unsigned>(bytes_[i]);
    }
  }
  return text;
}

void MACAddress::setFromString(const String& text) {
  if (text.length() == 0) return;
  if (text.find(u':') >= 0) {
    String rest = text;
    for (unsigned int i = 0; i < SIZE; ++i) {
      if (i != 0) {
        char16_t separator = 0;
        rest >> separator;
      }
      unsigned number = 0;
      rest >> number;
      // Just the low 8 bits are kept, so 256 is stored as 0 and 300 as 44.
      bytes_[i] = static_cast<std::uint8_t>(number & 0xFF);
    }
    return;
  }
  if (text.length() < 12) return;
  for (unsigned int i = 0; i < SIZE; ++i) {
    const int high = hexDigitValue(text[static_cast<int>(2 * i)]);
    const int low = hexDigitValue(text[static_cast<int>(2 * i + 1)]);
    // The first digit decides: "1A" gives 1 * 16 + 10 = 26, "7G" gives 7, and "G7" gives 0
    // although its second digit is valid.
    if (high < 0) {
      bytes_[i] = 0;
    } else {
      bytes_[i] = static_cast<std::uint8_t>(low < 0 ? high : high * 16 + low);
    }
  }
}

}  // namespace ORXBASE_NAMESPACE
