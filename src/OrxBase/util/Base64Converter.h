// Base64Converter: the library's Base64 codec for byte buffers, behind the
// short text of identifiers and offered for any bytes.
//
// It uses the URL- and filename-safe alphabet (A-Z, a-z, 0-9, then "-" for
// 62 and "_" for 63) with "=" padding, so that encoded texts can stand in
// file names and keys. The texts are narrow (char) and pure ASCII.
//
// Encoding writes groups of four characters for every three bytes, a final
// byte as two characters and "==", a final pair as three characters and
// "=", then a terminating zero.
//
// Decoding takes only whole padded texts: an empty text gives 0 bytes, a
// text whose length is not a multiple of 4 gives -1. Up to two "=" at the
// end are padding; any other character outside the alphabet ("+" and "/"
// of the standard alphabet, white space, an "=" anywhere else) gives -1.
// The bits that a final group carries beyond its last byte are not checked,
// so "YR==" decodes like "YQ==": re-encoding a decoded text gives the
// canonical text of the same bytes, which need not be the text decoded.
//
// Counts are 32-bit, and the results are int: a count whose result would
// not fit an int gives -1 without touching the destination.
//
// The caller owns the buffers. Encoding needs getEncodedDataLength(n)
// characters of room for n bytes, decoding getBinaryDataLength(n) bytes for
// n characters; neither ever writes outside that room. A successful decoding
// writes exactly the bytes it returns; one that fails leaves what it wrote
// before it met the bad character.
//
// Forms of these operations for the library's String are overloads of the
// same names. Encoding gives the narrow text as a String. Decoding reads the
// String's UTF-16 units themselves, without a narrow copy, by the steps of
// the buffer form: for a text of ASCII characters it returns and writes
// exactly what the buffer form does for the same characters, at nearly its
// speed. A character outside ASCII (never Base64) or a NUL gives -1 before
// anything is written; a caller sizes the room by the String's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API Base64Converter {
 public:
  Base64Converter() = delete;

  // Room for encoding byteCount bytes: (byteCount + 2) / 3 * 4 characters
  // plus one for the terminating zero. Computed in size_t, so it never
  // wraps.
  static constexpr std::size_t getEncodedDataLength(std::uint32_t byteCount) {
    return (std::size_t{byteCount} + 2) / 3 * 4 + 1;
  }
  // Room for decoding charCount characters: charCount / 4 * 3 + 2 bytes.
  static constexpr std::size_t getBinaryDataLength(std::uint32_t charCount) {
    return std::size_t{charCount} / 4 * 3 + 2;
  }

  // Writes the encoding of byteCount bytes and a terminating zero to
  // destination; returns the characters written, not counting the zero.
  static int encodeToBase64(const std::uint8_t* source, std::uint32_t byteCount, char* destination);

  // Decodes charCount characters into destination; returns the bytes
  // decoded, or -1 for invalid input.
  static int decodeFromBase64(const char* source, std::uint32_t charCount, std::uint8_t* destination);

  // The encoding of byteCount bytes as a String; NIL for a count whose
  // encoding would not fit an int.
  static String encodeToBase64(const std::uint8_t* source, std::uint32_t byteCount);

  // Decodes the String's text into destination, which holds
  // getBinaryDataLength(source.length()) bytes; returns the bytes decoded,
  // or -1 for invalid input: a character outside ASCII or a NUL among the
  // characters gives -1 before anything is written. NIL decodes as empty.
  static int decodeFromBase64(const String& source, std::uint8_t* destination);
};

}  // namespace ORXBASE_NAMESPACE
