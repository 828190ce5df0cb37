// Localization: the user-interface language, and for a module its language
// module and its localized help file.
//
// The language comes from the program's command line, "-lang=DEU" or
// "/lang=DEU" (three letters, any letter case), else from the user's
// setting "GUILanguage" under "Software\Vandrel\<program name>\Settings" in
// the current user's registry store. A module's language module is named
// after the module, the language's abbreviation and ".orxlang"
// (scanDEU.orxlang for the program scan, OrxBaseDEU.orxlang for
// libOrxBase.so), its help file likewise with ".html"; each is searched
//   1. next to the module's file,
//   2. in the "languages/" folder next to it,
//   3. in the product folder <common>/<company>/<product>/<version>/, named
//      by the module's version resource (platform/VersionInfo.h); <common>
//      is /opt, or the folder that ORX_COMMON_PROGRAM_DIR names.
// Without a language setting the files of English (United States), ENU, are
// looked for. The language is named by the abbreviations of the locale table
// (os/Locale.h); a known one is looked for in its capital spelling, since
// file names on this system keep their letter case.
//
// The library's start-up makes LoadTranslationDLL the satellite loader of
// every Module (core/Module.h). No locks: these calls come from module
// initialisation and the user-interface thread, one at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/os/WinTypes.h"

namespace ORXBASE_NAMESPACE {

// "No language".
inline constexpr unsigned short LANG_NONE = 0xFFFF;

// Opens the language module of a module and records its language for the
// module (the first time only). The result is the language module's handle,
// the module itself when there is none, or null when one was found but
// could not be opened (it is not a valid language module).
ORXBASE_API HINSTANCE LoadTranslationDLL(HINSTANCE module, unsigned short langId = LANG_NONE);
// The help file of the process: found once for the first module that asks
// (its localized help file, else "<module name>.html" next to it), then the
// same for every module. Empty text when none was found yet. The text stays
// valid until a later call finds a file.
ORXBASE_API const char16_t* LocateHelpFile(HINSTANCE module, unsigned short langId = LANG_NONE);
// The language recorded for the module's language module, LANG_NONE when
// none was looked up.
ORXBASE_API unsigned short GetCurrentLangId(const Module& module);

// The language id of a three-letter abbreviation (any letter case), or
// LANG_NONE; and back (a primary language without sublanguage gives its
// default's abbreviation), empty when the table does not know the id.
ORXBASE_API unsigned short langIdFromAbbreviation(std::u16string_view abbreviation);
ORXBASE_API std::u16string abbreviationFromLangId(unsigned short langId);

// The language that the command-line arguments ask for (program name first,
// as the process has them): the letters after "lang=" of the first argument
// that starts with "/" or "-", has 6 to 9 characters and continues with
// "lang=" in any letter case; nothing when there is none or it has no
// letters.
ORXBASE_API std::optional<std::u16string> languageFromArguments(const std::vector<std::string>& arguments);

}  // namespace ORXBASE_NAMESPACE
