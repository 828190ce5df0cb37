// The byte layout of a language module (the container that LanguageModule.h
// describes): the one definition that the library's reader and the resource
// compiler orxrc, which writes the files, both take. It is header-only and
// needs nothing of the library, so orxrc uses it without linking the
// library.
//
// All numbers are little-endian. The header: the magic "ORXLANG\0", the
// format version, the number of entries, the offset and size of the name
// area. Then the entries, sorted by (type, name, language), each a type and
// a name field (a number, or the text flag with the offset of a
// NUL-terminated UTF-16 name in the name area), the language, two reserved
// bytes that are zero, and the offset and size of the resource's bytes,
// which start on an 8-byte boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::detail {

inline constexpr unsigned char kLanguageModuleMagic[8] = {'O', 'R', 'X', 'L', 'A', 'N', 'G', 0};
inline constexpr std::uint32_t kLanguageModuleVersion = 1;
inline constexpr std::uint32_t kLanguageModuleTextFlag = 0x80000000u;
inline constexpr std::size_t kLanguageModuleMaxNameUnits = 255;
inline constexpr std::size_t kLanguageModuleDataAlignment = 8;

// Where the header's fields are, and its size.
struct LanguageModuleHeaderField {
  static constexpr std::size_t version = 8;
  static constexpr std::size_t count = 12;
  static constexpr std::size_t namesOffset = 16;
  static constexpr std::size_t namesSize = 20;
};
inline constexpr std::size_t kLanguageModuleHeaderSize = 24;

// Where an entry's fields are, from the entry's start, and its size.
struct LanguageModuleEntryField {
  static constexpr std::size_t type = 0;
  static constexpr std::size_t name = 4;
  static constexpr std::size_t language = 8;
  static constexpr std::size_t reserved = 10;
  static constexpr std::size_t dataOffset = 12;
  static constexpr std::size_t dataSize = 16;
};
inline constexpr std::size_t kLanguageModuleEntrySize = 20;

}  // namespace ORXBASE_NAMESPACE::detail
