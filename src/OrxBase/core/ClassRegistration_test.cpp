// Class registration under concurrency: the first Class() calls of sibling
// classes race, while other threads walk the forest.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"

#ifndef ORX_SIBLINGS_PLUGIN_PATH
#error "the build passes the path of the siblings plug-in"
#endif

namespace ORXBASE_NAMESPACE {
namespace {

// How often each name occurs in a walk.
template <class Step>
std::map<std::u16string, int> countNames(Step step) {
  std::map<std::u16string, int> names;
  const OrxClass* cursor = nullptr;
  while (step(cursor)) ++names[cursor->getClassName()];
  return names;
}

std::map<std::u16string, int> allClasses() {
  return countNames([](const OrxClass*& c) { return OrxClass::iterateAllClasses(c); });
}

const OrxClass* findChild(const OrxClass* parent, std::u16string_view name) {
  const OrxClass* cursor = nullptr;
  while (parent->iterateChildClasses(cursor)) {
    if (cursor->getClassName() == name) return cursor;
  }
  return nullptr;
}

std::u16string siblingName(int i) {
  std::string narrow = "Sibling" + std::to_string(i);
  return std::u16string(narrow.begin(), narrow.end());
}

TEST(ClassRegistration, FirstUsesOfSiblingClassesOnManyThreadsBuildOneConsistentForest) {
  void* plugin = dlopen(ORX_SIBLINGS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();
  using Count = int (*)();
  using ClassOf = const OrxClass* (*)(int);
  auto count = reinterpret_cast<Count>(dlsym(plugin, "orxSiblingClassCount"));
  auto classOf = reinterpret_cast<ClassOf>(dlsym(plugin, "orxSiblingClass"));
  ASSERT_NE(count, nullptr);
  ASSERT_NE(classOf, nullptr);
  const int siblings = count();
  const std::map<std::u16string, int> before = allClasses();
  ASSERT_EQ(before.count(u"SiblingBase"), 0u) << "the plug-in registers nothing at load";

  // Each registering thread first-uses its own sibling, then all the others,
  // so that first uses of different classes and of the same class overlap.
  // Two walkers read the forest meanwhile.
  const int walkers = 2;
  std::latch start(siblings + walkers);
  std::atomic<bool> registering{true};
  // seen[t][i]: what thread t got for sibling i.
  std::vector<std::vector<const OrxClass*>> seen(static_cast<std::size_t>(siblings));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(siblings) + walkers);
  for (int t = 0; t < siblings; ++t) {
    threads.emplace_back([&, t] {
      std::vector<const OrxClass*>& mine = seen[static_cast<std::size_t>(t)];
      mine.assign(static_cast<std::size_t>(siblings), nullptr);
      start.arrive_and_wait();
      for (int k = 0; k < siblings; ++k) {
        const int i = (t + k) % siblings;
        mine[static_cast<std::size_t>(i)] = classOf(i);
      }
    });
  }
  std::atomic<int> walksSeen{0};
  for (int w = 0; w < walkers; ++w) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      do {
        // Whatever a walk meets is whole: a name, a base chain to BaseNode.
        const OrxClass* cursor = nullptr;
        while (OrxClass::iterateAllClasses(cursor)) {
          if (cursor->getClassName()[0] == u'\0') ADD_FAILURE() << "a descriptor without name";
        }
        walksSeen.fetch_add(1);
      } while (registering.load());
    });
  }
  for (int t = 0; t < siblings; ++t) threads[static_cast<std::size_t>(t)].join();
  registering = false;
  for (std::size_t t = static_cast<std::size_t>(siblings); t < threads.size(); ++t) threads[t].join();
  EXPECT_GE(walksSeen.load(), walkers);

  // Every thread got the one descriptor of each class.
  const std::vector<const OrxClass*>& firstSeen = seen.front();
  for (int i = 0; i < siblings; ++i) {
    const OrxClass* first = firstSeen[static_cast<std::size_t>(i)];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getClassName(), siblingName(i));
    for (const auto& other : seen) EXPECT_EQ(other[static_cast<std::size_t>(i)], first);
  }

  // The forest holds the base once below BaseNode and each sibling once below it.
  const OrxClass* base = findChild(BaseNode::Class(), u"SiblingBase");
  ASSERT_NE(base, nullptr);
  std::map<std::u16string, int> expectedChildren;
  for (int i = 0; i < siblings; ++i) expectedChildren[siblingName(i)] = 1;
  EXPECT_EQ(countNames([base](const OrxClass*& c) { return base->iterateChildClasses(c); }), expectedChildren);
  EXPECT_EQ(countNames([base](const OrxClass*& c) { return base->iterateLeafClasses(c); }), expectedChildren);
  for (int i = 0; i < siblings; ++i) {
    const OrxClass* sibling = firstSeen[static_cast<std::size_t>(i)];
    EXPECT_EQ(sibling->getBaseClass(), base);
    EXPECT_TRUE(sibling->isDerivedFrom(BaseNode::Class()));
    EXPECT_EQ(&sibling->getModule(), &base->getModule());
  }
  std::map<std::u16string, int> after = before;
  after[u"SiblingBase"] = 1;
  for (int i = 0; i < siblings; ++i) after[siblingName(i)] = 1;
  EXPECT_EQ(allClasses(), after) << "the rest of the forest is as it was";

  // Unloading takes the plug-in's classes away again.
  ASSERT_EQ(dlclose(plugin), 0);
  EXPECT_EQ(allClasses(), before);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
