#include "OrxBase/core/Module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/ModuleImage.h"

#ifndef ORX_TEST_PLUGIN_PATH
#error "the build passes the path of the test plug-in"
#endif

namespace ORXBASE_NAMESPACE {
namespace {

const Module& libraryModule() { return BaseNode::Class()->getModule(); }

TEST(ModuleName, IsTheFileNameWithoutDirectoryAndExtension) {
  struct Case {
    std::u16string path, name;
  };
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
  EXPECT_EQ(lib.getModuleHandle(), moduleHandleFromAddress(reinterpret_cast<const void*>(&moduleNameFromPath)));
  EXPECT_EQ(lib.getResourceModuleHandle(), lib.getModuleHandle());
}

TEST(Module, AModuleWithoutEntryIsNotInitialised) {
  // This test program has a Module (its descriptors may point at it) but no
  // entry that initialises it.
  const Module& own = thisModule();
  EXPECT_NE(&own, &libraryModule());
  EXPECT_FALSE(own.isInitialised());
  EXPECT_EQ(own.getModuleName(), u"");
  EXPECT_EQ(own.getModuleHandle(), nullptr);
}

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
  thisModule();
  EXPECT_EQ(listLength(), Module::count);
  EXPECT_GE(Module::count, 2u);
  EXPECT_EQ(Module::head, &libraryModule()) << "the library's Module is created first";
}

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
  const std::uint64_t before = Module::count;
  void* plugin = dlopen(ORX_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();

  EXPECT_EQ(Module::count, before + 1);
  EXPECT_EQ(listLength(), Module::count);
  const Module* pluginModule = Module::tail;
  ASSERT_NE(pluginModule, nullptr);
  EXPECT_TRUE(pluginModule->isInitialised());
  EXPECT_EQ(pluginModule->getModuleName(), u"OrxTestPlugin");

  const OrxClass* descriptor = findChildOfBaseNode(u"PluginNode");
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(&descriptor->getModule(), pluginModule);
  const OrxClass* newest = nullptr;
  BaseNode::Class()->iterateChildClasses(newest);
  EXPECT_EQ(newest, descriptor) << "the newest registration comes first";

  using Create = BaseNode* (*)();
  auto create = reinterpret_cast<Create>(dlsym(plugin, "orxTestPluginCreateNode"));
  ASSERT_NE(create, nullptr);
  {
    SmartPtr<BaseNode> node(create());
    EXPECT_EQ(&node->getCodeModule(), pluginModule);
    EXPECT_EQ(std::u16string_view(node->getClassName()), u"PluginNode");
  }

  ASSERT_EQ(dlclose(plugin), 0);
  EXPECT_EQ(Module::count, before);
  EXPECT_EQ(listLength(), before);
  EXPECT_EQ(findChildOfBaseNode(u"PluginNode"), nullptr);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
