// Application settings through RegKeys: a program keeps its settings in the
// current user's key Software\Vandrel\<program>\Settings, where the library
// itself looks for the user's "GUILanguage", and reads them layered over
// machine-wide defaults that an administrator may set.
//
//   settings [language]     sets GUILanguage when given; counts its runs
//
// The registry store lives in plain directories (see README.md); with
// ORX_REGISTRY_ROOT=/some/dir every root is moved below that directory,
// which is how to try this without touching your own settings.
#include <OrxBase/OrxBase.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using namespace orx;

const char16_t* const kSettingsKey = u"Software\\Vandrel\\SettingsExample\\Settings";
constexpr std::uint32_t kTypeText = 2;
constexpr std::uint32_t kTypeNumber = 4;

// A 32-bit number value (type 4), or fallback when it is missing or of
// another type.
std::uint32_t numberOf(const RegKeys& keys, const String& name, std::uint32_t fallback) {
  std::uint8_t bytes[4];
  std::uint32_t size = sizeof bytes;
  std::uint32_t type = 0;
  if (!keys.queryKey(name, bytes, &size, &type) || type != kTypeNumber || size != sizeof bytes) return fallback;
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);  // the platform's byte order, as the store keeps it
  return value;
}

bool setNumber(const RegKeys& keys, const String& name, std::uint32_t value) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &value, sizeof bytes);
  return keys.setKey(name, bytes, sizeof bytes, kTypeNumber);
}

}  // namespace

int main(int argc, char** argv) {
  // The user's key; constructing a RegKeys creates its key when the rights
  // allow. RegKeys objects are reference-counted: hold them by SmartPtr.
  SmartPtr<RegKeys> user = makeNode<RegKeys>(kSettingsKey, HKEY_CURRENT_USER);
  // The machine's defaults: only read here (writing needs the rights of the
  // machine's store).
  SmartPtr<RegKeys> machine = makeNode<RegKeys>(kSettingsKey, HKEY_LOCAL_MACHINE);

  // A text value (type 2). Every write reports whether it happened.
  if (argc > 1 && !user->setKey(u"GUILanguage", String(argv[1]))) {
    std::printf("settings: cannot write GUILanguage below HKEY_CURRENT_USER\\%s\n", String(kSettingsKey).stringAnsi());
    return 1;
  }

  // A number: how often the program has run.
  const std::uint32_t runs = numberOf(*user, u"Runs", 0) + 1;
  if (!setNumber(*user, u"Runs", runs)) {
    std::puts("settings: cannot count the runs");
    return 1;
  }

  // Layered reading: the last place that has the value wins, so the user's
  // settings override the machine's defaults, and a value that neither has
  // reads as NIL.
  RegKeysArray layered;
  layered.push_back(machine.get());
  layered.push_back(user.get());
  const String language = layered.queryKey(u"GUILanguage");
  const String theme = layered.queryKey(u"Theme");

  // A subkey of the settings, and the values and subkeys that the user's
  // key holds, by index.
  if (!user->createKey(u"RecentFiles", false)) {
    std::puts("settings: cannot create the key RecentFiles");
    return 1;
  }
  SmartPtr<RegKeys> settingsKey(user->createFrom(false));  // owns the opened key itself
  std::printf("settings: run %u, language %s, theme %s\n", runs,
              language.isNil() ? "(not set: English)" : language.stringAnsi(),
              theme.isNil() ? "(not set)" : theme.stringAnsi());
  if (settingsKey) {
    for (int i = 0;; ++i) {
      const String value = settingsKey->getSubValue(i);
      if (value.length() == 0) break;
      std::printf("  value %s\n", value.stringAnsi());
    }
    for (int i = 0;; ++i) {
      const String key = settingsKey->getSubKey(i);
      if (key.length() == 0) break;
      std::printf("  key %s\n", key.stringAnsi());
    }
  }
  return 0;
}
