// A program for the localization tests on real files: copied into a scratch
// folder under the name the test chooses, it initialises its own Module
// (which finds its language module) and prints what it found:
//   text <string 100 of its resources>
//   lang <its language id, hexadecimal>
//   help <its help file, or nothing>
// The environment variable ORX_TEST_GUILANGUAGE stands in for the user's
// registry setting (unset: none).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "OrxBase/core/Module.h"
#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/Localization.h"

namespace {

using namespace Orxv4m8p0i23502t0;

std::optional<std::u16string> settingFromEnvironment(std::u16string_view) {
  const char* value = std::getenv("ORX_TEST_GUILANGUAGE");
  if (value == nullptr) return std::nullopt;
  return utf16FromUtf8(value);
}

}  // namespace

int main() {
  setRegistryLanguageReader(&settingFromEnvironment);
  ModuleEntry entry(thisModule(), programModuleHandle());
  if (!entry.isInitialised()) return 1;
  const String text = String::loadFromResource(100, thisModule());
  std::printf("text %s\n", text.stringAnsi());
  std::printf("lang %04x\n", GetCurrentLangId(thisModule()));
  std::printf("help %s\n", utf8FromUtf16(LocateHelpFile(programModuleHandle())).c_str());
  return 0;
}
