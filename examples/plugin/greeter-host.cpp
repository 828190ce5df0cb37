// A host of the greeter plug-in: it loads the module, creates the plug-in by
// its class name, hands it the host's sink, lets it fill a menu and reads
// the plug-in's greeting from the plug-in's own resources, by the name of
// its symbol. Started with -lang=DEU it gets the German texts of the
// plug-in's language module; otherwise the English ones compiled into it.
//
//   greeter-host [-lang=DEU]
#include <OrxBase/OrxBase.h>
#include <dlfcn.h>

#include <cstdio>

#include "HostMenu.h"

namespace {

using namespace orx;

// What the host offers its plug-ins. A plug-in that calls back goes through
// it; this one only keeps it.
class HostSink : public PluginSink {
  ORX_DECLARE_CLASS(HostSink)

 public:
  HostSink() = default;

 protected:
  ~HostSink() override = default;
};

}  // namespace

ORX_DEFINE_CLASS(HostSink, PluginSink)

int main() {
  // The language: -lang=DEU on the command line is read by the library
  // itself, else the user's "GUILanguage" setting, else English.
  void* module = dlopen(GREETER_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::printf("greeter-host: %s\n", dlerror());
    return 1;
  }
  int status = 0;
  {
    // Every object of the plug-in must be gone before its module is
    // unloaded: they live in this scope.
    SmartPtr<Pluginterf> plugin = createPlugin(u"GreeterPlugin");
    if (!plugin) {
      std::puts("greeter-host: the module holds no class GreeterPlugin");
      dlclose(module);
      return 1;
    }
    SmartPtr<HostSink> sink = makeNode<HostSink>();
    plugin->setAdvise(sink.get());

    MenuHandleTarget menu;
    if (plugin->translateMenu(&menu)) {
      for (const MenuHandleTarget::Entry& entry : menu.entries) {
        std::printf("menu entry %u: %s\n", entry.commandId, entry.text.stringAnsi());
      }
    }

    // The plug-in's Module: the module that registered its class.
    const Module& resources = plugin->getClassType()->getModule();
    const std::uint32_t hello = resources.getResourceSymbols().lookupSymbol(String(u"IDS_GREETER_HELLO"));
    const String greeting = String::loadFromResource(hello, resources);
    std::printf("%s says: %s\n", resources.getModuleName().stringAnsi(), greeting.stringAnsi());
    if (menu.entries.size() != 1 || hello == 0xFFFFFFFF) status = 1;

    plugin->setAdvise(nullptr);
  }
  dlclose(module);
  return status;
}
