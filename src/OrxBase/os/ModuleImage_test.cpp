/*
 * Checks the lookup from an address to its loaded module, and from the module to its file path,
 * for the test program, for the library and for addresses in neither.
 */
#include "OrxBase/os/ModuleImage.h"

#include <gtest/gtest.h>

#include <string>

namespace ORXBASE_NAMESPACE {
namespace {

int dataOfTheExecutable = 0;

bool endsWith(const std::string& text, const std::string& tail) {
  // The size test comes first, since the subtraction would wrap for a tail longer than the text.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ModuleImage, ExecutableAddressGivesTheExecutablePath) {
  HINSTANCE exe = moduleHandleFromAddress(&dataOfTheExecutable);
  ASSERT_NE(exe, nullptr);
  EXPECT_TRUE(endsWith(modulePathFromHandle(exe), "/os_ModuleImage_test")) << modulePathFromHandle(exe);
}

TEST(ModuleImage, LibraryAddressGivesTheLibraryPath) {
  HINSTANCE lib = moduleHandleFromAddress(reinterpret_cast<const void*>(&modulePathFromHandle));
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(lib, moduleHandleFromAddress(&dataOfTheExecutable));
  EXPECT_NE(modulePathFromHandle(lib).find("libOrxBase.so"), std::string::npos) << modulePathFromHandle(lib);
}

TEST(ModuleImage, UnknownAddressesGiveNothing) {
  // A stack address is not null but lies in no loaded module, so it takes the lookup past the null
  // case.
  int onTheStack = 0;
  EXPECT_EQ(moduleHandleFromAddress(nullptr), nullptr);
  EXPECT_EQ(moduleHandleFromAddress(&onTheStack), nullptr);
  EXPECT_EQ(modulePathFromHandle(nullptr), "");
  EXPECT_EQ(modulePathFromHandle(reinterpret_cast<HINSTANCE>(&onTheStack)), "");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
