/*
 * Checks what the counter's operators return, how it wraps at both ends of its range, and that
 * threads counting at once lose no change. Each test builds its own counters, so the tests do not
 * depend on each other.
 */
#include "OrxBase/core/InterlockedCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

TEST(InterlockedCounter, KeepsTheBitPatternAndWraps) {
  InterlockedCounter counter(-1);
  EXPECT_EQ(static_cast<unsigned>(counter), 0xFFFFFFFFu);
  EXPECT_EQ(++counter, 0u);
  EXPECT_EQ(counter++, 0u);
  EXPECT_EQ(static_cast<unsigned>(counter), 1u);

  InterlockedCounter zero;
  EXPECT_EQ(--zero, 0xFFFFFFFFu);
  EXPECT_EQ(zero--, 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<unsigned>(zero), 0xFFFFFFFEu);
}

TEST(InterlockedCounter, AssignmentsReturnAndCopyTheValue) {
  InterlockedCounter counter;
  EXPECT_EQ(counter = 41u, 41u);
  InterlockedCounter copy;
  copy = counter;
  EXPECT_EQ(++copy, 42u);
  EXPECT_EQ(static_cast<unsigned>(counter), 41u);
}

TEST(InterlockedCounter, ConcurrentIncrementsAndDecrementsAreNotLost) {
  InterlockedCounter counter;
  constexpr int threads = 8;
  constexpr int rounds = 50000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&counter, t] {
      for (int i = 0; i < rounds; ++i) {
        if (t % 2 == 0) {
          ++counter;
          counter++;
        } else {
          --counter;
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  // Each even thread adds 2 per round and each odd one takes 1 away, so the net is 4 * 2 * 50000 -
  // 4 * 50000 = 200000, which equals threads / 2 * rounds.
  EXPECT_EQ(static_cast<unsigned>(counter), static_cast<unsigned>(threads / 2 * rounds));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
