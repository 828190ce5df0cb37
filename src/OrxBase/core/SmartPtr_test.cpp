/*
 * Checks that SmartPtr keeps a node's reference count right through construction, copying, moving,
 * assignment and conversion between classes. The tests read the count with getRefCounter and learn
 * of destruction through a LifeLog, which Animal's destructor updates. A log is therefore declared
 * before the pointers to its nodes, so that it outlives them. The value-parameterised tests run
 * the same set of conversions on one object of each class.
 */
#include "OrxBase/core/SmartPtr.h"

#include <gtest/gtest.h>

#include "OrxBase/core/TestClasses_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using testing::Animal;
using testing::Cat;
using testing::Dog;
using testing::LifeLog;
using testing::Puppy;

static_assert(sizeof(SmartPtr<Dog>) == sizeof(Dog*));
static_assert(sizeof(SmartPtr<const Animal>) == sizeof(void*));

TEST(SmartPtr, SelfAssignmentKeepsTheObject) {
  LifeLog log;
  SmartPtr<Dog> dog(makeNode<Dog>(&log));
  SmartPtr<Dog>& alias = dog;
  dog = alias;
  EXPECT_EQ(dog->getRefCounter(), 1u);
  // The raw pointer comes from dog itself: dropping the old reference first would take the count
  // from 1 to 0 and destroy the object being assigned.
  dog = dog.get();
  EXPECT_EQ(dog->getRefCounter(), 1u);
  // A self-move must not end with the source being nulled, since the source is also the target.
  dog = std::move(alias);
  ASSERT_TRUE(dog);
  EXPECT_EQ(dog->getRefCounter(), 1u);
  EXPECT_EQ(log.destroyed, 0);
}

// The old pointee is the only owner of the new one: the new reference must
// be taken before the old one is dropped.
class Holder : public Animal {
 public:
  explicit Holder(SmartPtr<Animal> inner) : inner_(std::move(inner)) {}
  const SmartPtr<Animal>& inner() const { return inner_; }

 private:
  SmartPtr<Animal> inner_;
};

TEST(SmartPtr, AssigningAnObjectThatOnlyTheOldPointeeKeptAlive) {
  // Only the Dog gets the log. Holder passes none to Animal, so its own destruction is not
  // counted.
  LifeLog log;
  SmartPtr<Animal> p(makeNode<Holder>(SmartPtr<Animal>(makeNode<Dog>(&log))));
  // The right side is a reference to a member of the Holder that p owns, so it is destroyed during
  // this very assignment.
  p = static_cast<Holder*>(p.get())->inner();
  ASSERT_TRUE(p);
  EXPECT_EQ(log.destroyed, 0);
  // The Dog's count goes from 1 (inner_) to 2 (p as well) and back to 1 when the Holder dies.
  EXPECT_EQ(p->getRefCounter(), 1u);
  EXPECT_EQ(p->getClassType(), Dog::Class());
}

TEST(SmartPtr, AssignmentReleasesTheOldPointee) {
  LifeLog first, second;
  SmartPtr<Animal> p(makeNode<Dog>(&first));
  p = makeNode<Cat>(&second);
  EXPECT_EQ(first.destroyed, 1);
  p = nullptr;
  EXPECT_EQ(second.destroyed, 1);
  EXPECT_FALSE(p);
}

TEST(SmartPtr, MovesTransferTheReference) {
  SmartPtr<Dog> a(makeNode<Dog>());
  SmartPtr<Dog> b(std::move(a));
  EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): moved-from is null
  EXPECT_EQ(b->getRefCounter(), 1u);
  SmartPtr<Dog> c;
  c = std::move(b);
  EXPECT_EQ(c->getRefCounter(), 1u);
}

// Conversions between SmartPtrs of different classes are checked against the
// descriptors: on a mismatch the result is null and the count is untouched.
struct ConversionCase {
  const char* name;
  BaseNode* (*make)();
  // The expected outcome of converting the made object to each class.
  bool toAnimal, toDog, toCat, toPuppy;
};

class SmartPtrConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SmartPtrConversion, YieldsTheObjectOnlyForItsClassAndItsBases) {
  const ConversionCase& c = GetParam();
  SmartPtr<BaseNode> node(c.make());
  auto expect = [&](bool ok, const auto& converted) {
    EXPECT_EQ(bool(converted), ok);
    if (ok) {
      EXPECT_EQ(static_cast<const void*>(converted.get()), static_cast<const void*>(node.get()));
    }
    // The converted temporary lives until the end of the calling statement, so a success counts
    // node plus converted, 2. The next call starts from 1 again.
    EXPECT_EQ(node->getRefCounter(), ok ? 2u : 1u);
  };
  expect(c.toAnimal, SmartPtr<Animal>(node));
  expect(c.toDog, SmartPtr<Dog>(node));
  expect(c.toCat, SmartPtr<const Cat>(node));
  expect(c.toPuppy, SmartPtr<Puppy>(node));
  expect(true, SmartPtr<const BaseNode>(node));
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Classes, SmartPtrConversion,
    ::testing::Values(ConversionCase{"Animal", []() -> BaseNode* { return new Animal; }, true, false, false, false},
                      ConversionCase{"Dog", []() -> BaseNode* { return new Dog; }, true, true, false, false},
                      ConversionCase{"Cat", []() -> BaseNode* { return new Cat; }, true, false, true, false},
                      // Puppy has no descriptor of its own: it answers as a Dog, and only a
                      // real Puppy converts to Puppy.
                      ConversionCase{"Puppy", []() -> BaseNode* { return new Puppy; }, true, true, false, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SmartPtr, UpcastsAreCheckedToo) {
  SmartPtr<Dog> dog(makeNode<Dog>());
  SmartPtr<Animal> animal(dog);
  SmartPtr<const BaseNode> node;
  node = animal;
  // One reference each for dog, animal and node.
  EXPECT_EQ(dog->getRefCounter(), 3u);
  // A null source has no object whose class could be checked, and gives null. The braces keep this
  // line from declaring a function.
  SmartPtr<Animal> none(SmartPtr<Dog>{});
  EXPECT_FALSE(none);
}

TEST(SmartPtr, FailedConversionAssignmentLeavesTheTargetNull) {
  SmartPtr<Dog> dog(makeNode<Dog>());
  SmartPtr<BaseNode> node(dog);
  SmartPtr<Cat> cat(makeNode<Cat>());
  cat = node;
  EXPECT_FALSE(cat);
  // Only dog and node hold the Dog; the failed assignment left no reference behind.
  EXPECT_EQ(dog->getRefCounter(), 2u);
}

TEST(SmartPtr, ComparesByPointee) {
  SmartPtr<Dog> dog(makeNode<Dog>());
  SmartPtr<Animal> same(dog);
  SmartPtr<Dog> other(makeNode<Dog>());
  EXPECT_TRUE(dog == same);
  EXPECT_FALSE(dog == other);
  EXPECT_TRUE(dog == dog.get());
  EXPECT_TRUE(SmartPtr<Dog>() == nullptr);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
