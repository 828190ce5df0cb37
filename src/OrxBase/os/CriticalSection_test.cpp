#include "OrxBase/os/CriticalSection.h"

#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

// The lock's own tests take it recursively and release it where no hold is
// in sight, on purpose: the thread-safety analysis stays out of them.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace ORXBASE_NAMESPACE {
namespace {

// Runs `probe` on another thread and returns its result.
template <typename Probe>
auto onOtherThread(Probe probe) {
  decltype(probe()) result{};
  // The join orders the write of result before the read below, so a plain variable is enough. The
  // result type must be default-constructible.
  std::thread([&] { result = probe(); }).join();
  return result;
}

TEST(CriticalSection, CountsTheEntriesOfItsHolder) {
  CriticalSection section;
  EXPECT_EQ(section.inqLockCount(), 0u);
  EXPECT_FALSE(section.isLockedByCurrentThread());

  section.lock();
  section.lock();
  EXPECT_EQ(section.inqLockCount(), 2u);
  EXPECT_TRUE(section.tryLock());
  EXPECT_EQ(section.inqLockCount(), 3u);
  EXPECT_TRUE(section.isLockedByCurrentThread());
  EXPECT_FALSE(onOtherThread([&] { return section.isLockedByCurrentThread(); }));
  // The count belongs to the section and not to the asking thread, so an outsider reads 3 although
  // it holds nothing. The holder is blocked in the join, which keeps the snapshot steady.
  EXPECT_EQ(onOtherThread([&] { return section.inqLockCount(); }), 3u);

  section.unlock();
  section.unlock();
  EXPECT_EQ(section.inqLockCount(), 1u);
  EXPECT_TRUE(section.isLockedByCurrentThread());
  section.unlock();
  EXPECT_EQ(section.inqLockCount(), 0u);
  EXPECT_FALSE(section.isLockedByCurrentThread());
}

TEST(CriticalSection, OtherThreadsCannotTakeItUntilTheLastEntryIsReleased) {
  CriticalSection section;
  auto tryOnOtherThread = [&] {
    return onOtherThread([&] {
      bool taken = section.tryLock();
      // Released on the thread that took it, because ownership is per thread and the helper ends
      // right after.
      if (taken) section.unlock();
      return taken;
    });
  };
  section.lock();
  section.lock();
  EXPECT_FALSE(tryOnOtherThread());
  section.unlock();
  // One of two entries is gone, so the count is 1 and the lock word is still held.
  EXPECT_FALSE(tryOnOtherThread());
  section.unlock();
  EXPECT_TRUE(tryOnOtherThread());
  EXPECT_EQ(section.inqLockCount(), 0u);
}

TEST(CriticalSection, KeepsItsSpinCount) {
  EXPECT_EQ(CriticalSection().getSpinCount(), CriticalSection::DEFAULT_SPIN_COUNT);
  EXPECT_EQ(CriticalSection::DEFAULT_SPIN_COUNT, 4000u);
  EXPECT_EQ(CriticalSection(0).getSpinCount(), 0u);
}

TEST(CriticalSection, WorksWithTheStandardLockWrappers) {
  CriticalSection first;
  CriticalSection second;
  {
    std::scoped_lock both(first, second);
    EXPECT_TRUE(first.isLockedByCurrentThread());
    EXPECT_TRUE(second.isLockedByCurrentThread());
    // Succeeds as a re-entry, raising the count of first from 1 to 2. Being declared later, it is
    // destroyed before both, so the count falls to 1 and then to 0.
    std::unique_lock again(first, std::try_to_lock);
    EXPECT_TRUE(again.owns_lock());
    EXPECT_EQ(first.inqLockCount(), 2u);
  }
  EXPECT_EQ(first.inqLockCount(), 0u);
  EXPECT_EQ(second.inqLockCount(), 0u);
}

TEST(CriticalSectionDeathTest, ReleaseByANonHolderChangesNothing) {
  CriticalSection section;
  // A contract violation: a debug build stops at it; otherwise it is
  // reported and ignored.
  EXPECT_DEBUG_DEATH(section.unlock(), "");
  {
    ContractViolationsReportOnly reportOnly;
    ScopedDebugOutputCapture capture;
    // Reports once whatever the build, as the guard above has switched stopping off.
    section.unlock();
    EXPECT_EQ(capture.messages().size(), 1u);
  }
  // The refused release must return before it subtracts, or the unsigned count would wrap below 0.
  EXPECT_EQ(section.inqLockCount(), 0u);
  EXPECT_TRUE(section.tryLock());
  section.unlock();
}

TEST(CriticalSectionGuard, ReleasesOnEveryWayOut) {
  CriticalSection section;
  {
    CriticalSectionGuard outer(section);
    CriticalSectionGuard inner(section);
    EXPECT_EQ(section.inqLockCount(), 2u);
  }
  EXPECT_EQ(section.inqLockCount(), 0u);

  auto throwWhileHeld = [&] {
    CriticalSectionGuard guard(section);
    // The second entry makes unwinding release twice; a single missed release would leave the
    // count at 1.
    CriticalSectionGuard reentered(section);
    throw std::runtime_error("failure inside the section");
  };
  EXPECT_THROW(throwWhileHeld(), std::runtime_error);
  EXPECT_EQ(section.inqLockCount(), 0u);
  // A count of 0 does not prove that the lock word is free, so another thread has to take the
  // section as well.
  EXPECT_TRUE(onOtherThread([&] {
    bool taken = section.tryLock();
    if (taken) section.unlock();
    return taken;
  }));
}

// A waiter must get the section once the holder lets it go, whether it is
// still spinning then or has already gone to sleep.
class CriticalSectionWaiter : public ::testing::TestWithParam<unsigned> {};

TEST_P(CriticalSectionWaiter, GetsTheSectionWhenTheHolderReleasesIt) {
  CriticalSection section(GetParam());
  std::atomic<bool> waiting{false};
  std::atomic<bool> acquired{false};
  section.lock();
  // Two entries, so that the first unlock below must leave the waiter outside.
  section.lock();
  std::thread waiter([&] {
    // Set before the attempt, since after it the main thread would wait for a flag that cannot
    // come while it holds the section.
    waiting = true;
    CriticalSectionGuard guard(section);
    acquired = true;
    // The waiter's own single entry: the holder's two must not carry over.
    EXPECT_EQ(section.inqLockCount(), 1u);
  });
  while (!waiting) std::this_thread::yield();
  // Gives the waiter time to get from setting the flag into its spin or its sleep. A slow start
  // weakens the test but cannot make it fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired);
  section.unlock();
  // Holds whatever the timing, because the main thread still has one entry.
  EXPECT_FALSE(acquired);
  section.unlock();
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(section.inqLockCount(), 0u);
}

// With 0 the waiter sleeps at once; the largest value is there to have it still spinning when the
// release comes.
INSTANTIATE_TEST_SUITE_P(SpinCounts, CriticalSectionWaiter, ::testing::Values(0u, 4000u, 100000000u));

// Several threads update plain data under the section, re-entering it on the
// way; ThreadSanitizer checks that every access is ordered by the section.
class CriticalSectionStress : public ::testing::TestWithParam<unsigned> {};

TEST_P(CriticalSectionStress, KeepsThreadsOutOfEachOther) {
  constexpr int threadCount = 6;
  constexpr int rounds = 20000;
  CriticalSection section(GetParam());
  // These three are deliberately not atomic: the section alone must order the accesses, and the
  // joins order the final reads.
  int counter = 0;
  int inside = 0;  // threads inside the section now: never more than one
  bool overlapSeen = false;

  auto work = [&] {
    for (int i = 0; i < rounds; ++i) {
      CriticalSectionGuard guard(section);
      if (++inside != 1) overlapSeen = true;
      ++counter;
      {
        CriticalSectionGuard nested(section);
        // Exactly this thread's two entries; any other number means that another thread changed
        // the count meanwhile.
        if (section.inqLockCount() != 2) overlapSeen = true;
        ++counter;
      }
      --inside;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) threads.emplace_back(work);
  for (auto& thread : threads) thread.join();

  // Two increments a round give 2 * 6 * 20000 = 240000; a lost update would leave fewer.
  EXPECT_EQ(counter, 2 * threadCount * rounds);
  EXPECT_FALSE(overlapSeen);
  EXPECT_EQ(section.inqLockCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SpinCounts, CriticalSectionStress, ::testing::Values(0u, CriticalSection::DEFAULT_SPIN_COUNT));

}  // namespace
}  // namespace ORXBASE_NAMESPACE
