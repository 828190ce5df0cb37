/*
 * Exercises the ring through create, the way a user obtains one, with a SmartPtr taking over the
 * object that starts at reference count 0. The cases follow the index around the ring, look at the
 * lines through getScanLine, and check that clear touches the lines but not the index. The last
 * case runs create with the heap exhausted and expects null instead of an exception.
 */
#include "OrxBase/scan/RawScanLineRing.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/HeapWatch_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using testing::HeapWatch;
constexpr std::uint32_t X = RawScanLineRing::INVALID_INDEX;

struct NextScanCase {
  std::uint32_t numScans;
  std::vector<std::uint32_t> indexes;
};

TEST(RawScanLineRing, NextScanCyclesFromTheLineAfterTheFirst) {
  // With three lines the index starts at 0 and goes 1, 2, then (2 + 1) % 3 = 0. With one line (0 +
  // 1) % 1 stays 0.
  const NextScanCase cases[] = {
      {3, {1, 2, 0, 1}},
      {1, {0, 0}},
      {0, {X, X}},
  };
  for (const NextScanCase& c : cases) {
    SmartPtr<RawScanLineRing> ring = RawScanLineRing::create(c.numScans, 2);
    // A ring of no lines is still an object; null is kept for exhausted memory.
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->getCurrentIndex(), c.numScans ? 0u : X);
    std::vector<std::uint32_t> got;
    for (std::size_t k = 0; k < c.indexes.size(); ++k) got.push_back(ring->nextScan());
    EXPECT_EQ(got, c.indexes) << c.numScans << " lines";
  }
}

TEST(RawScanLineRing, LinesHaveTheRequestedLengthAndOutsideIsNull) {
  SmartPtr<RawScanLineRing> ring = RawScanLineRing::create(2, 500);
  EXPECT_EQ(ring->getNumScans(), 2u);
  EXPECT_EQ(ring->getScanLine(0)->getNumPoints(), 500u);
  EXPECT_EQ(ring->getScanLine(1)->getNumPoints(), 500u);
  EXPECT_EQ(ring->getScanLine(2), nullptr);
  // The index that nextScan gives for an empty ring leads to null here, not to a line.
  EXPECT_EQ(ring->getScanLine(X), nullptr);
}

TEST(RawScanLineRing, ClearMarksEveryLineWithAllOnesAndStatusZero) {
  SmartPtr<RawScanLineRing> ring = RawScanLineRing::create(3, 1);
  // Moves the index off its initial 0, so the last check can tell a kept index from a reset one.
  ring->nextScan();
  for (std::uint32_t i = 0; i < 3; ++i) {
    ring->getScanLine(i)->setLineTag(i);
    ring->getScanLine(i)->setStatus(2);
  }
  ring->clear();
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ring->getScanLine(i)->getLineTag(), 0xFFFFFFFFu);
    EXPECT_EQ(ring->getScanLine(i)->getStatus(), 0u);
  }
  EXPECT_EQ(ring->getCurrentIndex(), 1u) << "clear keeps the index";
}

TEST(RawScanLineRing, IsDescribedDirectlyBelowBaseNode) {
  SmartPtr<BaseNode> node = RawScanLineRing::create(1, 1);
  EXPECT_EQ(std::u16string_view(node->getClassName()), u"RawScanLineRing");
  EXPECT_EQ(RawScanLineRing::Class()->getBaseClass(), BaseNode::Class());
  SmartPtr<RawScanLineRing> ring = node;
  EXPECT_EQ(ring.get(), node.get());
}

TEST(RawScanLineRing, CreateGivesNullWhenMemoryIsExhausted) {
  if (!HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  HeapWatch exhausted(true);
  EXPECT_EQ(RawScanLineRing::create(3, 10), nullptr);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
