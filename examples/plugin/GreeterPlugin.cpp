// The greeter plug-in: a loadable module that a host finds by the class
// name "GreeterPlugin". It puts one entry into the host's menu, with a text
// from its own string table in the user's language; its greeting is a text
// of that table too, which the host reads by the symbol's name.
//
// What every module built on OrxBase needs is at the bottom: the ModuleEntry
// that initialises the module's Module while it is loaded. Without it the
// module has no name, no resource symbols and no language module, and
// String::loadFromResource finds none of its texts ("Error loading string
// resource!").
#include <OrxBase/OrxBase.h>

#include "HostMenu.h"
#include "resource.h"

namespace {

using namespace orx;

class GreeterPlugin : public Pluginterf {
  // A plug-in class's descriptor creates objects, so that the host can make
  // one by name (createPlugin).
  ORX_DECLARE_PLUGIN_CLASS(GreeterPlugin)

 public:
  // The host's sink, kept with a reference while the plug-in is attached.
  PluginSink* getAdvise() const override { return sink_.get(); }
  void setAdvise(PluginSink* sink) override { sink_ = sink; }

  // Adds "Say hello" to the host's menu. The text comes from this module's
  // resources: from its language module when the user's language has one,
  // else from the English table compiled in.
  bool translateMenu(HMENU menu) override {
    if (menu == nullptr) return false;
    menu->entries.push_back(
        {translateCommandId(ID_GREETER_SAY_HELLO), String::loadFromResource(IDS_GREETER_MENU_TEXT, thisModule())});
    return true;
  }

  // The host's numbers for the plug-in's commands: here the same.
  std::uint32_t translateCommandId(std::uint32_t id) override { return id; }

 protected:
  // Objects of the object model die through their reference count.
  GreeterPlugin() = default;
  ~GreeterPlugin() override = default;

 private:
  SmartPtr<PluginSink> sink_;
};

// The module's start-up, as a static object that lives while the module is
// loaded. It registers the plug-in class first (a descriptor is made on the
// first call of Class(), and the host can only create classes that are in
// the class forest), then initialises the module's Module with the module's
// instance handle: its name (GreeterPlugin, from libGreeterPlugin.so), its
// resource symbols (the "resource.h" resource) and its language module
// (languages/GreeterPluginDEU.orxlang beside it when the language is DEU).
class GreeterStartup {
 public:
  GreeterStartup() : entry_((GreeterPlugin::Class(), thisModule()), moduleHandleFromAddress(this)) {}

 private:
  ModuleEntry entry_;
};

GreeterStartup startup;

}  // namespace

ORX_DEFINE_PLUGIN_CLASS(GreeterPlugin, Pluginterf)
