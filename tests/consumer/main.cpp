// A module of its own on top of the installed library: it describes a class,
// holds objects through SmartPtr, converts them with the class check and
// finds its class in the forest below the library's root, and links the
// self-test runner with its CppUnit dependency; its version macros agree with
// its version text.
#include <OrxBase/OrxBase.h>

#include <cstdio>
#include <string_view>

namespace consumer {

// The library's namespace goes by its short name orx; the symbols keep the
// versioned one.
class ConsumerNode : public orx::BaseNode {
  ORX_DECLARE_CLASS(ConsumerNode)
};

ORX_DEFINE_CLASS(ConsumerNode, orx::BaseNode)

}  // namespace consumer

int main() {
  using namespace orx;
  using consumer::ConsumerNode;
  SmartPtr<BaseNode> node = makeNode<ConsumerNode>();
  SmartPtr<ConsumerNode> same(node);
  if (!same || node->getRefCounter() != 2) {
    std::puts("consumer: the checked conversion failed");
    return 1;
  }
  bool found = false;
  const OrxClass* cursor = nullptr;
  while (BaseNode::Class()->iterateChildClasses(cursor)) found |= cursor == ConsumerNode::Class();
  if (!found || BaseNode::Class()->getModule().getModuleName() != u"OrxBase") {
    std::puts("consumer: the class forest is not as expected");
    return 1;
  }
  // The self-test runner comes with its CppUnit dependency.
  if (UnitTest::IsTestActive() || std::string_view(UnitTest::TS_GENERAL) != "GeneralTestSuite") {
    std::puts("consumer: the self-test runner is not as expected");
    return 1;
  }
  // The library's own resources are compiled into it.
  if (String::loadFromResource(2000, BaseNode::Class()->getModule()).view() !=
      u"Thread Synchronization Error, Operation aborted") {
    std::puts("consumer: the library's string table is not as expected");
    return 1;
  }
  // The version macros, which the preprocessor can test, tell the version
  // that the text gives.
#if !defined(ORXBASE_VERSION_MAJOR) || ORXBASE_VERSION_MAJOR < 4
#error "the version macros are missing"
#endif
  char version[64];
  std::snprintf(version, sizeof version, "%d.%d.%d.%d", ORXBASE_VERSION_MAJOR, ORXBASE_VERSION_MINOR,
                ORXBASE_VERSION_PATCH, ORXBASE_VERSION_BUILD);
  if (std::string_view(version) != ORXBASE_VERSION_STRING) {
    std::printf("consumer: the version macros give %s, the version text %s\n", version, ORXBASE_VERSION_STRING);
    return 1;
  }
  std::printf("consumer: OrxBase %s works\n", ORXBASE_VERSION_STRING);
  return 0;
}
