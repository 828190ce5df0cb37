// PluginSink: what a host application implements and its plug-ins call back.
//
// The host hands its sink to a plug-in with Pluginterf::setAdvise. Through it
// the plug-in tells the host that it is about to exit and that it exits
// (informPreExit, informExit), routes commands to the host (OnCmdMsg, in the
// GUI framework's command-routing form) and asks for observers
// (inqObserver). Every operation has an inert default.
#pragma once

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/plugin/GuiTypes.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// Defined by the modules that implement observers; passed here by pointer.
class Observer;

class ORXBASE_API PluginSink : public BaseNode {
  ORX_DECLARE_CLASS(PluginSink)

 public:
  // Routes the command id with its notification code and extra data (or,
  // with handler information, asks for its handler); non-zero when the host
  // handled it. Base: 0.
  virtual int OnCmdMsg(unsigned int id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // The plug-in is about to exit; then it exits. Base: nothing.
  virtual void informPreExit();
  virtual void informExit();
  // The host's observer of that name. Base: null.
  virtual Observer* inqObserver(const String& name);

 protected:
  PluginSink() noexcept;
  PluginSink(const PluginSink& other) noexcept;
  PluginSink& operator=(const PluginSink& other) noexcept;
  ~PluginSink() override;
};

}  // namespace ORXBASE_NAMESPACE
