#include "OrxBase/plugin/Pluginterf.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OrxBase/core/Module.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/plugin/PluginClass.h"
#include "OrxBase/plugin/PluginSink.h"

#ifndef ORX_SAMPLE_PLUGIN_PATH
#error "the build passes the path of the sample plug-in"
#endif

namespace ORXBASE_NAMESPACE {

// This test program's observers; the library only passes them by pointer.
class Observer {
 public:
  explicit Observer(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

namespace {

// Both bases have protected constructors, so an empty subclass is what makes their defaults
// testable. Neither subclass has a descriptor of its own, which is why getClassName gives the name
// of the base.
class BarePlugin : public Pluginterf {};
class BareSink : public PluginSink {};

// A host's sink: it knows the observer "status", takes the commands it is
// told to take and records what its plug-ins tell it.
class HostSink : public PluginSink {
 public:
  int OnCmdMsg(unsigned int id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override {
    // One text per call, for example "OnCmdMsg 32769 0"; " info" is appended only when handler
    // information was passed.
    calls.push_back("OnCmdMsg " + std::to_string(id) + " " + std::to_string(code) + (handlerInfo ? " info" : ""));
    lastExtra = extra;
    return takesCommands ? 1 : 0;
  }
  void informPreExit() override { calls.emplace_back("informPreExit"); }
  void informExit() override { calls.emplace_back("informExit"); }
  // Hands out the address of the member, so a test can tell by pointer comparison that the answer
  // came from this very sink.
  Observer* inqObserver(const String& name) override { return name == u"status" ? &status : nullptr; }

  Observer status{"status"};
  bool takesCommands = true;
  std::vector<std::string> calls;
  void* lastExtra = nullptr;
};

// A plug-in that returns a sink from getAdvise without storing what
// setAdvise gives it.
class AdvisedPlugin : public Pluginterf {
 public:
  // Keeps a plain pointer without a reference, so the sink must outlive the plug-in's use of it;
  // the test below holds the sink in its own SmartPtr, declared first and therefore destroyed
  // last.
  explicit AdvisedPlugin(PluginSink* sink) : sink_(sink) {}
  PluginSink* getAdvise() const override { return sink_; }

 private:
  PluginSink* sink_;
};

// The window and menu types are opaque, so the addresses of two integers serve as non-null
// handles. They are only passed on and compared, never dereferenced as what their type says.
int fakeWindowObject;
CWnd* const someWindow = reinterpret_cast<CWnd*>(&fakeWindowObject);
int fakeMenuObject;
const HMENU someMenu = reinterpret_cast<HMENU>(&fakeMenuObject);

TEST(Pluginterf, TheBaseAnswersInertly) {
  SmartPtr<Pluginterf> plugin = makeNode<BarePlugin>();
  SmartPtr<HostSink> sink = makeNode<HostSink>();
  EXPECT_EQ(plugin->getAdvise(), nullptr);
  plugin->setAdvise(sink.get());
  EXPECT_EQ(plugin->getAdvise(), nullptr) << "the base keeps no sink";
  EXPECT_EQ(sink->getRefCounter(), 1u) << "and takes no reference on it";
  EXPECT_FALSE(plugin->translateMenu(someMenu));
  EXPECT_FALSE(plugin->translateMenu(nullptr));
  EXPECT_FALSE(plugin->addStatusCtrl(someWindow, 2, u"Ready", 17));
  EXPECT_EQ(plugin->inqPluginWnd(), nullptr);
  EXPECT_EQ(plugin->inqObserver(u"status"), nullptr) << "no sink to ask";
  // Takes in both ends of the 32-bit range and 0x8000, since the base must return each id
  // unchanged.
  for (const std::uint32_t id : {0u, 1u, 0x8000u, 0xFFFFFFFFu}) EXPECT_EQ(plugin->translateCommandId(id), id);
  EXPECT_TRUE(sink->calls.empty());
  EXPECT_EQ(std::u16string_view(plugin->getClassName()), u"Pluginterf") << "an undescribed class has its base's";
}

TEST(PluginSink, TheBaseAnswersInertly) {
  SmartPtr<PluginSink> sink = makeNode<BareSink>();
  int extra = 0;
  EXPECT_EQ(sink->OnCmdMsg(100, 0, &extra, nullptr), 0);
  EXPECT_EQ(sink->inqObserver(u"status"), nullptr);
  sink->informPreExit();
  sink->informExit();
  EXPECT_EQ(std::u16string_view(sink->getClassName()), u"PluginSink");
}

TEST(Pluginterf, InqObserverAsksTheSinkThatGetAdviseReturns) {
  SmartPtr<HostSink> sink = makeNode<HostSink>();
  SmartPtr<Pluginterf> plugin = makeNode<AdvisedPlugin>(sink.get());
  // AdvisedPlugin does not override inqObserver, so this call runs the base version, which reaches
  // the sink through the overridden getAdvise.
  EXPECT_EQ(plugin->inqObserver(u"status"), &sink->status);
  EXPECT_EQ(plugin->inqObserver(u"other"), nullptr);
  EXPECT_EQ(plugin->inqObserver(String::NIL), nullptr);
}

// Both are registered right after BaseNode, so they are its oldest children,
// listed last (newest first), Pluginterf the very last.
TEST(PluginDescriptors, AreRegisteredBelowBaseNodeAtLoad) {
  // The walk starts from a null cursor, and the vector keeps its order, so the oldest children can
  // be checked from the back.
  std::vector<const OrxClass*> children;
  const OrxClass* cursor = nullptr;
  while (BaseNode::Class()->iterateChildClasses(cursor)) children.push_back(cursor);
  ASSERT_GE(children.size(), 2u);
  EXPECT_EQ(children.back(), Pluginterf::Class());
  EXPECT_EQ(children[children.size() - 2], PluginSink::Class());
  for (const OrxClass* c : {Pluginterf::Class(), PluginSink::Class()}) {
    EXPECT_EQ(c->getBaseClass(), BaseNode::Class());
    EXPECT_EQ(c->getModule().getModuleName(), u"OrxBase");
    EXPECT_EQ(c->create(), nullptr) << "the base classes are not created on their own";
  }
  EXPECT_EQ(std::u16string_view(Pluginterf::Class()->getClassName()), u"Pluginterf");
  EXPECT_EQ(std::u16string_view(PluginSink::Class()->getClassName()), u"PluginSink");
}

TEST(CreatePlugin, OnlyLoadedPluginClassesThatCreateObjects) {
  EXPECT_EQ(createPlugin(u"Pluginterf"), nullptr);
  EXPECT_EQ(createPlugin(u"PluginSink"), nullptr) << "not derived from Pluginterf";
  // Holds whether this test runs before or after the module test, because that one unloads the
  // module again.
  EXPECT_EQ(createPlugin(u"SamplePlugin"), nullptr) << "its module is not loaded";
  EXPECT_EQ(createPlugin(u""), nullptr);
}

// The whole contract with a real plug-in module: loaded, created by name,
// given the host's sink, used both ways, detached, released and unloaded.
TEST(SamplePluginModule, LoadCreateUseAndUnload) {
  const std::uint64_t modulesBefore = Module::count;
  void* module = dlopen(ORX_SAMPLE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  SmartPtr<HostSink> sink = makeNode<HostSink>();
  {
    SmartPtr<Pluginterf> plugin = createPlugin(u"SamplePlugin");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(std::u16string_view(plugin->getClassName()), u"SamplePlugin");
    EXPECT_EQ(plugin->getClassType()->getBaseClass(), Pluginterf::Class());
    EXPECT_EQ(plugin->getCodeModule().getModuleName(), u"OrxSamplePlugin");
    EXPECT_EQ(plugin->getRefCounter(), 1u);

    EXPECT_FALSE(plugin->translateMenu(someMenu)) << "no host to route to yet";
    plugin->setAdvise(sink.get());
    EXPECT_EQ(plugin->getAdvise(), sink.get());
    EXPECT_EQ(sink->getRefCounter(), 2u) << "this plug-in holds its host's sink";

    EXPECT_TRUE(plugin->translateMenu(someMenu));
    EXPECT_EQ(sink->lastExtra, static_cast<void*>(someMenu));
    sink->takesCommands = false;
    EXPECT_FALSE(plugin->translateMenu(someMenu));
    EXPECT_FALSE(plugin->translateMenu(nullptr));
    EXPECT_TRUE(plugin->addStatusCtrl(someWindow, 1, u"Scanning", 5));
    EXPECT_FALSE(plugin->addStatusCtrl(nullptr, 1, u"Scanning", 5));
    EXPECT_EQ(plugin->inqObserver(u"status"), &sink->status) << "forwarded to the host by the base";
    EXPECT_EQ(plugin->inqObserver(u"none"), nullptr);

    plugin->setAdvise(nullptr);
    EXPECT_EQ(sink->getRefCounter(), 1u);
    EXPECT_EQ(sink->calls,
              (std::vector<std::string>{"OnCmdMsg 32769 0", "OnCmdMsg 32769 0", "informPreExit", "informExit"}));
  }
  ASSERT_EQ(dlclose(module), 0);
  EXPECT_EQ(Module::count, modulesBefore);
  EXPECT_EQ(createPlugin(u"SamplePlugin"), nullptr) << "its class left with its module";
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
