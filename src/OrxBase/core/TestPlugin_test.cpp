// A plug-in module for the module registry's tests: loaded with dlopen, it
// registers one described class of its own and initialises its own Module.
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/os/ModuleImage.h"

namespace Orxv4m8p0i23502t0 {
namespace {

class PluginNode : public BaseNode {
  ORX_DECLARE_CLASS(PluginNode)
};

class PluginStartup {
 public:
  PluginStartup() : entry_((PluginNode::Class(), thisModule()), moduleHandleFromAddress(this)) {}

 private:
  ModuleEntry entry_;
};

PluginStartup startup;

}  // namespace

ORX_DEFINE_CLASS(PluginNode, BaseNode)

}  // namespace Orxv4m8p0i23502t0

extern "C" __attribute__((visibility("default"))) Orxv4m8p0i23502t0::BaseNode* orxTestPluginCreateNode();

Orxv4m8p0i23502t0::BaseNode* orxTestPluginCreateNode() {
  return new Orxv4m8p0i23502t0::PluginNode;
}
