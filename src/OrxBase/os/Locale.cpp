/*
 * Translates language ids, three-letter abbreviations and POSIX locale names through one constant
 * table, and keeps a current locale for each thread. Lookups scan the table from the top and
 * return the first match. A thread that reads its locale before setting one gets the process
 * default, which is derived from the environment by way of the POSIX name lookup.
 */
#include "OrxBase/os/Locale.h"

#include <cstdlib>
#include <optional>

#include "OrxBase/os/ThreadExit.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Marks a failed POSIX name lookup; no row of the table has this id.
constexpr std::uint16_t kNoLanguage = 0xFFFF;
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;

// Row order matters: a lookup by language alone takes the first row of that language, so "en"
// gives 0x0409 and "zh" gives 0x0804. Put a language's default region first.
constexpr LocaleInfo kLocales[] = {
    {0x0409, u"ENU", "en_US"}, {0x0809, u"ENG", "en_GB"}, {0x0C09, u"ENA", "en_AU"},
    {0x1009, u"ENC", "en_CA"}, {0x1809, u"ENI", "en_IE"}, {0x1409, u"ENZ", "en_NZ"},
    {0x0407, u"DEU", "de_DE"}, {0x0C07, u"DEA", "de_AT"}, {0x0807, u"DES", "de_CH"},
    {0x1007, u"DEL", "de_LU"}, {0x040C, u"FRA", "fr_FR"}, {0x080C, u"FRB", "fr_BE"},
    {0x0C0C, u"FRC", "fr_CA"}, {0x100C, u"FRS", "fr_CH"}, {0x0410, u"ITA", "it_IT"},
    {0x0810, u"ITS", "it_CH"}, {0x0C0A, u"ESN", "es_ES"}, {0x040A, u"ESP", "es_ES@traditional"},
    {0x080A, u"ESM", "es_MX"}, {0x0416, u"PTB", "pt_BR"}, {0x0816, u"PTG", "pt_PT"},
    {0x0413, u"NLD", "nl_NL"}, {0x0813, u"NLB", "nl_BE"}, {0x0406, u"DAN", "da_DK"},
    {0x041D, u"SVE", "sv_SE"}, {0x0414, u"NOR", "nb_NO"}, {0x0814, u"NON", "nn_NO"},
    {0x040B, u"FIN", "fi_FI"}, {0x040F, u"ISL", "is_IS"}, {0x0415, u"PLK", "pl_PL"},
    {0x0405, u"CSY", "cs_CZ"}, {0x041B, u"SKY", "sk_SK"}, {0x040E, u"HUN", "hu_HU"},
    {0x0418, u"ROM", "ro_RO"}, {0x0424, u"SLV", "sl_SI"}, {0x041A, u"HRV", "hr_HR"},
    {0x0402, u"BGR", "bg_BG"}, {0x0419, u"RUS", "ru_RU"}, {0x0422, u"UKR", "uk_UA"},
    {0x0408, u"ELL", "el_GR"}, {0x041F, u"TRK", "tr_TR"}, {0x0425, u"ETI", "et_EE"},
    {0x0426, u"LVI", "lv_LV"}, {0x0427, u"LTH", "lt_LT"}, {0x0411, u"JPN", "ja_JP"},
    {0x0412, u"KOR", "ko_KR"}, {0x0804, u"CHS", "zh_CN"}, {0x0404, u"CHT", "zh_TW"},
    {0x0C04, u"ZHH", "zh_HK"}, {0x1004, u"ZHI", "zh_SG"},
};

// Both conversions handle ASCII letters only and do not depend on the C library's locale.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The low 10 bits hold the primary language, the upper 6 the regional variant: 0x0C07 gives
// 0x0007, which 0x0407 shares.
std::uint16_t primaryOf(std::uint16_t langId) { return static_cast<std::uint16_t>(langId & 0x3FF); }

std::uint32_t processLocale() {
  // Computed once, even when several threads arrive together; later changes to the environment
  // have no effect.
  static const std::uint32_t locale = langIdFromEnvironment();
  return locale;
}

constinit thread_local std::optional<std::uint32_t> threadLocale;

}  // namespace

std::span<const LocaleInfo> localeTable() noexcept { return kLocales; }

const LocaleInfo* localeFromLangId(std::uint16_t langId) noexcept {
  // An id without variant bits matches by language: 0x0007 finds the row 0x0407. An id with them
  // must match exactly, so an unknown variant gives null rather than a relative.
  const bool primaryOnly = primaryOf(langId) == langId;
  for (const LocaleInfo& row : kLocales) {
    if (row.langId == langId || (primaryOnly && primaryOf(row.langId) == langId)) return &row;
  }
  return nullptr;
}

const LocaleInfo* localeFromAbbreviation(std::u16string_view abbreviation) noexcept {
  for (const LocaleInfo& row : kLocales) {
    std::u16string_view own(row.abbreviation);
    if (own.size() != abbreviation.size()) continue;
    bool equal = true;
    // Only the argument is converted, so the table's abbreviations must stay in upper case.
    for (std::size_t i = 0; i < own.size() && equal; ++i) equal = upper(abbreviation[i]) == own[i];
    if (equal) return &row;
  }
  return nullptr;
}

// Tries the full name first, then the language alone. "es_ES.UTF-8@traditional" is cut to "es_ES"
// and "@traditional" and finds 0x040A; "de_LI" has no row and falls back to the first "de" row,
// 0x0407; "C" finds nothing.
std::uint16_t langIdFromPosixLocale(std::string_view name) noexcept {
  std::string_view modifier;
  if (std::size_t at = name.find('@'); at != std::string_view::npos) {
    // The modifier comes last in a name, so it is cut off before the codeset; it keeps its "@", as
    // the row's does.
    modifier = name.substr(at);
    name = name.substr(0, at);
  }
  if (std::size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.empty()) return kNoLanguage;
  const std::string_view language = name.substr(0, name.find('_'));
  for (const LocaleInfo& row : kLocales) {
    std::string_view posix(row.posixName);
    std::string_view rowModifier;
    if (std::size_t at = posix.find('@'); at != std::string_view::npos) {
      rowModifier = posix.substr(at);
      posix = posix.substr(0, at);
    }
    // The modifier is compared with case, and must be absent on both sides or equal; this keeps
    // the two es_ES rows apart.
    if (equalsNoCase(posix, name) && rowModifier == modifier) return row.langId;
  }
  {
    for (const LocaleInfo& row : kLocales) {
      const std::string_view posix(row.posixName);
      if (equalsNoCase(posix.substr(0, posix.find('_')), language)) return row.langId;
    }
  }
  return kNoLanguage;
}

std::uint16_t langIdFromEnvironment() noexcept {
  // The first variable that is set and not empty decides, even if its value is unknown: LC_ALL=C
  // with LANG=de_DE gives 0x0409, not German.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::uint16_t id = langIdFromPosixLocale(value);
    return id == kNoLanguage ? kEnglishUnitedStates : id;
  }
  return kEnglishUnitedStates;
}

std::uint32_t getThreadLocale() noexcept {
  // Empty until this thread first reads or sets its locale; after that the process default is not
  // consulted again.
  if (!threadLocale) {
    noteThreadUsesLibrary();
    threadLocale = processLocale();
  }
  return *threadLocale;
}

void setThreadLocale(std::uint32_t locale) noexcept {
  noteThreadUsesLibrary();
  // Stored as given, without a check against the table.
  threadLocale = locale;
}

}  // namespace ORXBASE_NAMESPACE
