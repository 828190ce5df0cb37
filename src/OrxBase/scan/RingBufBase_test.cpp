/*
 * Drives the storage through a derived class that opens the protected members, since init and
 * resetParam are meant for derived buffers. The cases follow one block through its life: allocated
 * by the constructor, kept by clear, replaced by init, and released or handed over by resetParam.
 * Two failing allocations, one in the constructor and one in init, show what is left after
 * std::bad_alloc.
 */
#include "OrxBase/scan/RingBufBase.h"

#include <gtest/gtest.h>

#include <new>
#include <string_view>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/HeapWatch_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using testing::HeapWatch;

// Opens the storage for the tests, as a derived ring buffer uses it.
class OpenRing : public RingBufBase {
 public:
  using RingBufBase::init;
  using RingBufBase::resetParam;
  using RingBufBase::resetThisParam;
  using RingBufBase::RingBufBase;
  std::uint8_t* getBuffer() const { return buffer_; }
  // Sets the level alone; no bytes are written, and n is not compared with the capacity.
  void fill(std::size_t n) { fillLevel_ = n; }
};

TEST(RingBufBase, OwnsABlockOfTheRequestedSize) {
  SmartPtr<OpenRing> ring = makeNode<OpenRing>(64);
  EXPECT_EQ(ring->size(), 64u);
  EXPECT_EQ(ring->getFillLevel(), 0u);
  ASSERT_NE(ring->getBuffer(), nullptr);
  // Index 63 is the last byte of a block of 64.
  ring->getBuffer()[63] = 1;
  SmartPtr<OpenRing> none = makeNode<OpenRing>();
  EXPECT_EQ(none->size(), 0u);
  EXPECT_EQ(none->getBuffer(), nullptr);
}

TEST(RingBufBase, ClearEmptiesTheBufferAndKeepsTheBlock) {
  SmartPtr<OpenRing> ring = makeNode<OpenRing>(64);
  std::uint8_t* block = ring->getBuffer();
  ring->fill(10);
  ring->clear();
  EXPECT_EQ(ring->getFillLevel(), 0u);
  EXPECT_EQ(ring->getBuffer(), block);
  EXPECT_EQ(ring->size(), 64u);
}

TEST(RingBufBase, InitReplacesTheBlock) {
  SmartPtr<OpenRing> ring = makeNode<OpenRing>(64);
  ring->fill(5);
  // Drops the block together with the level of 5; the init(32) below shows that an emptied ring
  // can be given a block again.
  ring->init(0);
  EXPECT_EQ(ring->getBuffer(), nullptr);
  EXPECT_EQ(ring->size(), 0u);
  EXPECT_EQ(ring->getFillLevel(), 0u);
  ring->init(32);
  EXPECT_NE(ring->getBuffer(), nullptr);
  EXPECT_EQ(ring->size(), 32u);
}

TEST(RingBufBase, ResetParamReleasesTheBlockOrLeavesItToTheCaller) {
  SmartPtr<OpenRing> ring = makeNode<OpenRing>(16);
  // The pointer must be fetched first: resetParam(false) sets buffer_ to null without freeing, and
  // this copy is then the only way to release the block.
  std::uint8_t* taken = ring->getBuffer();
  ring->fill(3);
  ring->resetParam(false);
  EXPECT_EQ(ring->getBuffer(), nullptr);
  EXPECT_EQ(ring->size(), 0u);
  EXPECT_EQ(ring->getFillLevel(), 0u);
  ::operator delete(taken);  // the caller's now
  // Gives the releasing variant a block of its own to free.
  ring->init(8);
  ring->resetThisParam(true);
  EXPECT_EQ(ring->getBuffer(), nullptr);
  EXPECT_EQ(ring->size(), 0u);
}

TEST(RingBufBase, AFailedAllocationThrowsAndLeavesNoBlock) {
  if (!HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  // The object's memory is obtained while the heap still works, so the exception comes from the
  // constructor's own block. No object exists after the throw, hence the plain delete without a
  // destructor call.
  void* room = ::operator new(sizeof(OpenRing));
  {
    HeapWatch exhausted(true);
    EXPECT_THROW(::new (room) OpenRing(64), std::bad_alloc);
  }
  ::operator delete(room);

  SmartPtr<OpenRing> ring = makeNode<OpenRing>(16);
  {
    // The scope ends the shortage before the checks below.
    HeapWatch exhausted(true);
    EXPECT_THROW(ring->init(32), std::bad_alloc);
  }
  EXPECT_EQ(ring->getBuffer(), nullptr);
  // 0 and not 16: init gives up the old block before it asks for the new one.
  EXPECT_EQ(ring->size(), 0u);
  EXPECT_EQ(ring->getFillLevel(), 0u);
}

TEST(RingBufBase, IsDescribedBelowBaseNode) {
  SmartPtr<BaseNode> node = makeNode<RingBufBase>(1);
  EXPECT_EQ(std::u16string_view(node->getClassName()), u"RingBufBase");
  EXPECT_EQ(RingBufBase::Class()->getBaseClass(), BaseNode::Class());
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
