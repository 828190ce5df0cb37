// The callbacks that atexit_thread registers run on every thread that ends
// after having used the library, once each, in the order of their
// addresses, also while other threads register more of them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "OrxBase/core/Module.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr int kCallbacks = 8;
std::array<std::atomic<int>, kCallbacks> calls{};
std::atomic<int> outOfOrder{0};
thread_local std::uintptr_t lastCalled = 0;

template <int N>
void callback() {
  const auto self = reinterpret_cast<std::uintptr_t>(&callback<N>);
  if (self <= lastCalled) ++outOfOrder;
  lastCalled = self;
  ++calls[N];
}

template <int... N>
constexpr std::array<void (*)(), kCallbacks> makeCallbacks(std::integer_sequence<int, N...>) {
  return {&callback<N>...};
}
const std::array<void (*)(), kCallbacks> callbacks = makeCallbacks(std::make_integer_sequence<int, kCallbacks>());

void useTheLibrary() {
  String text(u"a thread's own string");
  text << 42;
}

std::array<int, kCallbacks> snapshot() {
  std::array<int, kCallbacks> counts{};
  for (int i = 0; i < kCallbacks; ++i) counts[static_cast<std::size_t>(i)] = calls[static_cast<std::size_t>(i)].load();
  return counts;
}

TEST(ThreadExitCallbacks, RunOnThreadsThatEndWhileOthersRegister) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> enders;
  enders.reserve(4);
  for (int i = 0; i < 4; ++i) {
    enders.emplace_back([&stop] {
      while (!stop.load()) std::thread(useTheLibrary).join();
    });
  }
  std::vector<std::thread> registrars;
  registrars.reserve(kCallbacks);
  std::atomic<int> added{0};
  for (int i = 0; i < kCallbacks; ++i) {
    registrars.emplace_back([i, &added] {
      if (atexit_thread(callbacks[static_cast<std::size_t>(i)]) == 0) ++added;
    });
  }
  for (std::thread& t : registrars) t.join();
  EXPECT_EQ(added.load(), kCallbacks);
  stop = true;
  for (std::thread& t : enders) t.join();

  // Every registration is complete now: one more thread that uses the
  // library runs each callback once; a thread that does not runs none.
  const std::array<int, kCallbacks> before = snapshot();
  std::thread(useTheLibrary).join();
  const std::array<int, kCallbacks> after = snapshot();
  for (int i = 0; i < kCallbacks; ++i) {
    EXPECT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)] + 1) << i;
  }
  std::thread([] {}).join();
  EXPECT_EQ(snapshot(), after);
  EXPECT_EQ(outOfOrder.load(), 0);
  EXPECT_EQ(atexit_thread(callbacks[0]), -1) << "registered already";
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
