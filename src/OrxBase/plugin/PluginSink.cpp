/*
 * Gives a host's sink its inert answers, so that a host overrides only the callbacks it serves; 0
 * from OnCmdMsg means not handled, and a null observer means none of that name.
 */
#include "OrxBase/plugin/PluginSink.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(PluginSink, BaseNode)

PluginSink::PluginSink() noexcept = default;

PluginSink::PluginSink(const PluginSink& other) noexcept = default;

PluginSink& PluginSink::operator=(const PluginSink& other) noexcept = default;

PluginSink::~PluginSink() = default;

int PluginSink::OnCmdMsg(unsigned int /*id*/, int /*code*/, void* /*extra*/, AFX_CMDHANDLERINFO* /*handlerInfo*/) {
  return 0;
}

void PluginSink::informPreExit() {}

void PluginSink::informExit() {}

Observer* PluginSink::inqObserver(const String& /*name*/) { return nullptr; }

}  // namespace ORXBASE_NAMESPACE
