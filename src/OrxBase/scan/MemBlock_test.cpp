#include "OrxBase/scan/MemBlock.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/HeapWatch_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using testing::HeapWatch;

TEST(MemBlock, ABlockOfNBytesIsAllInUse) {
  SmartPtr<MemBlock> block = makeNode<MemBlock>(100);
  ASSERT_NE(block->getBuffer(), nullptr);
  EXPECT_EQ(block->size(), 100u);
  EXPECT_EQ(block->getLength(), 100u);
  EXPECT_TRUE(block->setLength(40));
  EXPECT_EQ(block->getLength(), 40u);
  EXPECT_FALSE(block->setLength(101));
  EXPECT_EQ(block->getLength(), 40u);
  // Length may grow again after shrinking, because the limit is the 100 bytes allocated and not
  // the current length of 40.
  EXPECT_TRUE(block->setLength(100));
  EXPECT_TRUE(block->setLength(0));
}

TEST(MemBlock, ReallocateKeepsTheBytesThatFit) {
  SmartPtr<MemBlock> block = makeNode<MemBlock>(100);
  for (int i = 0; i < 100; ++i) block->getBuffer()[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(block->setLength(10));
  std::uint8_t* grown = block->reallocate(200);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown, block->getBuffer());
  EXPECT_EQ(block->size(), 200u);
  EXPECT_EQ(block->getLength(), 200u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], i);
  std::uint8_t* shrunk = block->reallocate(3);
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(block->size(), 3u);
  EXPECT_EQ(shrunk[2], 2);
  EXPECT_EQ(block->reallocate(0), nullptr);
  EXPECT_EQ(block->getBuffer(), nullptr);
  EXPECT_EQ(block->size(), 0u);
  EXPECT_EQ(block->getLength(), 0u);
}

TEST(MemBlock, ADefaultBlockHasNoBytesUntilReallocated) {
  SmartPtr<MemBlock> block = makeNode<MemBlock>();
  EXPECT_EQ(block->getBuffer(), nullptr);
  EXPECT_EQ(block->size(), 0u);
  EXPECT_FALSE(block->setLength(1));
  EXPECT_TRUE(block->setLength(0));
  ASSERT_NE(block->reallocate(16), nullptr);
  EXPECT_EQ(block->size(), 16u);
  EXPECT_EQ(block->getLength(), 16u);
}

TEST(MemBlock, AFailedAllocationLeavesNoBlockAndZeroSizes) {
  if (!HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  SmartPtr<MemBlock> block = makeNode<MemBlock>(8);
  SmartPtr<MemBlock> none;
  {
    HeapWatch exhausted(true);
    // With the non-throwing form a failed allocation yields null and the constructor does not run.
    none = new (std::nothrow) MemBlock(100);
    EXPECT_EQ(none, nullptr) << "no room for the object either";
    EXPECT_EQ(block->reallocate(64), nullptr);
  }
  EXPECT_EQ(block->getBuffer(), nullptr);
  EXPECT_EQ(block->size(), 0u);
  EXPECT_EQ(block->getLength(), 0u);
  {
    // Room for the object, none for its block.
    void* room = ::operator new(sizeof(MemBlock));
    // Starts after room was obtained; placement new then needs no memory for the object, so the
    // only allocation left to fail is the constructor's request for 100 bytes.
    HeapWatch exhausted(true);
    SmartPtr<MemBlock> empty = ::new (room) MemBlock(100);
    EXPECT_EQ(empty->getBuffer(), nullptr);
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_EQ(empty->getLength(), 0u);
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
