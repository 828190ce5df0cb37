#include "OrxBase/platform/Localization.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/os/Locale.h"
#include "OrxBase/os/RegistryStore.h"
#include "OrxBase/platform/VersionInfo.h"

#if !defined(ORX_PROBE_PROGRAM) || !defined(ORX_UNVERSIONED_PROBE_PROGRAM) || !defined(ORX_PROBE_LANGUAGES)
#error "the build passes the probe program and its language modules"
#endif

namespace ORXBASE_NAMESPACE {
namespace {

namespace fs = std::filesystem;

// Unset and empty both give empty text, so a variable that was set but empty is unset after a test
// has restored it.
std::string environmentOr(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(Localization, TheCommandLineLanguage) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::u16string> language;
  } const cases[] = {
      {{"/P/scan", "/LANG=deu"}, u"deu"},
      {{"/P/scan", "-Lang=FRA"}, u"FRA"},
      {{"/P/scan", "-lang=de"}, u"de"},
      {{"/P/scan", "-lang="}, std::nullopt},         // no letters: no language
      {{"/P/scan", "/language=DEU"}, std::nullopt},  // longer than 9 characters
      {{"/P/scan", "-lang=abcd"}, std::nullopt},
      {{"/P/scan", "lang=DEU"}, std::nullopt},
      {{"/P/scan", "--lang=DEU"}, std::nullopt},
      {{"/P/scan", "-x", "-lang=ENU", "-lang=DEU"}, u"ENU"},  // the first one counts
      {{"/lang=DEU"}, std::nullopt},                          // the program itself
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(languageFromArguments(c.arguments), c.language) << (c.arguments.empty() ? "" : c.arguments.back());
  }
}

TEST(Localization, AbbreviationsAndIds) {
  struct Case {
    std::u16string abbreviation;
    unsigned short id;
  } const cases[] = {
      {u"ENU", 0x0409}, {u"enu", 0x0409}, {u"ENG", 0x0809}, {u"DEU", 0x0407}, {u"DEA", 0x0C07},
      {u"DES", 0x0807}, {u"FRA", 0x040C}, {u"ITA", 0x0410}, {u"ESN", 0x0C0A}, {u"PTB", 0x0416},
      {u"NLD", 0x0413}, {u"SVE", 0x041D}, {u"PLK", 0x0415}, {u"CSY", 0x0405}, {u"RUS", 0x0419},
      {u"JPN", 0x0411}, {u"KOR", 0x0412}, {u"CHS", 0x0804}, {u"CHT", 0x0404},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(langIdFromAbbreviation(c.abbreviation), c.id)
        << std::string(c.abbreviation.begin(), c.abbreviation.end());
    const std::u16string back = abbreviationFromLangId(c.id);
    EXPECT_EQ(langIdFromAbbreviation(back), c.id);
  }
  EXPECT_EQ(langIdFromAbbreviation(u"XYZ"), LANG_NONE);
  EXPECT_EQ(langIdFromAbbreviation(u""), LANG_NONE);
  EXPECT_EQ(langIdFromAbbreviation(u"DEUX"), LANG_NONE);
  EXPECT_EQ(abbreviationFromLangId(0x0007), u"DEU") << "a primary language gives its default";
  EXPECT_EQ(abbreviationFromLangId(0x0009), u"ENU");
  EXPECT_EQ(abbreviationFromLangId(0x1234), u"");
  EXPECT_EQ(abbreviationFromLangId(LANG_NONE), u"");
}

TEST(Localization, PosixLocaleNames) {
  struct Case {
    const char* name;
    std::uint16_t id;
  } const cases[] = {
      {"de_AT.UTF-8", 0x0C07},
      {"de_DE", 0x0407},
      {"de", 0x0407},
      {"de_LI.UTF-8", 0x0407},
      {"fr_CA", 0x0C0C},
      {"zh_TW.Big5", 0x0404},
      {"es_ES@traditional", 0x040A},
      {"es_ES.UTF-8", 0x0C0A},
      {"en_US.UTF-8", 0x0409},
      {"C", 0xFFFF},
      {"POSIX", 0xFFFF},
      {"", 0xFFFF},
      {"xx_YY", 0xFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(langIdFromPosixLocale(c.name), c.id) << c.name;
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
TEST(Localization, TheProcessLocaleFromTheEnvironment) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    std::uint16_t id;
  } const cases[] = {
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, "de_AT.UTF-8", 0x0C07},
      {nullptr, "fr_FR", "de_AT.UTF-8", 0x040C},
      {"ja_JP.UTF-8", "fr_FR", "de_AT", 0x0411},
      {"", "", "it_IT", 0x0410},
      {"C", "fr_FR", "de_DE", 0x0409},
      {nullptr, nullptr, "tlh_QS", 0x0409},
  };
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  const std::string saved[] = {environmentOr("LC_ALL"), environmentOr("LC_MESSAGES"), environmentOr("LANG")};
  for (const Case& c : cases) {
    set("LC_ALL", c.all);
    set("LC_MESSAGES", c.messages);
    set("LANG", c.lang);
    EXPECT_EQ(langIdFromEnvironment(), c.id) << (c.lang ? c.lang : "-");
  }
  set("LC_ALL", saved[0].empty() ? nullptr : saved[0].c_str());
  set("LC_MESSAGES", saved[1].empty() ? nullptr : saved[1].c_str());
  set("LANG", saved[2].empty() ? nullptr : saved[2].c_str());
}

TEST(Localization, TheThreadLocaleIsPerThread) {
  const std::uint32_t mine = getThreadLocale();
  // The value has a bit above the sixteen of a language id, so the test also shows that the locale
  // is kept whole.
  setThreadLocale(0x10407);
  std::uint32_t other = 0;
  // The other thread sets a locale of its own, which must not reach this one. join() comes before
  // other is read, or the two threads would race on it.
  std::thread([&other] {
    other = getThreadLocale();
    setThreadLocale(0x040C);
  }).join();
  EXPECT_EQ(other, langIdFromEnvironment()) << "a new thread starts with the process's locale";
  EXPECT_EQ(getThreadLocale(), 0x10407u);
  setThreadLocale(mine);
}

TEST(VersionInfo, TranslationsAndItems) {
  // Mixes both line endings and adds a line without "=", which must not disturb the items around
  // it.
  const std::string resource =
      "Translation=0407 04e4, 0409 04b0\r\n"
      "\\StringFileInfo\\040704e4\\CompanyName=Vandrel\n"
      "\\StringFileInfo\\040704e4\\ProductName=\n"
      "a line without an equals sign\n";
  const std::vector<VersionTranslation> pairs = versionTranslations(resource);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].language, 0x0407);
  EXPECT_EQ(pairs[0].codePage, 0x04e4);
  EXPECT_EQ(pairs[1].language, 0x0409);
  EXPECT_EQ(versionQueryValue(resource, u"\\StringFileInfo\\040704e4\\CompanyName"), u"Vandrel");
  // An item present but empty gives empty text, a missing one gives nothing. The product folder's
  // name uses its fallback text in both cases, but the query keeps them apart.
  EXPECT_EQ(versionQueryValue(resource, u"\\StringFileInfo\\040704e4\\ProductName"), u"");
  EXPECT_EQ(versionQueryValue(resource, u"\\StringFileInfo\\040704e4\\ProductVersion"), std::nullopt);
  EXPECT_TRUE(versionTranslations("CompanyName=x").empty());
}

// LANG_NONE stands for both a lookup that found no language and no lookup at all. The first check
// needs a test process without a language on its command line or in the registry: with one set,
// its id would be recorded even though no file is found.
TEST(Localization, TheLibraryWasLookedUpAtLoad) {
  // The build tree holds no language module of the library: recorded as none.
  EXPECT_EQ(GetCurrentLangId(BaseNode::Class()->getModule()), LANG_NONE);
  EXPECT_EQ(GetCurrentLangId(thisModule()), LANG_NONE) << "never looked up";
}

// ---------------------------------------------------------------------------
// On real files: the probe program, copied into a scratch folder as "scan",
// with language modules where each case puts them.

class ScratchProgram {
 public:
  // The new name matters: the lookup derives the language module, the help file and the registry
  // key from the program's file name, here "scan". mkdtemp() writes the final name over the X's,
  // so it needs a writable buffer.
  explicit ScratchProgram(const char* probe = ORX_PROBE_PROGRAM) {
    std::string pattern = (fs::temp_directory_path() / "orx-localization-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::copy_file(probe, root_ / "scan");
  }
  ~ScratchProgram() {
    std::error_code ignored;
    // The overload with an error code does not throw for a folder that cannot be removed; an
    // exception leaving a destructor would end the test program.
    fs::remove_all(root_, ignored);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  ScratchProgram(const ScratchProgram&) = delete;
  ScratchProgram& operator=(const ScratchProgram&) = delete;

  const fs::path& root() const { return root_; }

  // Puts the probe's language module of a language at a place below the root.
  void place(const std::string& language, const fs::path& where) const {
    fs::create_directories((root_ / where).parent_path());
    // copy_file() throws when the target exists, so a place can be filled once per scratch folder.
    fs::copy_file(fs::path(ORX_PROBE_LANGUAGES) / ("Probe" + language + ".orxlang"), root_ / where);
  }
  void write(const fs::path& where, const std::string& bytes) const {
    fs::create_directories((root_ / where).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the program is started.
    std::ofstream(root_ / where, std::ios::binary) << bytes;
  }

  // Sets the program's "GUILanguage" in the scratch registry store: a text
  // (type 1), or the same letters as a 32-bit number (type 4); an empty text
  // removes it.
  void setSetting(const std::u16string& value, std::uint32_t type = 1) const {
    // The store works on the same "registry" folder that runAsSet() hands to the child in
    // ORX_REGISTRY_ROOT.
    const std::unique_ptr<RegistryStore> store =
        makeDirectoryRegistryStore(registryRootDirectories((root_ / "registry").c_str(), nullptr, nullptr));
    HKEY key{};
    // A failed ASSERT returns from this function only; the calling test goes on and runs the
    // program.
    ASSERT_EQ(store->createKey(HKEY_CURRENT_USER, u"Software\\Vandrel\\scan\\Settings", false, key), RegStatus::Ok);
    if (value.empty()) {
      store->deleteValue(key, u"", u"GUILanguage");
    } else if (type == 4) {
      const std::uint32_t number = 0x00454544;
      store->setValue(key, u"", u"GUILanguage", 4, reinterpret_cast<const std::uint8_t*>(&number), 4);
    } else {
      // The terminator is stored too, and the size counts bytes: "FRA" takes 4 units or 8 bytes
      // and just fills the lookup's buffer, while "FRAX" takes 10 and does not fit.
      const std::u16string text = value + u'\0';
      store->setValue(key, u"", u"GUILanguage", type, reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::uint32_t>(text.size() * 2));
    }
    store->closeKey(key);
  }

  // Runs the program with the arguments and the registry setting (empty:
  // none); its output lines by their first word.
  std::map<std::string, std::string> run(const std::vector<std::string>& arguments, const std::string& setting) const {
    setSetting(std::u16string(setting.begin(), setting.end()));
    return runAsSet(arguments);
  }

  // Runs the program with the registry as it is.
  std::map<std::string, std::string> runAsSet(const std::vector<std::string>& arguments) const {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      // Standard output becomes the pipe's write end first; then both original descriptors can go.
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const std::string common = (root_ / "common").string();
      const std::string registry = (root_ / "registry").string();
      // Set after the fork, so the variables change for the child only and the test process keeps
      // its own environment.
      setenv("ORX_COMMON_PROGRAM_DIR", common.c_str(), 1);
      setenv("ORX_REGISTRY_ROOT", registry.c_str(), 1);
      const std::string program = (root_ / "scan").string();
      // The program's path comes first, as the argument parser skips the entry at index 0. execv()
      // needs the list to end with a null pointer.
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // Reached only when execv() fails. _exit() skips the exit handlers and buffered output
      // copied from the test process, and 127 then shows up under "exit".
      _exit(127);
    }
    // While this process holds the write end open, read() would never report the end of the
    // output.
    close(out[1]);
    std::string output;
    char buffer[512];
    // Reads to the end before waiting: a child blocked on a full pipe would never exit, and
    // waitpid() would never return.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::map<std::string, std::string> lines;
    // A child ended by a signal has no exit status and gives -1.
    lines["exit"] = std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::size_t start = 0;
    while (start < output.size()) {
      std::size_t end = output.find('\n', start);
      if (end == std::string::npos) end = output.size();
      const std::string line = output.substr(start, end - start);
      const std::size_t space = line.find(' ');
      // Splits at the first space only, so values may contain spaces, as "English (United States)"
      // does. A line without a space becomes a key with empty text, and a repeated first word
      // keeps its last value.
      lines[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
      start = end + 1;
    }
    return lines;
  }

 private:
  fs::path root_;
};

TEST(LocalizationOnFiles, TheLanguageOfTheCommandLineFromTheLanguagesFolder) {
  ScratchProgram program;
  // The file name has capitals and the argument below does not: the lookup takes the spelling from
  // the locale table before it builds the name.
  program.place("DEU", "languages/scanDEU.orxlang");
  program.place("FRA", "scanFRA.orxlang");
  auto result = program.run({"-lang=deu"}, "");
  EXPECT_EQ(result["exit"], "0");
  EXPECT_EQ(result["text"], "Deutsch");
  EXPECT_EQ(result["lang"], "0407");
  // The command line goes before the registry setting.
  result = program.run({"/LANG=DEU"}, "FRA");
  EXPECT_EQ(result["text"], "Deutsch");
}

TEST(LocalizationOnFiles, TheRegistrySettingNextToTheProgram) {
  ScratchProgram program;
  program.place("FRA", "scanFRA.orxlang");
  auto result = program.run({}, "FRA");
  EXPECT_EQ(result["text"],
            "Fran\xC3\xA7"
            "ais");
  EXPECT_EQ(result["lang"], "040c");
  result = program.run({}, "FRAX");  // does not fit the setting's buffer: no setting
  EXPECT_EQ(result["text"], "English (United States)");
  EXPECT_EQ(result["lang"], "ffff");
  program.setSetting(u"FRA", 2);  // expandable text counts as text
  result = program.runAsSet({});
  EXPECT_EQ(result["lang"], "040c");
  program.setSetting(u"FRA", 4);  // a 32-bit number does not
  result = program.runAsSet({});
  EXPECT_EQ(result["lang"], "ffff");
}

TEST(LocalizationOnFiles, EnglishFromTheProductFolderAndTheFallbackToTheProgram) {
  ScratchProgram program;
  auto result = program.run({}, "");
  EXPECT_EQ(result["text"], "English (United States)") << "the program's own resources";
  EXPECT_EQ(result["lang"], "ffff");

  // Below the common folder, the names are the company, product and version from the probe's
  // version resource.
  program.place("ENU", "common/Vandrel/Probe/1.0/scanENU.orxlang");
  result = program.run({}, "");
  EXPECT_EQ(result["text"], "English from the language module");
  EXPECT_EQ(result["lang"], "0409");
  // The empty option does not stop the lookup: it goes on to the default and finds ENU again.
  result = program.run({"-lang="}, "");  // no letters: no language
  EXPECT_EQ(result["lang"], "0409");
}

TEST(LocalizationOnFiles, WithoutAVersionResourceOnlyTheFoldersNextToTheProgram) {
  ScratchProgram program(ORX_UNVERSIONED_PROBE_PROGRAM);
  program.place("ENU", "common/Vandrel/Probe/1.0/scanENU.orxlang");
  // "custom product" and "internal" replace single items missing from a version resource. Without
  // any resource there is no product folder at all, so this file must not be found either.
  program.place("ENU", "common/Vandrel/custom product/internal/scanENU.orxlang");
  auto result = program.run({}, "");
  EXPECT_EQ(result["exit"], "0");
  EXPECT_EQ(result["text"], "English (United States)") << "no product folder";
  EXPECT_EQ(result["lang"], "ffff");
  program.place("ENU", "scanENU.orxlang");
  result = program.run({}, "");
  EXPECT_EQ(result["text"], "English from the language module");
  program.place("DEU", "languages/scanDEU.orxlang");
  result = program.run({"-lang=DEU"}, "");
  EXPECT_EQ(result["text"], "Deutsch");
}

TEST(LocalizationOnFiles, AMissingOrBrokenLanguageModuleLeavesTheProgramsOwn) {
  ScratchProgram program;
  program.place("FRA", "languages/scanFRA.orxlang");
  auto result = program.run({"-lang=DEU"}, "");
  EXPECT_EQ(result["text"], "English (United States)");
  // A language that was asked for is recorded even when its file is missing, unlike the default
  // English, which then leaves ffff.
  EXPECT_EQ(result["lang"], "0407") << "the id of the language asked for";

  // This file is readable, so the lookup finds it and only loading it fails. The program must
  // still start and use its own resources.
  program.write("scanDEU.orxlang", "MZ this is no language module");
  result = program.run({"-lang=DEU"}, "");
  EXPECT_EQ(result["exit"], "0");
  EXPECT_EQ(result["text"], "English (United States)");
}

TEST(LocalizationOnFiles, TheHelpFile) {
  ScratchProgram program;
  auto result = program.run({}, "");
  EXPECT_EQ(result["help"], "");
  // No scanENU.html exists, so the plain name next to the program is the last resort.
  program.write("scan.html", "<html></html>");
  result = program.run({}, "");
  EXPECT_EQ(result["help"], (program.root() / "scan.html").string());
  // scan.html is still there: the localized file goes first, even from the "languages" folder.
  program.write("languages/scanDEU.html", "<html lang=de></html>");
  result = program.run({"-lang=DEU"}, "");
  EXPECT_EQ(result["help"], (program.root() / "languages/scanDEU.html").string());
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
