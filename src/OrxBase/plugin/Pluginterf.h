// Pluginterf: what a plug-in module implements and its host application calls.
//
// The host creates the plug-in object (by its class name, see PluginClass.h),
// gives it its PluginSink with setAdvise and then asks it, as it needs, to
// adjust a menu (translateMenu), to put a control into a status bar
// (addStatusCtrl) and for observers (inqObserver). Every operation has an
// inert default, so a plug-in overrides only what it offers:
//
//   class ScanViewPlugin : public Pluginterf {
//     ORX_DECLARE_PLUGIN_CLASS(ScanViewPlugin)
//    public:
//     PluginSink* getAdvise() const override { return sink_.get(); }
//     void setAdvise(PluginSink* sink) override { sink_ = sink; }
//     bool translateMenu(HMENU menu) override;
//     ...
//   };
//
// The base class does not keep the sink that setAdvise hands it: a plug-in
// that calls its host back overrides setAdvise and getAdvise to store and
// return it (holding a reference is the plug-in's choice). The base
// inqObserver asks the sink that the virtual getAdvise returns, so a plug-in
// forwards observer requests to its host unless it overrides that too.
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/plugin/GuiTypes.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// Defined by the modules that implement observers; passed here by pointer.
class Observer;
class PluginSink;

class ORXBASE_API Pluginterf : public BaseNode {
  ORX_DECLARE_CLASS(Pluginterf)

 public:
  // The host's sink as the plug-in keeps it; the base keeps none: null.
  virtual PluginSink* getAdvise() const;
  // Takes the host's sink (null: the host detaches). The base ignores it.
  virtual void setAdvise(PluginSink* sink);
  // Adds the plug-in's entries to the menu or adjusts them; whether the
  // plug-in changed it. Base: false.
  virtual bool translateMenu(HMENU menu);
  // Puts the plug-in's control into the pane of the status bar, with its
  // text and control id; whether it did. Base: false.
  virtual bool addStatusCtrl(CWnd* statusBar, int pane, const String& text, unsigned int id);
  // The plug-in's own window, if it has one. Base: null.
  virtual CWnd* inqPluginWnd() const;
  // The plug-in's command id for a command id of the host. Base: the same id.
  virtual std::uint32_t translateCommandId(std::uint32_t id);
  // The observer of that name: the base asks the sink that getAdvise returns,
  // null without one.
  virtual Observer* inqObserver(const String& name);

 protected:
  Pluginterf() noexcept;
  ~Pluginterf() override;

  // A text for the derived plug-in's use (its display name, say); NIL at
  // first. The base class only keeps it.
  String name_;
};

}  // namespace ORXBASE_NAMESPACE
