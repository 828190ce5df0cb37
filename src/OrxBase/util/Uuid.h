// Uuid: the library's 128-bit identifier (RFC 4122), made at random, compared
// and ordered, written as the standard 36-character text and, for compact use
// in names and keys, as a 24-character short text.
//
// The value is held in the GUID layout: a 32-bit, two 16-bit fields and
// eight bytes. The standard text shows the three numbers in hexadecimal and
// then the bytes ("00112233-4455-6677-8899-aabbccddeeff"), in lower case.
// The short text is the Base64 form (URL-safe alphabet, with padding) of the
// 16-byte sequence that has the three numbers little-endian followed by the
// eight bytes: "MyIRAFVEd2aImaq7zN3u_w==" for the identifier above.
//
// Ordering is field by field, unsigned, which is the order of the standard
// texts. The nil identifier (all bits zero) is the default value.
//
// A Uuid is a value: one thread at a time per object; every operation is
// reentrant.
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API Uuid {
 public:
  // Nil.
  Uuid() noexcept = default;
  Uuid(const Uuid& other) noexcept = default;
  Uuid& operator=(const Uuid& other) noexcept = default;
  // As fromStr; nil when the text is not an identifier.
  explicit Uuid(const String& text);
  virtual ~Uuid();

  // Becomes nil.
  void clear() noexcept;
  // A shared nil identifier.
  static const Uuid& getNIL() noexcept;
  // Whether this is nil.
  bool empty() const noexcept;

  // A new random identifier (version 4, RFC 4122 variant) from the kernel's
  // random source; nil when the source cannot be read.
  static Uuid generate() noexcept;

  // The standard text in lower case.
  String str() const;
  // Empty text (NIL or EMPTY): becomes nil, true. Otherwise the standard text
  // of exactly 36 characters, hexadecimal digits in either case, no braces:
  // takes its value, true; anything else: false, and the value is kept.
  [[nodiscard]] bool fromStr(const String& text);

  // The 24-character short text, ending in "==".
  String toShortString() const;
  // Takes the first 16 bytes that the text decodes to as the byte sequence.
  // A text that is not Base64 or decodes to fewer than 16 bytes (the
  // unpadded 22-character form among them) makes the identifier nil, so a
  // caller sees the failure through empty(). Only the first 24 characters
  // are read (a text of any length costs no memory): of a longer text, those
  // count as its first 16 bytes, and one that cannot be Base64 by its length
  // or by padding among them gives nil.
  void fromShortString(const String& text);

  // -1, 0 or 1: the first three fields as unsigned numbers, then the eight
  // bytes one by one, unsigned.
  int compareTo(const Uuid& other) const noexcept;

  bool operator==(const Uuid& other) const noexcept { return compareTo(other) == 0; }
  bool operator!=(const Uuid& other) const noexcept { return compareTo(other) != 0; }
  bool operator<(const Uuid& other) const noexcept { return compareTo(other) < 0; }
  bool operator<=(const Uuid& other) const noexcept { return compareTo(other) <= 0; }
  bool operator>(const Uuid& other) const noexcept { return compareTo(other) > 0; }
  bool operator>=(const Uuid& other) const noexcept { return compareTo(other) >= 0; }

 private:
  // The byte sequence of the short text.
  void bytesFromValue(std::uint8_t (&bytes)[16]) const noexcept;
  void valueFromBytes(const std::uint8_t* bytes) noexcept;

  std::uint32_t timeLow_ = 0;
  std::uint16_t timeMid_ = 0;
  std::uint16_t timeHighAndVersion_ = 0;
  std::uint8_t clockSeqAndNode_[8] = {};
};

}  // namespace ORXBASE_NAMESPACE
