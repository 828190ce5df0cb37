// A plug-in of the consumer: its Module with compiled-in resources.
#include <OrxBase/OrxBase.h>

namespace {

using namespace orx;

class PluginStartup {
 public:
  PluginStartup() : entry_(thisModule(), moduleHandleFromAddress(this)) {}

 private:
  ModuleEntry entry_;
};

PluginStartup startup;

}  // namespace
