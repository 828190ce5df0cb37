// A plug-in module for the module registry's tests: loaded with dlopen, it
// registers one described class of its own and initialises its own Module.
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/os/ModuleImage.h"

namespace ORXBASE_NAMESPACE {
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

}  // namespace ORXBASE_NAMESPACE

extern "C" __attribute__((visibility("default"))) orx::BaseNode* orxTestPluginCreateNode();

orx::BaseNode* orxTestPluginCreateNode() { return new orx::PluginNode; }
