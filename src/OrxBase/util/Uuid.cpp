// Identifiers: random generation, the standard and short texts, ordering.
#include "OrxBase/util/Uuid.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "OrxBase/os/Random.h"
#include "OrxBase/util/Base64Converter.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr int kTextLength = 36;
constexpr int kShortBytes = 16;
// The characters of the short text: the 16 bytes in Base64 with its padding.
constexpr std::size_t kShortChars = 24;
constexpr char16_t kHexDigits[] = u"0123456789abcdef";

bool isHyphenPosition(int i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int valueOfHexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

template <class T>
int compareUnsigned(T a, T b) {
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

}  // namespace

Uuid::Uuid(const String& text) {
  if (!fromStr(text)) clear();
}

Uuid::~Uuid() = default;

void Uuid::clear() noexcept { *this = Uuid(); }

const Uuid& Uuid::getNIL() noexcept {
  // A function-local static: its first uses may race, the language makes
  // one of them construct it and the others wait.
  static const Uuid nil;
  return nil;
}

bool Uuid::empty() const noexcept { return compareTo(getNIL()) == 0; }

Uuid Uuid::generate() noexcept {
  std::uint8_t bytes[kShortBytes];
  Uuid id;
  if (!fillRandomBytes(bytes, sizeof bytes)) return id;
  id.valueFromBytes(bytes);
  // RFC 4122 section 4.4: version 4 in the top four bits of the third field,
  // the variant 10 in the top two bits of the first byte after it.
  id.timeHighAndVersion_ = static_cast<std::uint16_t>((id.timeHighAndVersion_ & 0x0FFF) | 0x4000);
  id.clockSeqAndNode_[0] = static_cast<std::uint8_t>((id.clockSeqAndNode_[0] & 0x3F) | 0x80);
  return id;
}

String Uuid::str() const {
  char16_t text[kTextLength];
  char16_t* out = text;
  const auto putHex = [&out](std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 15];
  };
  putHex(timeLow_, 8);
  *out++ = u'-';
  putHex(timeMid_, 4);
  *out++ = u'-';
  putHex(timeHighAndVersion_, 4);
  *out++ = u'-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) *out++ = u'-';
    putHex(clockSeqAndNode_[i], 2);
  }
  return String(text, kTextLength);
}

bool Uuid::fromStr(const String& text) {
  if (text.length() == 0) {
    clear();
    return true;
  }
  if (text.length() != kTextLength) return false;
  // The 32 digits as 16 bytes in text order, then into the fields.
  std::uint8_t digits[kShortBytes] = {};
  int digitCount = 0;
  for (int i = 0; i < kTextLength; ++i) {
    const char16_t c = text[i];
    if (isHyphenPosition(i)) {
      if (c != u'-') return false;
      continue;
    }
    const int value = valueOfHexDigit(c);
    if (value < 0) return false;
    digits[digitCount / 2] = static_cast<std::uint8_t>((digits[digitCount / 2] << 4) | value);
    ++digitCount;
  }
  timeLow_ =
      (std::uint32_t{digits[0]} << 24) | (std::uint32_t{digits[1]} << 16) | (std::uint32_t{digits[2]} << 8) | digits[3];
  timeMid_ = static_cast<std::uint16_t>((digits[4] << 8) | digits[5]);
  timeHighAndVersion_ = static_cast<std::uint16_t>((digits[6] << 8) | digits[7]);
  std::memcpy(clockSeqAndNode_, digits + 8, sizeof clockSeqAndNode_);
  return true;
}

void Uuid::bytesFromValue(std::uint8_t (&bytes)[16]) const noexcept {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(timeLow_ >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(timeMid_ >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(timeHighAndVersion_ >> (8 * i));
  std::memcpy(bytes + 8, clockSeqAndNode_, sizeof clockSeqAndNode_);
}

void Uuid::valueFromBytes(const std::uint8_t* bytes) noexcept {
  timeLow_ = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
             (std::uint32_t{bytes[3]} << 24);
  timeMid_ = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
  timeHighAndVersion_ = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
  std::memcpy(clockSeqAndNode_, bytes + 8, sizeof clockSeqAndNode_);
}

String Uuid::toShortString() const {
  std::uint8_t bytes[kShortBytes];
  bytesFromValue(bytes);
  return Base64Converter::encodeToBase64(bytes, kShortBytes);
}

void Uuid::fromShortString(const String& text) {
  // Only the short form's 24 characters are read, whatever the text's
  // length: they hold the 16 bytes that count. A longer text keeps the rules
  // that decoding all of it had for them: its length is a multiple of 4 and
  // its padding can only come at its end, past them.
  const std::u16string_view units = text.view();
  const std::size_t length = units.size();
  const std::size_t read = std::min<std::size_t>(length, kShortChars);
  char narrow[kShortChars];
  for (std::size_t i = 0; i < read; ++i) {
    const char16_t c = units[i];
    const bool padding = c == u'=';
    if (c == 0 || c > 0x7F || (padding && length > kShortChars)) {
      clear();
      return;
    }
    narrow[i] = static_cast<char>(c);
  }
  std::uint8_t bytes[Base64Converter::getBinaryDataLength(kShortChars)];
  const int decoded =
      length % 4 != 0 ? -1 : Base64Converter::decodeFromBase64(narrow, static_cast<std::uint32_t>(read), bytes);
  if (decoded < kShortBytes) {
    clear();
    return;
  }
  valueFromBytes(bytes);
}

int Uuid::compareTo(const Uuid& other) const noexcept {
  if (const int c = compareUnsigned(timeLow_, other.timeLow_)) return c;
  if (const int c = compareUnsigned(timeMid_, other.timeMid_)) return c;
  if (const int c = compareUnsigned(timeHighAndVersion_, other.timeHighAndVersion_)) return c;
  for (int i = 0; i < 8; ++i) {
    if (const int c = compareUnsigned(clockSeqAndNode_[i], other.clockSeqAndNode_[i])) return c;
  }
  return 0;
}

}  // namespace ORXBASE_NAMESPACE
