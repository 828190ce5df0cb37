#include "OrxBase/platform/Localization.h"

#include <cstdio>
#include <map>
#include <new>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/core/LanguageModule.h"
#include "OrxBase/core/ResourceName.h"
#include "OrxBase/os/HostInfo.h"
#include "OrxBase/os/Locale.h"
#include "OrxBase/os/MappedFile.h"
#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/os/ProcessInfo.h"
#include "OrxBase/os/RegistryStore.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/VersionInfo.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr unsigned short kEnglishUnitedStates = 1033;
constexpr std::size_t kMaxPath = 260;
constexpr const char* kLanguageModuleExtension = ".orxlang";
constexpr const char* kHelpFileExtension = ".html";

// The registry read of the user's language setting: opens, one level
// after the other and only for reading, the current user's root,
// "Software", "Vandrel", the program's name and "Settings", stopping at the
// first that cannot be opened, and reads the value "GUILanguage" into a
// buffer of 8 bytes; it counts only if that succeeds and the value is a text
// (types 1 and 2). Nothing is created on the way.
std::optional<std::u16string> readGuiLanguageFromRegistry(std::u16string_view programName) {
  RegistryStore& store = registryStore();
  const std::u16string_view levels[] = {u"Software", u"Vandrel", programName, u"Settings"};
  std::vector<HKEY> opened;
  HKEY key = HKEY_CURRENT_USER;
  bool reached = true;
  for (std::u16string_view level : levels) {
    HKEY next{};
    if (level.empty() || store.openKey(key, level, RegAccess::Read, next) != RegStatus::Ok) {
      reached = false;
      break;
    }
    opened.push_back(next);
    key = next;
  }
  std::optional<std::u16string> language;
  if (reached) {
    char16_t buffer[4] = {};
    std::uint32_t size = sizeof buffer;
    std::uint32_t type = 0;
    if (store.queryValue(key, u"", u"GUILanguage", &type, reinterpret_cast<std::uint8_t*>(buffer), &size) ==
            RegStatus::Ok &&
        (type == 1 || type == 2)) {
      const std::u16string_view units(buffer, size / sizeof(char16_t));
      language = std::u16string(units.substr(0, units.find(u'\0')));
    }
  }
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) store.closeKey(*it);
  return language;
}

// Process-wide state, made on first use and never destroyed (modules look
// their language modules up while the library's statics are destroyed).
struct State {
  std::u16string commandLineLanguage;  // kept once found
  std::u16string helpPath;             // kept once found
  // The language of each module's language module, and whether a file was
  // found for it.
  struct Recorded {
    unsigned short langId;
    bool found;
  };
  std::map<HINSTANCE, Recorded> languageOfModule;
};

State& state() {
  static NoDestructor<State> s;
  return *s;
}

char16_t lowered(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

struct SearchResult {
  std::string path;
  unsigned short langId = LANG_NONE;
};

std::optional<std::u16string> commandLineLanguage() {
  State& s = state();
  if (s.commandLineLanguage.empty()) {
    if (auto found = languageFromArguments(processArguments())) s.commandLineLanguage = *found;
  }
  if (s.commandLineLanguage.empty()) return std::nullopt;
  return s.commandLineLanguage;
}

std::optional<std::u16string> registryLanguage() {
  const std::u16string program = moduleNameFromPath(utf16FromUtf8(modulePathFromHandle(programModuleHandle())));
  std::optional<std::u16string> value = readGuiLanguageFromRegistry(program);
  // The value is read into a buffer of four characters: at most three
  // letters fit.
  if (!value || value->empty() || value->size() > 3) return std::nullopt;
  return value;
}

const Module* moduleOfHandle(HINSTANCE module) {
  for (const Module* m = Module::head; m != nullptr; m = m->getNext()) {
    if (m->getModuleHandle() == module) return m;
  }
  return nullptr;
}

std::string versionItem(std::string_view resource, VersionTranslation pair, const char16_t* item,
                        const char16_t* fallback) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%04x%04x", pair.language, pair.codePage);
  const std::u16string key = u"\\StringFileInfo\\" + utf16FromUtf8(hex) + u"\\" + item;
  std::optional<std::u16string> value = versionQueryValue(resource, key);
  return utf8FromUtf16(value && !value->empty() ? *value : std::u16string(fallback));
}

// <common>/<company>/<product>/<version>/ from the module's version
// resource; empty without one.
std::string productCommonDirectory(HINSTANCE module) {
  const Module* owner = moduleOfHandle(module);
  if (owner == nullptr) return {};
  auto [data, size] = owner->getResource(1, RT_VERSION, false);
  if (data == nullptr) return {};
  const std::string_view resource(reinterpret_cast<const char*>(data), size);
  const std::vector<VersionTranslation> pairs = versionTranslations(resource);
  if (pairs.empty()) return {};
  const std::optional<std::string> moved = environmentVariable("ORX_COMMON_PROGRAM_DIR");
  std::string common = moved && !moved->empty() ? *moved : std::string("/opt");
  if (common.back() != '/') common += '/';
  return common + versionItem(resource, pairs.front(), u"CompanyName", u"Vandrel") + "/" +
         versionItem(resource, pairs.front(), u"ProductName", u"custom product") + "/" +
         versionItem(resource, pairs.front(), u"ProductVersion", u"internal") + "/";
}

std::string fileIn(const std::vector<std::string>& templates, const std::u16string& language, const char* extension) {
  for (const std::string& base : templates) {
    std::string path = base + utf8FromUtf16(language) + extension;
    if (path.size() <= kMaxPath && isFileReadable(path)) return path;
  }
  return {};
}

// The spelling of a language in file names.
std::u16string fileSpelling(const std::u16string& language) {
  const LocaleInfo* known = localeFromAbbreviation(language);
  return known != nullptr ? std::u16string(known->abbreviation) : language;
}

SearchResult findLocalizedFile(HINSTANCE module, const char* extension) {
  const std::string path = modulePathFromHandle(module);
  if (path.empty()) return {};
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = utf8FromUtf16(moduleNameFromPath(utf16FromUtf8(path)));

  std::vector<std::string> templates{directory + base, directory + "languages/" + base};
  if (std::string product = productCommonDirectory(module); !product.empty()) templates.push_back(product + base);

  std::optional<std::u16string> language = commandLineLanguage();
  if (!language) language = registryLanguage();
  if (language) {
    return {fileIn(templates, fileSpelling(*language), extension), langIdFromAbbreviation(*language)};
  }

  const unsigned short candidates[] = {kEnglishUnitedStates};
  unsigned short previous = LANG_NONE;
  for (unsigned short id : candidates) {
    if (id == previous) continue;
    previous = id;
    // The id itself, then its primary language when it has a sublanguage.
    const auto primary = static_cast<unsigned short>(id & 0x3FF);
    const int tries = primary != id ? 2 : 1;
    for (int t = 0; t < tries; ++t) {
      const std::u16string abbreviation = abbreviationFromLangId(t == 0 ? id : primary);
      if (abbreviation.empty()) continue;
      if (std::string found = fileIn(templates, abbreviation, extension); !found.empty()) return {found, id};
    }
  }
  return {};
}

}  // namespace

unsigned short langIdFromAbbreviation(std::u16string_view abbreviation) {
  const LocaleInfo* row = localeFromAbbreviation(abbreviation);
  return row != nullptr ? row->langId : LANG_NONE;
}

std::u16string abbreviationFromLangId(unsigned short langId) {
  const LocaleInfo* row = localeFromLangId(langId);
  return row != nullptr ? std::u16string(row->abbreviation) : std::u16string();
}

std::optional<std::u16string> languageFromArguments(const std::vector<std::string>& arguments) {
  // The first argument is the program itself, whose path starts with "/".
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string argument = utf16FromUtf8(arguments[i]);
    if (argument.size() < 6 || argument.size() > 9) continue;
    if (argument[0] != u'/' && argument[0] != u'-') continue;
    static constexpr char16_t kKey[] = u"lang=";
    bool matches = true;
    for (std::size_t k = 0; k < 5 && matches; ++k) matches = lowered(argument[1 + k]) == kKey[k];
    if (!matches) continue;
    std::u16string letters = argument.substr(6);
    if (letters.empty()) return std::nullopt;
    return letters;
  }
  return std::nullopt;
}

HINSTANCE LoadTranslationDLL(HINSTANCE module, unsigned short langId) {
  const SearchResult result = findLocalizedFile(module, kLanguageModuleExtension);
  // The requested id (or the one found) would set the user-interface
  // language of the platform's common controls for the program's own
  // module; this platform has no such setting.
  (void)langId;
  // The first lookup's language stays, unless it found no file: a module
  // whose compiled-in resources come after its initialisation is looked up
  // again, now with its product folder.
  auto [entry, added] =
      state().languageOfModule.try_emplace(module, State::Recorded{result.langId, !result.path.empty()});
  if (!added && !entry->second.found) entry->second = State::Recorded{result.langId, !result.path.empty()};
  if (result.path.empty()) return module;
  return loadLanguageModule(result.path);
}

const char16_t* LocateHelpFile(HINSTANCE module, unsigned short /*langId*/) {
  State& s = state();
  if (!s.helpPath.empty()) return s.helpPath.c_str();
  std::string found = findLocalizedFile(module, kHelpFileExtension).path;
  if (found.empty()) {
    const std::string path = modulePathFromHandle(module);
    const std::size_t slash = path.rfind('/');
    if (!path.empty()) {
      const std::string beside =
          path.substr(0, slash + 1) + utf8FromUtf16(moduleNameFromPath(utf16FromUtf8(path))) + kHelpFileExtension;
      if (isFileReadable(beside)) found = beside;
    }
  }
  if (!found.empty()) s.helpPath = utf16FromUtf8(found);
  return s.helpPath.c_str();
}

unsigned short GetCurrentLangId(const Module& module) {
  const auto& table = state().languageOfModule;
  auto found = table.find(module.getModuleHandle());
  return found == table.end() ? LANG_NONE : found->second.langId;
}

}  // namespace ORXBASE_NAMESPACE
