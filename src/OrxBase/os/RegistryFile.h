// The values file of a registry key: the text in which the registry store
// keeps the named values of one key, and the rules for the names of keys and
// values that every registry store shares.
//
// The file is UTF-8 text in the syntax of the well-known registry export
// files, so that a person can read and edit it with ordinary tools:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Vandrel\orxscan\Settings]
//   @="the default value"
//   "GUILanguage"=str(2):"enu"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,ff
//   "List"=hex(7):61,00,00,00,00,00
//
// A quoted text is a value of type 1 and str(2):"..." one of type 2
// (expandable text); either is written so only when the data is exactly a
// text with one terminating zero and no control characters, otherwise the
// bytes are written as hex(1): or hex(2):. dword: is type 4 with four bytes;
// hex: is type 3 and hex(N): type N (N hexadecimal). In quoted texts and
// names, \\ and \" stand for a backslash and a quote; no other escape exists.
// Hex bytes may go on over several lines, each but the last ending in a
// backslash, as exported files do. Lines starting with ';' are comments. The
// section line names the key for a reader; the store goes by the file's
// place, not by that name.
//
// The reader is strict: a file that breaks any rule (unknown header, a bad
// escape, a byte that is not two hex digits, invalid UTF-8, a name twice, a
// value or name beyond the limits below, more than one section) gives false
// and no values at all, never a part of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Limits of the registry model. A key name component has at most 255
// characters (and, as a file name here, at most 255 bytes); a value
// name at most 16383; a value at most 1 MiB; a values file at most 64 MiB.
inline constexpr std::size_t registryMaxKeyNameLength = 255;
inline constexpr std::size_t registryMaxValueNameLength = 16383;
inline constexpr std::size_t registryMaxValueBytes = std::size_t{1} << 20;
inline constexpr std::size_t registryMaxFileBytes = std::size_t{64} << 20;

// The value types with a name of their own in the file.
inline constexpr std::uint32_t registryTypeText = 1;
inline constexpr std::uint32_t registryTypeExpandableText = 2;
inline constexpr std::uint32_t registryTypeBinary = 3;
inline constexpr std::uint32_t registryTypeNumber = 4;

// The header line that every values file starts with.
inline constexpr std::string_view registryFileHeader = "Windows Registry Editor Version 5.00";

struct RegistryValue {
  std::u16string name;  // empty: the key's default value, written @
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;

  friend bool operator==(const RegistryValue& a, const RegistryValue& b) = default;
};

// The order and equality of key and value names: the ASCII letters compare
// without case, every other code unit as it is. The same on every machine,
// whatever tables its C library has, so that a store never changes which
// names are one.
ORXBASE_API int compareRegistryNames(std::u16string_view a, std::u16string_view b) noexcept;

// A key name component: 1 to 255 code units, well-formed UTF-16, no NUL, no
// control character, no '\', not "." or "..", and at most 255 bytes as a
// file name (UTF-8, with each '%' written as the three bytes "%25" and each
// '/' as "%2F"). Only '\' separates the components of a key path: '/' is an
// ordinary character of a name, as in "application/json".
ORXBASE_API bool isValidRegistryKeyName(std::u16string_view name) noexcept;
// A value name: at most 16383 code units of well-formed UTF-16 without
// control characters (empty is the default value).
ORXBASE_API bool isValidRegistryValueName(std::u16string_view name) noexcept;

// Reads a values file. On success the values come sorted by
// compareRegistryNames; on any fault the result is false and values is empty.
[[nodiscard]] ORXBASE_API bool parseRegistryValues(std::string_view text, std::vector<RegistryValue>& values);

// The text of a values file with the given values (sorted by the caller,
// names valid) under a section line naming keyPath.
ORXBASE_API std::string formatRegistryValues(std::u16string_view keyPath, const std::vector<RegistryValue>& values);

}  // namespace ORXBASE_NAMESPACE
