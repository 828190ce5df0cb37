/*
 * Checks the reference count and the class queries of BaseNode on small test classes. The tests of
 * destruction read a LifeLog that outlives the object, since the object itself must not be touched
 * once its last reference is gone. The query tests compare descriptors by address and names by
 * text, and the last test lets eight threads take and drop references to one object.
 */
#include "OrxBase/core/BaseNode.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "OrxBase/core/Module.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/core/TestClasses_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using testing::Animal;
using testing::Cat;
using testing::Dog;
using testing::LifeLog;

TEST(BaseNode, CountsReferencesAndDestroysOnceAtTheLastRelease) {
  LifeLog log;
  Dog* dog = new Dog(&log);
  EXPECT_EQ(dog->getRefCounter(), 0u);
  {
    SmartPtr<Dog> first(dog);
    EXPECT_EQ(dog->getRefCounter(), 1u);
    {
      SmartPtr<Dog> second(first);
      EXPECT_EQ(dog->getRefCounter(), 2u);
    }
    EXPECT_EQ(dog->getRefCounter(), 1u);
    EXPECT_EQ(log.destroyed, 0);
  }
  EXPECT_EQ(log.destroyed, 1);
}

TEST(BaseNode, CountHoldsTheMarkerWhileTheLastReleaseDestroys) {
  LifeLog log;
  Cat* cat = new Cat(&log);
  cat->ref();
  // The count goes 0, 1, 0 and this release deletes the cat, so only the log may be read from here
  // on.
  cat->unref();
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(log.countInDestructor, 4026588845u);  // 0xF000DEAD
}

TEST(BaseNode, UnrefNoDeleteLeavesALiveObjectAtZero) {
  LifeLog log;
  Dog* dog = new Dog(&log);
  dog->ref();
  dog->unrefNoDelete();
  EXPECT_EQ(dog->getRefCounter(), 0u);
  EXPECT_EQ(log.destroyed, 0);
  // The count must first rise from 0 to 1 again, because only a release that finds 1 destroys.
  dog->ref();
  dog->unref();
  EXPECT_EQ(log.destroyed, 1);
}

TEST(BaseNode, CopiesStartUnshared) {
  LifeLog log;
  SmartPtr<Dog> original(makeNode<Dog>(&log));
  SmartPtr<Dog> extra(original);
  SmartPtr<Dog> copy(makeNode<Dog>(*original));
  // The source is held by original and extra; its 2 is not carried into the copy, which counts
  // only its own SmartPtr.
  EXPECT_EQ(original->getRefCounter(), 2u);
  EXPECT_EQ(copy->getRefCounter(), 1u);
}

TEST(BaseNode, AnswersClassQueriesFromItsDescriptor) {
  // Held as Animal, so the answers must come through the virtual getClassType.
  SmartPtr<Animal> dog(makeNode<Dog>());
  EXPECT_TRUE(dog->isKindOf(Dog::Class()));
  EXPECT_TRUE(dog->isKindOf(Animal::Class()));
  EXPECT_TRUE(dog->isKindOf(BaseNode::Class()));
  EXPECT_FALSE(dog->isKindOf(Cat::Class()));
  EXPECT_FALSE(dog->isKindOf(nullptr));
  EXPECT_EQ(std::u16string_view(dog->getClassName()), u"Dog");
  EXPECT_EQ(dog->getClassType(), Dog::Class());
  // The test classes are registered by the test program's own module.
  EXPECT_EQ(&dog->getCodeModule(), &thisModule());
}

class PlainNode : public BaseNode {};

TEST(BaseNode, AnUndescribedClassAnswersAsItsDescribedBase) {
  SmartPtr<PlainNode> node(new PlainNode);
  EXPECT_EQ(node->getClassType(), BaseNode::Class());
  EXPECT_EQ(std::u16string_view(node->getClassName()), u"BaseNode");
  EXPECT_TRUE(node->isKindOf(BaseNode::Class()));
  // BaseNode's descriptor belongs to the library's module, not to the caller's.
  EXPECT_NE(&node->getCodeModule(), &thisModule());
  EXPECT_EQ(node->getCodeModule().getModuleName(), u"OrxBase");
}

TEST(BaseNode, SharedObjectIsDestroyedExactlyOnceAcrossThreads) {
  constexpr int threads = 8;
  constexpr int rounds = 20000;
  for (int repetition = 0; repetition < 20; ++repetition) {
    LifeLog log;
    std::vector<std::thread> workers;
    {
      SmartPtr<Dog> shared(makeNode<Dog>(&log));
      for (int t = 0; t < threads; ++t) {
        // Each closure owns a reference taken while shared still holds the object, so no worker
        // can start on a deleted one.
        workers.emplace_back([copy = shared] {
          for (int i = 0; i < rounds / 20; ++i) {
            SmartPtr<Dog> local(copy);
            SmartPtr<Animal> base(local);
          }
        });
      }
    }  // the main thread's reference goes first; a worker drops the last
    // The joins come before the checks so that no worker can still be writing the log.
    for (auto& w : workers) w.join();
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(log.countInDestructor, BaseNode::DESTRUCTION_MARKER);
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
