#include "OrxBase/core/Module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/LanguageModule.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/ResourceName.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"
#include "OrxBase/os/Locale.h"
#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/os/ThreadLocaleScope_test.h"

#if !defined(ORX_TEST_PLUGIN_PATH) || !defined(ORX_TEST_LANGUAGES_DIR)
#error "the build passes the paths of the test plug-in and its language modules"
#endif

namespace ORXBASE_NAMESPACE {
namespace {

// Goes through a class descriptor, because thisModule() called here would give the test program's
// own Module instead of the library's.
const Module& libraryModule() { return BaseNode::Class()->getModule(); }

TEST(ModuleName, IsTheFileNameWithoutDirectoryAndExtension) {
  struct Case {
    std::u16string path, name;
  };
  // For "libOrxBase.so.4.8.0.23502" the prefix and everything from ".so" go, since only numbers
  // follow. In "libfoo.so.beta" the tail is not numeric, so the general rule applies and both
  // "lib" and ".so" stay. "lib.so" keeps "lib", which is the whole name there and not a prefix.
  const Case cases[] = {
      {u"C:\\Programs\\Tools\\OrxBase.dll", u"OrxBase"},
      {u"C:\\Programs\\Tools\\OrxBase", u"OrxBase"},
      {u"a.b.dll", u"a.b"},
      {u"/usr/lib/x86_64-linux-gnu/libOrxBase.so.4.8.0.23502", u"OrxBase"},
      {u"/usr/lib/libOrxBase.so.4.8", u"OrxBase"},
      {u"/opt/plugins/libScanView.so", u"ScanView"},
      {u"/opt/plugins/ScanView.so", u"ScanView"},
      {u"/opt/plugins/libsonar.so.1", u"sonar"},  // ".so" inside a name is no suffix
      {u"/usr/bin/orxscan", u"orxscan"},
      {u"/usr/bin/tool.sh", u"tool"},
      {u"lib.so", u"lib"},
      {u"/opt/x/libfoo.so.beta", u"libfoo.so"},  // not a version suffix: last dot cut
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moduleNameFromPath(c.path), c.name) << std::string(c.path.begin(), c.path.end());
  }
}

TEST(Module, TheLibraryIsInitialisedAtLoad) {
  const Module& lib = libraryModule();
  EXPECT_TRUE(lib.isInitialised());
  EXPECT_EQ(lib.getModuleName(), u"OrxBase");
  // The handle is compared with the one found from the address of a function that lives in the
  // library.
  EXPECT_EQ(lib.getModuleHandle(), moduleHandleFromAddress(reinterpret_cast<const void*>(&moduleNameFromPath)));
  // Equal handles mean that the library runs without a language module and serves its own
  // resources.
  EXPECT_EQ(lib.getResourceModuleHandle(), lib.getModuleHandle());
}

TEST(Module, ANullHandleIsAContractViolationAndInitialisesNothing) {
  ContractViolationsReportOnly reportOnly;
  ScopedDebugOutputCapture capture;
  const ModuleEntry entry(thisModule(), nullptr);
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0].rfind(u"Contract violated: instance != nullptr", 0), 0u);
  EXPECT_FALSE(entry.isInitialised());
  EXPECT_FALSE(thisModule().isInitialised());
}

TEST(Module, AModuleWithoutEntryIsNotInitialised) {
  // This test program has a Module (its descriptors may point at it) but no
  // entry that initialises it.
  const Module& own = thisModule();
  // The function-local static behind thisModule() exists once per module, so the program and the
  // library get different objects.
  EXPECT_NE(&own, &libraryModule());
  EXPECT_FALSE(own.isInitialised());
  EXPECT_EQ(own.getModuleName(), u"");
  EXPECT_EQ(own.getModuleHandle(), nullptr);
}

// Counts by following the forward links and checks each backward link on the way. The last node
// reached must be the tail; for an empty list both are null. Callers compare the result with
// Module::count, which is kept separately.
std::uint64_t listLength() {
  std::uint64_t n = 0;
  const Module* last = nullptr;
  for (const Module* m = Module::head; m != nullptr; m = m->getNext()) {
    EXPECT_EQ(m->getPrevious(), last);
    last = m;
    ++n;
  }
  EXPECT_EQ(last, Module::tail);
  return n;
}

TEST(Module, ListHoldsEveryModuleOnce) {
  // Creates the program's own Module if no earlier test did, so that the count of at least 2 also
  // holds when this test runs alone.
  thisModule();
  EXPECT_EQ(listLength(), Module::count);
  EXPECT_GE(Module::count, 2u);
  EXPECT_EQ(Module::head, &libraryModule()) << "the library's Module is created first";
}

// A null cursor starts the iteration and each call moves it on to the next child. A descriptor
// found for a plug-in class belongs to that plug-in and must not be used after the unload.
const OrxClass* findChildOfBaseNode(std::u16string_view name) {
  const OrxClass* cursor = nullptr;
  while (BaseNode::Class()->iterateChildClasses(cursor)) {
    if (cursor->getClassName() == name) return cursor;
  }
  return nullptr;
}

// Loading a plug-in adds its Module and its descriptors; unloading it
// removes both and leaves the rest of the forest and the list intact.
TEST(Module, LoadingAndUnloadingAPluginModule) {
  // A first call of thisModule() between this reading and the last comparison would add another
  // Module and upset the counts.
  const std::uint64_t before = Module::count;
  void* plugin = dlopen(ORX_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();

  EXPECT_EQ(Module::count, before + 1);
  EXPECT_EQ(listLength(), Module::count);
  // New objects are appended, so the plug-in just loaded is the tail.
  const Module* pluginModule = Module::tail;
  ASSERT_NE(pluginModule, nullptr);
  EXPECT_TRUE(pluginModule->isInitialised());
  EXPECT_EQ(pluginModule->getModuleName(), u"OrxTestPlugin");

  const OrxClass* descriptor = findChildOfBaseNode(u"PluginNode");
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(&descriptor->getModule(), pluginModule);
  // One step from a null cursor gives the first child in iteration order.
  const OrxClass* newest = nullptr;
  BaseNode::Class()->iterateChildClasses(newest);
  EXPECT_EQ(newest, descriptor) << "the newest registration comes first";

  using Create = BaseNode* (*)();
  auto create = reinterpret_cast<Create>(dlsym(plugin, "orxTestPluginCreateNode"));
  ASSERT_NE(create, nullptr);
  {
    // The node must be gone before dlclose, because the code and the descriptor of its class lie
    // in the plug-in; the inner block sees to that.
    SmartPtr<BaseNode> node(create());
    EXPECT_EQ(&node->getCodeModule(), pluginModule);
    EXPECT_EQ(std::u16string_view(node->getClassName()), u"PluginNode");
  }

  // From here on pluginModule and descriptor dangle, so the remaining checks use only counts and a
  // fresh search by name.
  ASSERT_EQ(dlclose(plugin), 0);
  EXPECT_EQ(Module::count, before);
  EXPECT_EQ(listLength(), before);
  EXPECT_EQ(findChildOfBaseNode(u"PluginNode"), nullptr);
}

// ---------------------------------------------------------------------------
// Resources: the test plug-in carries compiled-in resources, and language
// modules in German and French lie in a folder beside it. The satellite
// loader of these tests opens the language module of one language.

std::u16string satelliteLanguage;  // abbreviation; empty: no language module
std::string satelliteFile;         // set: the file to open for that language

HINSTANCE openTestSatellite(HINSTANCE module, unsigned short) {
  if (satelliteLanguage.empty()) return module;
  if (!satelliteFile.empty()) return loadLanguageModule(satelliteFile);
  const std::string path = std::string(ORX_TEST_LANGUAGES_DIR) + "/OrxTestPlugin" +
                           std::string(satelliteLanguage.begin(), satelliteLanguage.end()) + ".orxlang";
  return loadLanguageModule(path);
}

std::string textOf(std::pair<const unsigned char*, std::uint32_t> resource) {
  if (resource.first == nullptr) return "<none>";
  return std::string(reinterpret_cast<const char*>(resource.first), resource.second);
}

// Loads the plug-in with the language module of one language (or none).
class LoadedPlugin {
 public:
  // The order matters: the plug-in's Module asks the loader while dlopen runs, so language and
  // loader must be set before it. The previous loader can return straight afterwards, since the
  // choice is made only at initialisation.
  explicit LoadedPlugin(std::u16string language) {
    satelliteLanguage = std::move(language);
    previousLoader_ = setSatelliteLoader(&openTestSatellite);
    handle_ = dlopen(ORX_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    setSatelliteLoader(previousLoader_);
    if (handle_ != nullptr) module_ = Module::tail;
  }
  ~LoadedPlugin() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  // Valid only while isLoaded() is true; the tests assert that first.
  const Module& module() const { return *module_; }
  bool isLoaded() const { return module_ != nullptr; }
  // Clearing the handle keeps the destructor from closing the plug-in a second time. Call it at
  // most once, and only after a successful load.
  void unload() {
    dlclose(handle_);
    handle_ = nullptr;
    module_ = nullptr;
  }

 private:
  SatelliteLoader previousLoader_ = nullptr;
  void* handle_ = nullptr;
  const Module* module_ = nullptr;
};

// Resource 7 exists in 0x0407 and 0x0409, resource 8 in 0x0007 and 0x0409,
// resource 9 only in 0x040C. The thread's locale is English (United States)
// with the sort bits 1.
TEST(ModuleResources, LanguageChoice) {
  LoadedPlugin plugin(u"");
  ASSERT_TRUE(plugin.isLoaded());
  ThreadLocaleScope locale(0x10409);
  struct Case {
    unsigned id;
    std::uint32_t requested;
    std::string bytes;
    std::uint32_t reported;
  } const cases[] = {
      {7, 0x0C07, "en-US", 0x10409},  // neither 0x0C07 nor 0x0007: no choice, the default
      {8, 0x0C07, "de", 0x10007},     // the primary language 0x0007 exists
      {7, 0x0407, "de-DE", 0x10407},  // the wanted language itself
      {8, 0x0409, "en-US", 0x10409},  {9, 0x0407, "fr-FR", 0x1040C},  // a single language is taken whatever is asked
      {7, 0, "en-US", 0x10409},                                       // 0: the thread's locale
      {7, 0x20407, "de-DE", 0x10407},                                 // only the low 16 bits are the request
  };
  for (const Case& c : cases) {
    std::uint32_t language = c.requested;
    EXPECT_EQ(textOf(plugin.module().getResource(c.id, RT_RCDATA, true, &language)), c.bytes) << c.id;
    EXPECT_EQ(language, c.reported) << c.id << " asked for " << std::hex << c.requested;
  }
  // Without a language variable: the neutral language, else English.
  EXPECT_EQ(textOf(plugin.module().getResource(7, RT_RCDATA)), "en-US");
  EXPECT_EQ(textOf(plugin.module().getResource(9, RT_RCDATA)), "fr-FR");
}

// The compiled-in bytes are the files' bytes, every value of a byte among
// them, and each resource starts at a multiple of 8 bytes.
TEST(ModuleResources, CompiledInBytesAsInTheFiles) {
  LoadedPlugin plugin(u"");
  ASSERT_TRUE(plugin.isLoaded());
  std::string everyByte;
  for (int i = 0; i < 259; ++i) everyByte.push_back(static_cast<char>(i & 0xFF));
  EXPECT_EQ(textOf(plugin.module().getResource(10, RT_RCDATA)), everyByte);
  for (unsigned id : {7u, 8u, 9u, 10u}) {
    const auto [data, size] = plugin.module().getResource(id, RT_RCDATA);
    ASSERT_NE(data, nullptr) << id;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 8, 0u) << id;
  }
}

// A language module's file truncated or replaced while it is loaded (a copy
// of a new module over the installed one) changes nothing of what lookups
// give, and no lookup faults on it.
TEST(ModuleResources, ALanguageModuleChangedWhileLoadedChangesNothing) {
  char folder[] = "/tmp/orx-module-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  satelliteFile = std::string(folder) + "/OrxTestPluginDEU.orxlang";
  std::filesystem::copy_file(std::string(ORX_TEST_LANGUAGES_DIR) + "/OrxTestPluginDEU.orxlang", satelliteFile);
  LoadedPlugin plugin(u"DEU");
  ASSERT_TRUE(plugin.isLoaded());
  const Module& m = plugin.module();
  ASSERT_TRUE(isLanguageModule(m.getResourceModuleHandle()));
  const std::string before = textOf(m.getResource(String(u"SATONLY"), RT_RCDATA));
  ASSERT_NE(before, "<none>");
  ASSERT_EQ(truncate(satelliteFile.c_str(), 0), 0);
  // In a child: a fault must fail this test, not end the whole program.
  const pid_t child = fork();
  if (child == 0) _exit(textOf(m.getResource(String(u"SATONLY"), RT_RCDATA)) == before ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  plugin.unload();
  std::filesystem::remove_all(folder);
  satelliteFile.clear();
}

TEST(ModuleResources, SatelliteFirstThenTheModule) {
  LoadedPlugin plugin(u"DEU");
  ASSERT_TRUE(plugin.isLoaded());
  const Module& m = plugin.module();
  ASSERT_NE(m.getResourceModuleHandle(), m.getModuleHandle());
  EXPECT_TRUE(isLanguageModule(m.getResourceModuleHandle()));

  struct Case {
    const char16_t* name;
    unsigned id;
    bool useSatellite;
    HINSTANCE expected;
  } const cases[] = {
      {u"SATONLY", 0, true, m.getResourceModuleHandle()},
      {u"satonly", 0, true, m.getResourceModuleHandle()},  // names ignore the letter case
      {u"SATONLY", 0, false, nullptr},                     // only in the satellite
      {nullptr, 7, true, m.getModuleHandle()},             // only in the module: the fallback
      {nullptr, 7, false, m.getModuleHandle()},
      {nullptr, 99, true, nullptr},
  };
  for (const Case& c : cases) {
    const HINSTANCE found = c.name ? m.findResource(String(c.name), RT_RCDATA, c.useSatellite)
                                   : m.findResource(c.id, RT_RCDATA, c.useSatellite);
    EXPECT_EQ(found, c.expected) << (c.name ? "named" : "numbered") << " " << c.id << " " << c.useSatellite;
  }
  EXPECT_EQ(m.findResource(String(), RT_RCDATA), nullptr) << "a NIL name finds nothing";
  EXPECT_EQ(m.findResource(String(u"SATONLY"), u"OTHER"), nullptr);
  // The text before a null character names the resource, as it does for a
  // terminated text; the empty name and the number 0 name nothing; numbers
  // are 16 bits wide.
  std::uint32_t language = 0;
  EXPECT_EQ(m.findResource(String(u"SATONLY\0x", 9), RT_RCDATA), m.getResourceModuleHandle());
  EXPECT_EQ(m.findResource(String(u"SATONLY\0x", 9), RT_RCDATA, true, &language), m.getResourceModuleHandle());
  EXPECT_EQ(m.getResource(String(u"SATONLY\0x", 9), RT_RCDATA).first,
            m.getResource(String(u"SATONLY"), RT_RCDATA).first);
  EXPECT_EQ(m.findResource(String(u""), RT_RCDATA), nullptr);
  EXPECT_EQ(m.findResource(0, RT_RCDATA), nullptr);
  EXPECT_EQ(m.findResource(0x10007, RT_RCDATA), m.getModuleHandle());
  EXPECT_EQ(m.findResource(7, 0x1000Au), m.getModuleHandle());
}

TEST(ModuleResources, StringsFromTheLanguageModuleThenTheModule) {
  struct Case {
    std::u16string language;
    std::uint32_t id;
    std::u16string text;
  } const cases[] = {
      {u"DEU", 100, u"Hallo"}, {u"FRA", 100, u"Bonjour"},
      {u"", 100, u"Hello"},    {u"DEU", 101, u"Only in the module"},
      {u"DEU", 102, u""},      {u"DEU", 999, u"Error loading string resource!"},
  };
  for (const Case& c : cases) {
    LoadedPlugin plugin(c.language);
    ASSERT_TRUE(plugin.isLoaded());
    const String text = String::loadFromResource(c.id, plugin.module());
    EXPECT_EQ(text.view(), c.text) << c.id;
    EXPECT_FALSE(text.isNil());
  }
}

TEST(ModuleResources, AStreamReadsTheBytesInPlace) {
  LoadedPlugin plugin(u"");
  ASSERT_TRUE(plugin.isLoaded());
  // loadResource has no language parameter, so the thread's locale alone makes resource 7 come out
  // in German.
  ThreadLocaleScope locale(0x0407);
  // The stream reads the plug-in's memory directly; declared after the plug-in, it is destroyed
  // before the unload.
  std::unique_ptr<std::istream> in = plugin.module().loadResource(7, RT_RCDATA);
  ASSERT_TRUE(in);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string all((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "de-DE");
  EXPECT_FALSE(plugin.module().loadResource(99, RT_RCDATA));
  EXPECT_FALSE(plugin.module().loadResource(String(), RT_RCDATA));
}

TEST(ModuleResources, UnloadingClosesTheLanguageModule) {
  LoadedPlugin plugin(u"FRA");
  ASSERT_TRUE(plugin.isLoaded());
  // Copied now, since module() may not be called after unload().
  const HINSTANCE satellite = plugin.module().getResourceModuleHandle();
  EXPECT_TRUE(isLanguageModule(satellite));
  plugin.unload();
  EXPECT_FALSE(isLanguageModule(satellite));
}

TEST(ModuleResources, SymbolsFromTheEmbeddedHeader) {
  LoadedPlugin plugin(u"");
  ASSERT_TRUE(plugin.isLoaded());
  EXPECT_EQ(plugin.module().getResourceSymbols().lookupSymbol(String(u"ids_greeting")), 100u);
  EXPECT_EQ(libraryModule().getResourceSymbols().lookupSymbol(String(u"IDS_THREAD_SYNC_ERROR")), 2000u);
  // Compares addresses: without symbols of its own, a Module hands out the shared empty table.
  EXPECT_EQ(&thisModule().getResourceSymbols(), &SymbolTable::EMPTY) << "an uninitialised module";
}

TEST(ModuleResources, TheLibrarysOwnStrings) {
  EXPECT_EQ(String::loadFromResource(2000, libraryModule()).view(), u"Thread Synchronization Error, Operation aborted");
  EXPECT_EQ(String::loadFromResource(2001, libraryModule()).view(), u"Error loading string resource!");
  EXPECT_EQ(String::loadFromResource(2000, thisModule()).view(), u"Error loading string resource!");
}

TEST(StringResource, LoadsOnceAndKeepsTheText) {
  const StringResource none;
  EXPECT_TRUE(static_cast<const String&>(none).isNil());
  EXPECT_EQ(none.getId(), 0xFFFFFFFFu);

  const StringResource resource(2000, libraryModule());
  // The conversion returns a reference to the text kept inside the object, so a second conversion
  // must give the same address and the same characters.
  const String& first = resource;
  const char16_t* characters = first.str();
  const String& second = resource;
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.str(), characters) << "the kept text, not a second load";
  EXPECT_EQ(first.view(), u"Thread Synchronization Error, Operation aborted");

  const StringResource copy = resource;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the test
  // The copy takes the loaded text along and shares its characters instead of loading again.
  EXPECT_EQ(static_cast<const String&>(copy).str(), characters);
}

// Registration goes by address, so these must remain two separate functions. They stay registered
// for the rest of the process and may run at later thread exits, hence the empty bodies.
void firstCallback() {}
void secondCallback() {}

TEST(ThreadExitCallbacks, RegisterOnceEach) {
  EXPECT_EQ(atexit_thread(&firstCallback), 0);
  EXPECT_EQ(atexit_thread(&firstCallback), -1);
  EXPECT_EQ(atexit_thread(&secondCallback), 0);
  EXPECT_EQ(atexit_thread(nullptr), -1);
}

TEST(ModuleState, IsStoredAndReturned) {
  EXPECT_EQ(getTheModuleState(), nullptr);
  // Any non-null address will do, as the state is only stored and handed back, never dereferenced.
  auto* state = reinterpret_cast<AFX_MODULE_STATE*>(&firstCallback);
  setTheModuleState(state);
  EXPECT_EQ(getTheModuleState(), state);
  // Restores the null state that the first expectation of this test starts from.
  setTheModuleState(nullptr);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
