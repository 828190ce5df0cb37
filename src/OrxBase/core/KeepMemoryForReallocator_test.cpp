/*
 * Drives the allocator step by step and compares both the returned pointers and the exact debug
 * messages, which show the branch each call took. The fixture gives each of its tests a new
 * singleton and an empty message list; a friend struct reaches the private release request and the
 * singleton pointer. The last test runs without the fixture and shares the singleton among four
 * threads, checking the bytes in the buffers instead of messages.
 */
#include "OrxBase/core/KeepMemoryForReallocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/os/DebugOutputCapture_test.h"

// A request that no heap can serve must come back as a null pointer under
// the sanitizers too, as it does from the C library, instead of ending the
// test with a report.
extern "C" const char* __asan_default_options();
extern "C" const char* __tsan_default_options();
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace ORXBASE_NAMESPACE {

struct KeepMemoryForReallocatorTestAccess {
  static bool releaseMemory(std::uint64_t size) { return KeepMemoryForReallocator::the()->releaseMemory(size); }
  // Deletes the singleton even while its block is handed out, which cleanup would refuse to do.
  static void reset() {
    CriticalSectionGuard guard(KeepMemoryForReallocator::lockInternalAccess);
    delete KeepMemoryForReallocator::singleton;
    KeepMemoryForReallocator::singleton = nullptr;
  }
  // Reads the pointer directly, because asking through the() would create the object.
  static bool exists() {
    CriticalSectionGuard guard(KeepMemoryForReallocator::lockInternalAccess);
    return KeepMemoryForReallocator::singleton != nullptr;
  }
};

namespace {

using Access = KeepMemoryForReallocatorTestAccess;
constexpr std::uint64_t ALL = KeepMemoryForReallocator::ALL_MEMORY;
const std::u16string K = u"KeepMemoryForReallocator: ";
// Has no space at the end because the messages differ there: some go on with a second colon, one
// with a space.
const std::u16string R = u"KeepMemoryForReallocator::reallocate:";

// Each test starts with a new singleton and checks the messages of its
// steps to the letter.
class KeepMemoryForReallocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the messages from deleting the old singleton and constructing the new one
    // are cleared last, so a test sees only its own.
    Access::reset();
    cache_ = KeepMemoryForReallocator::the();
    capture_.clear();
  }
  // A block still in use is not freed by this, so tests give their blocks back or free them first.
  void TearDown() override { Access::reset(); }

  // Empties the capture as well, so each comparison covers just the steps since the previous call.
  std::vector<std::u16string> take() {
    std::vector<std::u16string> messages = capture_.messages();
    capture_.clear();
    return messages;
  }

  ScopedDebugOutputCapture capture_;
  KeepMemoryForReallocator* cache_ = nullptr;
};

using Messages = std::vector<std::u16string>;

TEST_F(KeepMemoryForReallocatorTest, AllocateGiveBackAndServeFromTheCache) {
  void* block = cache_->allocate(1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(take(), (Messages{K + u"allocate: 1000 bytes requested",
                              K + u"couldn't serve request from cache; trying to allocate 1000 bytes.",
                              K + u"reseting cache from 0 bytes to 1000 bytes."}));
  cache_->deallocate(block, 1000);
  EXPECT_EQ(take(), (Messages{K + u"cache becomes available again."}));
  EXPECT_EQ(cache_->allocate(800), block);
  EXPECT_EQ(take(), (Messages{K + u"allocate: 800 bytes requested",
                              K + u"serving request from cache (cached block size: 1000)"}));
  // Giving the block back as 800 bytes leaves its tracked size at 1000, as the next reset message
  // shows.
  cache_->deallocate(block, 800);
  take();
  void* larger = cache_->allocate(2000);
  EXPECT_EQ(take(), (Messages{K + u"allocate: 2000 bytes requested",
                              K + u"couldn't serve request from cache; trying to allocate 2000 bytes.",
                              K + u"reseting cache from 1000 bytes to 2000 bytes."}));
  cache_->deallocate(larger, 2000);
  // 1500 bytes fit only the 2000-byte block, so getting the same pointer proves that the larger
  // block took over.
  EXPECT_EQ(cache_->allocate(1500), larger) << "the 2000-byte block is the tracked one now";
  cache_->deallocate(larger, 1500);
}

TEST_F(KeepMemoryForReallocatorTest, ZeroBytesAndSmallerRequestsWhileInUse) {
  EXPECT_EQ(cache_->allocate(0), nullptr);
  EXPECT_EQ(take(), (Messages{K + u"allocate: 0 bytes requested"}));
  void* block = cache_->allocate(1000);
  take();
  void* other = cache_->allocate(500);  // the block is in use: new memory, not tracked
  EXPECT_NE(other, block);
  EXPECT_EQ(take(), (Messages{K + u"allocate: 500 bytes requested",
                              K + u"couldn't serve request from cache; trying to allocate 500 bytes."}));
  // The tracked block goes back first, so the cache is available when the 500 bytes arrive and,
  // being smaller than 1000, they are freed. In the other order they would replace the block in
  // use.
  cache_->deallocate(block, 1000);
  cache_->deallocate(other, 500);
  take();
}

TEST_F(KeepMemoryForReallocatorTest, GivingBackAnUntrackedBlock) {
  void* block = cache_->allocate(1000);
  void* small = std::malloc(500);
  take();
  // While the tracked block is in use, the given-back block becomes the
  // tracked one, available.
  cache_->deallocate(small, 500);
  EXPECT_EQ(take(), (Messages{K + u"reseting cache from 1000 bytes to 500 bytes."}));
  EXPECT_EQ(cache_->allocate(400), small);
  cache_->deallocate(small, 400);
  // The old block is untracked now; while a block is available, a smaller
  // untracked block is freed, an unknown size too.
  take();
  // The block really has 1000 bytes, but the stated 300 decides: it is below the available 500, so
  // the memory is freed. Stated as 1000, it would have replaced the tracked block.
  cache_->deallocate(block, 300);
  EXPECT_EQ(take(), (Messages{K + u"deallocating memory of 300 bytes."}));
  // An unknown size can't serve as a capacity, so such a block is never made the tracked one. The
  // message shows -1 because sizes are printed as signed 32-bit numbers.
  cache_->deallocate(std::malloc(10), ALL);
  EXPECT_EQ(take(), (Messages{K + u"deallocating memory of -1 bytes."}));
  // A larger one replaces the available block.
  void* big = std::malloc(4000);
  cache_->deallocate(big, 4000);
  EXPECT_EQ(take(), (Messages{K + u"reseting cache from 500 bytes to 4000 bytes."}));
  EXPECT_EQ(cache_->allocate(3000), big);
  cache_->deallocate(big, 3000);
  // Null returns before any message or change to the cache.
  cache_->deallocate(nullptr, 10);
}

TEST_F(KeepMemoryForReallocatorTest, Reallocating) {
  void* block = cache_->allocate(1000);
  take();
  EXPECT_EQ(cache_->reallocate(block, 600), block);
  EXPECT_EQ(take(), (Messages{R + u" Returned cache of 1000 bytes to serve request for 600 bytes."}));
  // 4000 exceeds the tracked 1000, so the heap resizes the block, possibly moving it; the old
  // pointer must not be used afterwards.
  void* moved = cache_->reallocate(block, 4000);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(take(), (Messages{R + u": resized cache in use from 1000 bytes to 4000 bytes."}));
  // Touches the last byte, so a memory checker would report a block shorter than 4000 bytes.
  static_cast<char*>(moved)[3999] = 1;

  void* untracked = std::malloc(100);
  void* grown = cache_->reallocate(untracked, 200);  // not above the block size: stays untracked
  EXPECT_TRUE(take().empty());
  // 8000 is above the tracked 4000, so this block takes over although the other is still in use.
  // The cache drops the old one without freeing it, which is why the test frees it below.
  void* switched = cache_->reallocate(grown, 8000);
  EXPECT_EQ(take(), (Messages{R + u": switched to new cache from 4000 bytes to 8000 bytes."}));
  cache_->deallocate(switched, 8000);
  EXPECT_EQ(take(), (Messages{K + u"cache becomes available again."}));
  std::free(moved);  // the old block was in use when it stopped being tracked

  // The tracked-block check comes before the unknown-size check, so the size passed on for a zero
  // request doesn't lead to a free.
  EXPECT_EQ(cache_->reallocate(switched, 0), nullptr);  // tracked: given back, not freed
  EXPECT_EQ(take(), (Messages{K + u"cache becomes available again."}));
  void* fresh = cache_->reallocate(nullptr, 50);
  EXPECT_EQ(fresh, switched) << "reallocating null allocates, here from the cache";
  cache_->deallocate(fresh, 50);
}

// The heap cannot serve this size: both calls throw the library's
// bad_alloc, and the cache stays as it was.
TEST_F(KeepMemoryForReallocatorTest, AllocationFailureThrowsBadAllocation) {
  // 2^62 bytes still fit the 64-bit size parameter, so the failure comes from the heap and not
  // from a wrapped number.
  constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 62;
  void* block = cache_->allocate(1000);
  static_cast<char*>(block)[999] = 7;
  // Checks the text as well as the type; a call that returns normally gives false.
  const auto failsWithBadAllocation = [](auto&& call) {
    try {
      call();
    } catch (const std::bad_alloc& e) {
      return std::string(e.what()) == "bad allocation";
    }
    return false;
  };
  EXPECT_TRUE(failsWithBadAllocation([&] { cache_->allocate(kTooLarge); }));
  // The block is tracked and in use here, so a failed resize that changed the tracked pointer or
  // size would show up in the checks below.
  EXPECT_TRUE(failsWithBadAllocation([&] { cache_->reallocate(block, kTooLarge); }));
  EXPECT_EQ(static_cast<char*>(block)[999], 7) << "the block stays valid";
  cache_->deallocate(block, 1000);
  EXPECT_EQ(cache_->allocate(1000), block) << "still the tracked block";
  cache_->deallocate(block, 1000);
}

TEST_F(KeepMemoryForReallocatorTest, ReleasingMemoryForTheManager) {
  void* block = cache_->allocate(1000);
  take();
  EXPECT_FALSE(Access::releaseMemory(ALL)) << "in use";
  EXPECT_EQ(take(), (Messages{K + u"release request for -1 bytes."}));
  cache_->deallocate(block, 1000);
  take();
  // The block is available now, but 1000 bytes can't satisfy a request for 2000, so it is kept.
  // The next request, for exactly 1000, is served.
  EXPECT_FALSE(Access::releaseMemory(2000)) << "too small to help";
  EXPECT_EQ(take(), (Messages{K + u"release request for 2000 bytes."}));
  EXPECT_TRUE(Access::releaseMemory(1000));
  EXPECT_EQ(take(), (Messages{K + u"release request for 1000 bytes.", K + u"served the request."}));
  EXPECT_FALSE(Access::releaseMemory(ALL)) << "nothing left";
  take();
  void* next = cache_->allocate(10);
  // A miss sends three messages, and the third names the old size: 0 shows that the release also
  // reset the size and not just the pointer.
  EXPECT_EQ(take()[2], K + u"reseting cache from 0 bytes to 10 bytes.");
  cache_->deallocate(next, 10);
}

TEST_F(KeepMemoryForReallocatorTest, CleanupKeepsABlockInUse) {
  void* block = cache_->allocate(1000);
  take();
  // Neither deletes nor reports anything while the block is handed out.
  KeepMemoryForReallocator::cleanup();
  EXPECT_TRUE(Access::exists());
  EXPECT_TRUE(take().empty());
  cache_->deallocate(block, 1000);
  take();
  KeepMemoryForReallocator::cleanup();
  EXPECT_FALSE(Access::exists());
  EXPECT_EQ(take(), (Messages{K + u"destructed."}));
  KeepMemoryForReallocator::cleanup();  // no singleton: nothing
  // cache_ points at the deleted object by now, so the test goes through the(), which builds a new
  // singleton. TearDown deletes that one.
  EXPECT_EQ(KeepMemoryForReallocator::the() != nullptr, true);
  EXPECT_EQ(take(), (Messages{K + u"constructed."}));
}

// No fixture prepares the singleton, so the threads' own first calls create it if there is none.
TEST(KeepMemoryForReallocatorThreads, ShareTheCacheUnderItsLock) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 200; ++i) {
        // Sizes run from 1000 to 3000 in steps of 500, so threads both hit and replace the cache.
        // For t = 1 and i = 0, 37 % 5 is 2, which gives 2000.
        const std::uint64_t size = 1000 + static_cast<std::uint64_t>((t * 37 + i) % 5) * 500;
        auto* p = static_cast<unsigned char*>(KeepMemoryForReallocator::the()->allocate(size));
        if (p == nullptr) {
          ++failures;
          continue;
        }
        p[0] = p[size - 1] = static_cast<unsigned char>(t);
        p = static_cast<unsigned char*>(KeepMemoryForReallocator::the()->reallocate(p, size + 100));
        // The first byte must survive the resize. If two threads held the same block, one could
        // find the other's number here.
        if (p[0] != t) ++failures;
        KeepMemoryForReallocator::the()->deallocate(p, size + 100);
      }
    });
  }
  // The threads hold a reference to the failure counter, so all must end before it is read and
  // goes out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
