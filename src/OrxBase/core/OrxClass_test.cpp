#include "OrxBase/core/OrxClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {
namespace {

using Walk = std::vector<std::u16string>;

// The library's descriptors after BaseNode, in the order of its start-up,
// each with its base. (Subsystems add their classes here as they come.)
struct Registration {
  std::u16string name;
  std::u16string base;
};
const std::vector<Registration> libraryRegistrationOrder = {
    {u"Pluginterf", u"BaseNode"},
    {u"PluginSink", u"BaseNode"},
    {u"ScanPtCodeInfo", u"BaseNode"},
    {u"ScanLineCodeInfo", u"BaseNode"},
    {u"ScanLineDataInfo::EncoderSnapShots", u"BaseNode"},
    {u"ScanLineRing", u"BaseNode"},
    {u"RawScanLineRing", u"BaseNode"},
    {u"ScannerHW", u"BaseNode"},
    {u"ScannerStatus", u"BaseNode"},
    {u"ScanViewDef", u"BaseNode"},
    {u"ScanStorage", u"BaseNode"},
    {u"ScanOperator", u"BaseNode"},
    {u"ScanOperation", u"BaseNode"},
    {u"ScanCounter", u"BaseNode"},
    {u"RingBufBase", u"BaseNode"},
    {u"RegKeys", u"BaseNode"},
    {u"SystemInfo", u"BaseNode"},
    {u"SystemInfo::NetTCPIP", u"BaseNode"},
    {u"EncoderAngleMapperInterface", u"BaseNode"},
    {u"ScanDataRowToThetaConverter", u"BaseNode"},
    {u"ScanAreaEvaluation", u"BaseNode"},
    {u"EncoderAngleMapperHomogen", u"EncoderAngleMapperInterface"},
    {u"RowAngleConverterStorage", u"BaseNode"},
    {u"HorizontalAngleConverter", u"BaseNode"},
    {u"EncoderAngleMapperCalib", u"EncoderAngleMapperInterface"},
};

// The pre-order walk that the registration order implies: siblings newest first.
void expectedPreOrder(const std::u16string& name, Walk& out) {
  out.push_back(name);
  for (auto r = libraryRegistrationOrder.rbegin(); r != libraryRegistrationOrder.rend(); ++r) {
    if (r->base == name) expectedPreOrder(r->name, out);
  }
}

template <class Step>
Walk walk(Step step) {
  Walk names;
  const OrxClass* cursor = nullptr;
  while (step(cursor)) names.push_back(cursor->getClassName());
  EXPECT_EQ(cursor, nullptr) << "a finished walk leaves the cursor null";
  return names;
}

Walk children(const OrxClass* c) {
  return walk([c](const OrxClass*& k) { return c->iterateChildClasses(k); });
}
Walk derived(const OrxClass* c) {
  return walk([c](const OrxClass*& k) { return c->iterateDerivedClasses(k); });
}
Walk leaves(const OrxClass* c) {
  return walk([c](const OrxClass*& k) { return c->iterateLeafClasses(k); });
}
Walk bases(const OrxClass* c) {
  return walk([c](const OrxClass*& k) { return c->iterateBaseClasses(k); });
}
Walk roots() {
  return walk([](const OrxClass*& k) { return OrxClass::iterateRootClasses(k); });
}
Walk all() {
  return walk([](const OrxClass*& k) { return OrxClass::iterateAllClasses(k); });
}

// Pre-order of a subtree, computed independently of the iterations under test.
void preOrder(const OrxClass* c, Walk& out) {
  out.push_back(c->getClassName());
  const OrxClass* child = nullptr;
  while (c->iterateChildClasses(child)) preOrder(child, out);
}

// A forest of its own beside the library's, registered in this order:
//
//   Root
//     A          (oldest child)
//       A1
//       A2
//     B
//     C          (newest child)
//       C1
//         C11
class SyntheticForest : public ::testing::Test {
 protected:
  SyntheticForest() {
    root = add(u"Root", nullptr);
    a = add(u"A", root);
    add(u"A1", a);
    add(u"A2", a);
    b = add(u"B", root);
    c = add(u"C", root);
    c1 = add(u"C1", c);
    c11 = add(u"C11", c1);
  }
  ~SyntheticForest() override {
    // Static tear-down order: newest first, so children go before bases.
    while (!classes.empty()) classes.pop_back();
  }

  const OrxClass* add(const char16_t* name, const OrxClass* base) {
    if (base == nullptr) {
      classes.push_back(std::make_unique<OrxClass>(name, thisModule()));
    } else {
      classes.push_back(std::make_unique<OrxClass>(name, base, thisModule()));
    }
    return classes.back().get();
  }
  void remove(const OrxClass* victim) {
    std::erase_if(classes, [victim](const auto& p) { return p.get() == victim; });
  }

  std::vector<std::unique_ptr<OrxClass>> classes;
  const OrxClass *root, *a, *b, *c, *c1, *c11;
};

TEST_F(SyntheticForest, ChildrenAndRootsComeNewestFirst) {
  EXPECT_EQ(children(root), (Walk{u"C", u"B", u"A"}));
  EXPECT_EQ(children(a), (Walk{u"A2", u"A1"}));
  EXPECT_EQ(children(b), Walk{});
  ASSERT_FALSE(roots().empty());
  EXPECT_EQ(roots().front(), u"Root");
}

TEST_F(SyntheticForest, SubtreeWalksStayBelowTheirStart) {
  EXPECT_EQ(derived(root), (Walk{u"C", u"C1", u"C11", u"B", u"A", u"A2", u"A1"}));
  EXPECT_EQ(leaves(root), (Walk{u"C11", u"B", u"A2", u"A1"}));
  // A's subtree ends with A's children; it never climbs to A's siblings.
  EXPECT_EQ(derived(c), (Walk{u"C1", u"C11"}));
  EXPECT_EQ(derived(a), (Walk{u"A2", u"A1"}));
  EXPECT_EQ(leaves(a), (Walk{u"A2", u"A1"}));
  EXPECT_EQ(derived(b), Walk{});
  EXPECT_EQ(leaves(b), Walk{});
  EXPECT_EQ(derived(c11), Walk{});
}

TEST_F(SyntheticForest, BaseWalkEndsAfterTheRoot) {
  EXPECT_EQ(bases(c11), (Walk{u"C1", u"C", u"Root"}));
  EXPECT_EQ(bases(root), Walk{});
}

TEST_F(SyntheticForest, AllClassesWalkIsThePreOrderOfEveryTree) {
  Walk expected;
  const OrxClass* r = nullptr;
  while (OrxClass::iterateRootClasses(r)) preOrder(r, expected);
  Walk walked = all();
  EXPECT_EQ(walked, expected);
  ASSERT_GE(walked.size(), 9u);
  EXPECT_EQ(Walk(walked.begin(), walked.begin() + 8), (Walk{u"Root", u"C", u"C1", u"C11", u"B", u"A", u"A2", u"A1"}));
  EXPECT_NE(std::find(walked.begin(), walked.end(), u"BaseNode"), walked.end());
}

TEST_F(SyntheticForest, IsDerivedFromFollowsTheBaseChain) {
  EXPECT_TRUE(c11->isDerivedFrom(c11));
  EXPECT_TRUE(c11->isDerivedFrom(root));
  EXPECT_TRUE(c11->isDerivedFrom(c));
  EXPECT_FALSE(c->isDerivedFrom(c11));
  EXPECT_FALSE(b->isDerivedFrom(a));
  EXPECT_FALSE(a->isDerivedFrom(b));
  EXPECT_FALSE(a->isDerivedFrom(nullptr));
  EXPECT_FALSE(a->isDerivedFrom(BaseNode::Class()));
}

TEST_F(SyntheticForest, RemovingFromTheMiddleOfAChainKeepsTheRestInOrder) {
  remove(b);
  EXPECT_EQ(children(root), (Walk{u"C", u"A"}));
  EXPECT_EQ(derived(root), (Walk{u"C", u"C1", u"C11", u"A", u"A2", u"A1"}));
  remove(classes[2].get());  // A1, the oldest child of A: the end of its chain
  EXPECT_EQ(children(a), Walk{u"A2"});
  remove(c11);
  remove(c1);
  remove(c);  // the newest child: the head of the chain
  EXPECT_EQ(children(root), Walk{u"A"});
  EXPECT_EQ(leaves(root), Walk{u"A2"});
}

TEST_F(SyntheticForest, RemovingARootUnlinksItFromTheRootChain) {
  Walk before = roots();
  while (!classes.empty()) classes.pop_back();
  Walk after = roots();
  ASSERT_EQ(after.size() + 1, before.size());
  EXPECT_EQ(Walk(before.begin() + 1, before.end()), after);
}

TEST(OrxClass, DescriptorsCreateNoObjects) {
  EXPECT_EQ(BaseNode::Class()->create(), nullptr);
  const OrxClass* cursor = nullptr;
  while (OrxClass::iterateAllClasses(cursor))
    EXPECT_EQ(cursor->create(), nullptr) << utf8FromUtf16(cursor->getClassName());
}

TEST(OrxClass, BaseNodeIsTheLibrarysRootClass) {
  const OrxClass* baseNode = BaseNode::Class();
  EXPECT_EQ(std::u16string_view(baseNode->getClassName()), u"BaseNode");
  EXPECT_EQ(baseNode->getBaseClass(), nullptr);
  EXPECT_EQ(baseNode->getModule().getModuleName(), u"OrxBase");
  // Only the library's own descriptors exist in this program: the walk of
  // the whole forest follows from the library's registration order.
  Walk expected;
  expectedPreOrder(u"BaseNode", expected);
  EXPECT_EQ(all(), expected);
  EXPECT_EQ(roots(), Walk{u"BaseNode"});
}

TEST(OrxClass, LibraryDescriptorsAreDerivedFromBaseNode) {
  const OrxClass* cursor = nullptr;
  while (BaseNode::Class()->iterateDerivedClasses(cursor)) {
    EXPECT_TRUE(cursor->isDerivedFrom(BaseNode::Class())) << utf8FromUtf16(cursor->getClassName());
  }
}

// A child without its base is a contract violation: it is reported and
// registered as a root class, so the forest stays walkable.
TEST(OrxClass, AChildWithoutBaseIsReportedAndBecomesARoot) {
  ContractViolationsReportOnly reportOnly;
  ScopedDebugOutputCapture capture;
  {
    const OrxClass orphan(u"Orphan", nullptr, thisModule());
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(orphan.getBaseClass(), nullptr);
    EXPECT_EQ(roots().front(), u"Orphan");
  }
  EXPECT_EQ(roots(), Walk{u"BaseNode"}) << "its destruction unlinks it again";
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
