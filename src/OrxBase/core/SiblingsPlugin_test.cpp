// A plug-in module for the class registration's tests: loaded with dlopen,
// it initialises its Module but leaves its described classes to their first
// Class() call, so that the test decides on which threads they register.
//
//   BaseNode
//     SiblingBase
//       Sibling0 ... Sibling11
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/os/ModuleImage.h"

namespace ORXBASE_NAMESPACE {

// Not in an anonymous namespace: the classes' virtual functions would count
// as unused. The plug-in hides its symbols anyway.
class SiblingBase : public BaseNode {
  ORX_DECLARE_CLASS(SiblingBase)
};

#define ORX_SIBLING(N)                    \
  class Sibling##N : public SiblingBase { \
    ORX_DECLARE_CLASS(Sibling##N)         \
  };
ORX_SIBLING(0)
ORX_SIBLING(1)
ORX_SIBLING(2)
ORX_SIBLING(3)
ORX_SIBLING(4)
ORX_SIBLING(5)
ORX_SIBLING(6)
ORX_SIBLING(7)
ORX_SIBLING(8)
ORX_SIBLING(9)
ORX_SIBLING(10)
ORX_SIBLING(11)
#undef ORX_SIBLING

namespace {

class PluginStartup {
 public:
  PluginStartup() : entry_(thisModule(), moduleHandleFromAddress(this)) {}

 private:
  ModuleEntry entry_;
};

PluginStartup startup;

}  // namespace

ORX_DEFINE_CLASS(SiblingBase, BaseNode)
ORX_DEFINE_CLASS(Sibling0, SiblingBase)
ORX_DEFINE_CLASS(Sibling1, SiblingBase)
ORX_DEFINE_CLASS(Sibling2, SiblingBase)
ORX_DEFINE_CLASS(Sibling3, SiblingBase)
ORX_DEFINE_CLASS(Sibling4, SiblingBase)
ORX_DEFINE_CLASS(Sibling5, SiblingBase)
ORX_DEFINE_CLASS(Sibling6, SiblingBase)
ORX_DEFINE_CLASS(Sibling7, SiblingBase)
ORX_DEFINE_CLASS(Sibling8, SiblingBase)
ORX_DEFINE_CLASS(Sibling9, SiblingBase)
ORX_DEFINE_CLASS(Sibling10, SiblingBase)
ORX_DEFINE_CLASS(Sibling11, SiblingBase)

}  // namespace ORXBASE_NAMESPACE

extern "C" __attribute__((visibility("default"))) int orxSiblingClassCount();
extern "C" __attribute__((visibility("default"))) const orx::OrxClass* orxSiblingClass(int index);

int orxSiblingClassCount() { return 12; }

// The descriptor of Sibling<index>, registered by this call if it is the first.
const orx::OrxClass* orxSiblingClass(int index) {
  using namespace orx;
  using ClassFunction = const OrxClass* (*)();
  static constexpr ClassFunction classes[] = {
      &Sibling0::Class, &Sibling1::Class, &Sibling2::Class, &Sibling3::Class, &Sibling4::Class,  &Sibling5::Class,
      &Sibling6::Class, &Sibling7::Class, &Sibling8::Class, &Sibling9::Class, &Sibling10::Class, &Sibling11::Class,
  };
  return index >= 0 && index < orxSiblingClassCount() ? classes[index]() : nullptr;
}
