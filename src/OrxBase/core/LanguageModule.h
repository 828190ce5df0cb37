// Language modules: data-only files that hold a module's resources in one
// language (its texts, its header of symbols, ...), installed next to the
// program, one per language. The localization services find them
// (platform/Localization.h) and the module registry looks resources up in
// them before the module's own. Opening one reads the file whole into memory
// and validates it completely before the first lookup; lookups read only
// that copy, never the file, so a file that is rewritten, truncated or
// replaced while it is open changes nothing of what the opened module gives
// and cannot make a lookup fault. A file that is not a valid language module,
// or that cannot be loaded (not a regular file, too large for the memory
// left), is treated as no language module.
//
// File names: the module's name, the language's three-letter abbreviation
// and ".orxlang" (OrxBaseDEU.orxlang), written by orxrc from a manifest of
// the same form as a module's compiled-in resources (orx_add_language_module
// in the installed CMake package).
//
// The container format, version 1. All numbers are unsigned little-endian.
//
//   offset  size  field
//   0       8     magic "ORXLANG" followed by a byte 0
//   8       4     format version, 1
//   12      4     entry count N
//   16      4     name area offset
//   20      4     name area size in bytes
//   24      20*N  entry table
//
// An entry:
//
//   0   4  type: a number (at most 0xFFFF), or with bit 31 set a text whose
//          offset into the name area is in bits 0-30
//   4   4  name: the same encoding
//   8   2  language id (0: neutral)
//   10  2  reserved, 0
//   12  4  data offset from the start of the file
//   16  4  data size in bytes
//
// A text in the name area is UTF-16LE, 1 to 255 code units ended by a unit
// 0, and lies wholly inside the area. Entries are sorted strictly by type,
// then name, then language: numbers before texts, numbers by value, texts by
// their code units with a-z folded to A-Z (a prefix first); so a resource
// appears at most once per language. The entry table, the name area and
// every entry's data lie inside the file; they may share bytes. Version 1
// readers refuse every other version.
#pragma once

#include <cstddef>
#include <string>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/WinTypes.h"

namespace ORXBASE_NAMESPACE {

// Opens the language module at the native path; its handle, or null when
// the file is missing, unreadable, not a valid language module or more than
// the memory left can hold.
ORXBASE_API HINSTANCE loadLanguageModule(const std::string& path) noexcept;
// Closes an opened language module; false for a handle that names none.
ORXBASE_API bool freeLanguageModule(HINSTANCE handle) noexcept;
// Whether the handle names an opened language module.
ORXBASE_API bool isLanguageModule(HINSTANCE handle) noexcept;

// Whether the bytes form a valid language module (every rule above).
ORXBASE_API bool isValidLanguageModuleImage(const unsigned char* data, std::size_t size);

}  // namespace ORXBASE_NAMESPACE
