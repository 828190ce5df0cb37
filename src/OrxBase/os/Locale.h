// Locales: the table of the languages that the suite ships, and the calling
// thread's locale.
//
// A language is named by its three-letter abbreviation (ENU for English
// (United States), DEU for German (Germany)) and identified by a 16-bit
// language id (0x0409, 0x0407): the low 10 bits are the primary language,
// the upper 6 bits the sublanguage. A locale id carries a language id in its
// low 16 bits and a sort order in bits 16 to 19. The table holds the major
// European and East Asian languages; its first row for a primary language is
// that language's default (DEU for German).
//
// The thread locale is a per-thread setting. A thread starts with the
// process's locale, taken once from the environment the way POSIX programs
// choose their message language: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty ("de_AT.UTF-8" gives 0x0C07, a bare "de" the
// default German 0x0407). A value that the table does not know, "C",
// "POSIX" and no value at all give English (United States).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

struct LocaleInfo {
  std::uint16_t langId;
  const char16_t* abbreviation;  // three capital letters
  const char* posixName;         // language_TERRITORY
};

// Every row, defaults of a primary language first among its rows.
ORXBASE_API std::span<const LocaleInfo> localeTable() noexcept;

// The row of a language id, of an abbreviation (any letter case), or null.
// A primary language without sublanguage (0x0007) gives its default row.
ORXBASE_API const LocaleInfo* localeFromLangId(std::uint16_t langId) noexcept;
ORXBASE_API const LocaleInfo* localeFromAbbreviation(std::u16string_view abbreviation) noexcept;

// The language id of a POSIX locale name (language[_TERRITORY][.codeset]
// [@modifier]), or 0xFFFF when the table does not know it.
ORXBASE_API std::uint16_t langIdFromPosixLocale(std::string_view name) noexcept;

// The language id of the process's environment (see above).
ORXBASE_API std::uint16_t langIdFromEnvironment() noexcept;

// The calling thread's locale id, and a new one for it (for tests, and for
// programs that let the user choose).
ORXBASE_API std::uint32_t getThreadLocale() noexcept;
ORXBASE_API void setThreadLocale(std::uint32_t locale) noexcept;

}  // namespace ORXBASE_NAMESPACE
