// A plug-in module for the plug-in interface's tests, written as a plug-in of
// the suite is: loaded with dlopen, it registers its class SamplePlugin below
// Pluginterf, and the host creates it by that name. It keeps the host's sink
// (with a reference), routes its menu command to the host, puts its text into
// a status bar, and tells the host when it is detached.
#include "OrxBase/core/Module.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/plugin/PluginClass.h"
#include "OrxBase/plugin/PluginSink.h"
#include "OrxBase/plugin/Pluginterf.h"

namespace ORXBASE_NAMESPACE {
namespace {

// The command id of the plug-in's menu entry; the host's ids are below.
constexpr unsigned int sampleCommandBase = 0x8000;

class SamplePlugin : public Pluginterf {
  ORX_DECLARE_PLUGIN_CLASS(SamplePlugin)

 public:
  PluginSink* getAdvise() const override { return sink_.get(); }

  void setAdvise(PluginSink* sink) override {
    if (sink_ && sink_.get() != sink) {
      sink_->informPreExit();
      sink_->informExit();
    }
    sink_ = sink;
  }

  // The plug-in's entry is routed to the host, which says whether it took it.
  bool translateMenu(HMENU menu) override {
    if (menu == nullptr || !sink_) return false;
    return sink_->OnCmdMsg(translateCommandId(1), 0, menu, nullptr) != 0;
  }

  bool addStatusCtrl(CWnd* statusBar, int pane, const String& text, unsigned int /*id*/) override {
    if (statusBar == nullptr || pane < 0) return false;
    name_ = text;
    return true;
  }

  std::uint32_t translateCommandId(std::uint32_t id) override { return sampleCommandBase + id; }

 protected:
  SamplePlugin() = default;
  ~SamplePlugin() override = default;

 private:
  SmartPtr<PluginSink> sink_;
};

class SamplePluginStartup {
 public:
  SamplePluginStartup() : entry_((SamplePlugin::Class(), thisModule()), moduleHandleFromAddress(this)) {}

 private:
  ModuleEntry entry_;
};

SamplePluginStartup startup;

}  // namespace

ORX_DEFINE_PLUGIN_CLASS(SamplePlugin, Pluginterf)

}  // namespace ORXBASE_NAMESPACE
