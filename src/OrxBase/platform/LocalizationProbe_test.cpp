// A program for the localization tests on real files: copied into a scratch
// folder under the name the test chooses, it initialises its own Module
// (which finds its language module) and prints what it found:
//   text <string 100 of its resources>
//   lang <its language id, hexadecimal>
//   help <its help file, or nothing>
// The registry store is the one that ORX_REGISTRY_ROOT names.
#include <cstdio>
#include <string>

#include "OrxBase/core/Module.h"
#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/Localization.h"

int main() {
  using namespace orx;
  ModuleEntry entry(thisModule(), programModuleHandle());
  if (!entry.isInitialised()) return 1;
  const String text = String::loadFromResource(100, thisModule());
  std::printf("text %s\n", text.stringAnsi());
  std::printf("lang %04x\n", GetCurrentLangId(thisModule()));
  std::printf("help %s\n", utf8FromUtf16(LocateHelpFile(programModuleHandle())).c_str());
  return 0;
}
