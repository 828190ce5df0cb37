/*
 * Supplies the inert defaults of a plug-in and creates plug-ins by class name. Observer requests
 * pass through the virtual getAdvise to the sink; createPlugin walks the descriptors below
 * Pluginterf and asks the matching one for an object.
 */
#include "OrxBase/plugin/Pluginterf.h"

#include "OrxBase/plugin/PluginClass.h"
#include "OrxBase/plugin/PluginSink.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(Pluginterf, BaseNode)

Pluginterf::Pluginterf() noexcept = default;

Pluginterf::~Pluginterf() = default;

PluginSink* Pluginterf::getAdvise() const { return nullptr; }

void Pluginterf::setAdvise(PluginSink* /*sink*/) {}

bool Pluginterf::translateMenu(HMENU /*menu*/) { return false; }

bool Pluginterf::addStatusCtrl(CWnd* /*statusBar*/, int /*pane*/, const String& /*text*/, unsigned int /*id*/) {
  return false;
}

CWnd* Pluginterf::inqPluginWnd() const { return nullptr; }

std::uint32_t Pluginterf::translateCommandId(std::uint32_t id) { return id; }

Observer* Pluginterf::inqObserver(const String& name) {
  PluginSink* sink = getAdvise();
  return sink != nullptr ? sink->inqObserver(name) : nullptr;
}

SmartPtr<Pluginterf> createPlugin(std::u16string_view className) {
  const OrxClass* cursor = nullptr;
  while (Pluginterf::Class()->iterateDerivedClasses(cursor)) {
    // The first class of that name decides: if its create() gives null, the result is null and the
    // search goes no further.
    if (cursor->getClassName() != className) continue;
    SmartPtr<BaseNode> created(cursor->create());
    return created;  // class-checked: null unless it is a Pluginterf
  }
  return nullptr;
}

}  // namespace ORXBASE_NAMESPACE
