/*
 * Exercises the timer against the real event loop and clock, using a subclass that counts its
 * expiries. Since onTimer runs only when messages are dispatched, the tests either pump the
 * thread's queue for a span or sleep without pumping to let an expiry fall due undelivered. The
 * counters are declared before the timers so that they can still be checked once a timer is gone.
 */
#include "OrxBase/util/BaseTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "OrxBase/core/SmartPtr.h"

namespace ORXBASE_NAMESPACE {
namespace {

using namespace std::chrono_literals;

// Counts its expiries into a counter that outlives it, with the thread of
// the last one.
class CountingTimer : public BaseTimer {
 public:
  explicit CountingTimer(std::atomic<int>& counter, bool createWindow = true)
      : BaseTimer(createWindow), counter_(counter) {}

  void onTimer() override {
    // Stored before the count goes up, so whoever sees the new count also finds a thread id.
    lastThread = getCurrentThreadId();
    ++counter_;
  }
  String getTimerDescription() const override { return String(u"counting"); }

  std::atomic<std::uint32_t> lastThread{0};

 private:
  std::atomic<int>& counter_;
};

// Dispatches the calling thread's messages for the given time.
void pumpFor(std::chrono::steady_clock::duration span) {
  const auto end = std::chrono::steady_clock::now() + span;
  MSG msg;
  // The deadline is checked only between drains of the queue, so a slow callback can stretch the
  // span; the short sleep keeps the loop from spinning.
  while (std::chrono::steady_clock::now() < end) {
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) dispatchMessage(msg);
    std::this_thread::sleep_for(1ms);
  }
}

TEST(BaseTimer, ATimerMadeWithoutItsWindowDoesNothingUntilInit) {
  std::atomic<int> count{0};
  SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count, false);
  EXPECT_FALSE(timer->isInitialized());
  EXPECT_EQ(timer->getWindow(), nullptr);
  timer->setInterval(0.005);
  EXPECT_EQ(timer->getInterval(), 1000u);  // ignored before init
  timer->schedule();
  EXPECT_FALSE(timer->isScheduled());

  timer->init();
  EXPECT_TRUE(timer->isInitialized());
  ASSERT_TRUE(isWindow(timer->getWindow()));
  EXPECT_EQ(getWindowThreadId(timer->getWindow()), getCurrentThreadId());
  // No interval is set again here: the initial 1000 ms survived the ignored call and is enough to
  // schedule.
  timer->schedule();
  EXPECT_TRUE(timer->isScheduled());
  // schedule hands over the object's address as identifier, and timerProc relies on getting the
  // same value back.
  EXPECT_EQ(timer->getTimerId(), reinterpret_cast<std::uint64_t>(timer.get()));
  EXPECT_EQ(timer->getTimerDescription(), String(u"counting"));
}

TEST(BaseTimer, ItsWindowIsOfTheTimerClass) {
  std::atomic<int> count{0};
  SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
  EXPECT_TRUE(timer->isInitialized());
  EXPECT_TRUE(isWindowClassRegistered(u"OrxLib Timer"));
  // Another window of the class is an ordinary window with default handling.
  HWND window = createMessageWindow(u"OrxLib Timer");
  EXPECT_NE(window, nullptr);
  EXPECT_TRUE(destroyWindow(window));
}

// The cases cover both sides of each limit: 0.0015 s is 1.5 ms and becomes 2, 0.0004 s is 0.4 ms
// and becomes 0, and 1e12 s exceeds 32 bits and is capped. NaN ends as 0 because it fails the
// greater-than-zero comparison.
TEST(BaseTimer, SetIntervalRoundsToWholeMillisecondsHalvesAwayFromZero) {
  const struct {
    double seconds;
    std::uint32_t milliseconds;
  } cases[] = {
      {0.0015, 2}, {0.0004, 0},  {0.0025, 3}, {1.0, 1000},       {2.4994, 2499},
      {0.0, 0},    {-0.0004, 0}, {-5.0, 0},   {std::nan(""), 0}, {1e12, std::numeric_limits<std::uint32_t>::max()},
  };
  std::atomic<int> count{0};
  SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
  for (const auto& c : cases) {
    timer->setInterval(c.seconds);
    EXPECT_EQ(timer->getInterval(), c.milliseconds) << c.seconds;
  }
}

TEST(BaseTimer, AnIntervalOfZeroIsNeverScheduled) {
  std::atomic<int> count{0};
  SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
  // 0.4 ms rounds to 0, which replaces the initial 1000 and makes schedule return early.
  timer->setInterval(0.0004);
  timer->schedule();
  EXPECT_FALSE(timer->isScheduled());
  EXPECT_EQ(timer->getTimerId(), 0u);
}

TEST(BaseTimer, UnscheduleOfATimerThatDoesNotRunChangesNothing) {
  std::atomic<int> count{0};
  SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
  timer->unschedule();
  EXPECT_FALSE(timer->isScheduled());
  EXPECT_TRUE(timer->isInitialized());
  timer->setInterval(0.001);
  timer->schedule();
  timer->unschedule();
  // The first call cleared timerId_, so this one returns before reaching killTimer.
  timer->unschedule();
  EXPECT_FALSE(timer->isScheduled());
}

TEST(BaseTimer, OnceASecondWhileTheThreadProcessesMessagesAndNoneAfterUnschedule) {
  std::atomic<int> count{0};
  SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
  timer->setInterval(1.0);
  timer->schedule();
  // Stopping halfway between the third and the fourth expiry keeps the upper bound of 3 clear of
  // timing jitter.
  pumpFor(3500ms);
  // Expiries at 1, 2 and 3 s; a loaded machine may drop one, never add one.
  EXPECT_GE(count.load(), 2);
  EXPECT_LE(count.load(), 3);
  EXPECT_EQ(timer->lastThread.load(), getCurrentThreadId());
  timer->unschedule();
  const int stopped = count.load();
  // Longer than one full period, so a timer that still ran would show up in the count.
  pumpFor(1500ms);
  EXPECT_EQ(count.load(), stopped);
}

TEST(BaseTimer, NothingFiresWhileTheThreadDoesNotProcessMessages) {
  std::atomic<int> count{0};
  SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
  timer->setInterval(0.05);
  timer->schedule();
  // Over four periods of 50 ms pass without a dispatch, so the count must still be 0.
  std::this_thread::sleep_for(220ms);
  EXPECT_EQ(count.load(), 0);
  // Then one expiry, not a backlog of four; the next is 50 ms away.
  MSG msg;
  int dispatched = 0;
  while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    dispatchMessage(msg);
    ++dispatched;
  }
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(count.load(), 1);
}

TEST(BaseTimer, ACallbackRunsOnTheThreadThatMadeTheTimer) {
  std::atomic<int> count{0};
  std::atomic<std::uint32_t> owner{0};
  std::atomic<std::uint32_t> called{0};
  // The timer is made, pumped and destroyed inside this thread; the join lets the main thread read
  // the results afterwards.
  std::thread([&] {
    owner = getCurrentThreadId();
    SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
    timer->setInterval(0.002);
    timer->schedule();
    // The limit of 20 s turns a timer that never fires into a failed expectation instead of an
    // endless loop.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (count.load() < 3 && std::chrono::steady_clock::now() < end) pumpFor(5ms);
    // Copied out while the timer is alive, as lastThread dies with it at the end of the lambda.
    called = timer->lastThread.load();
  }).join();
  EXPECT_GE(count.load(), 3);
  EXPECT_EQ(called.load(), owner.load());
}

TEST(BaseTimer, DestructionStopsTheTimerSoNoCallbackReachesTheDeadObject) {
  std::atomic<int> count{0};
  HWND window = nullptr;
  {
    SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
    timer->setInterval(0.001);
    timer->schedule();
    // The handle is kept outside the scope to check, after the destruction, that the window went
    // too.
    window = timer->getWindow();
    std::this_thread::sleep_for(10ms);  // due now
  }
  EXPECT_FALSE(isWindow(window));
  // Would deliver the overdue expiry if it had outlived the timer.
  pumpFor(20ms);
  EXPECT_EQ(count.load(), 0);
}

TEST(BaseTimer, AnExpiryTakenOutBeforeTheDestructionIsNotDelivered) {
  std::atomic<int> count{0};
  MSG taken;
  {
    SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
    timer->setInterval(0.001);
    timer->schedule();
    std::this_thread::sleep_for(10ms);
    // Removing the message puts it beyond the reach of any queue cleanup, so only the dispatch
    // itself can notice that the timer is gone.
    ASSERT_TRUE(peekMessage(taken, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(taken.message, WM_TIMER);
  }
  dispatchMessage(taken);
  EXPECT_EQ(count.load(), 0);
}

TEST(BaseTimer, ScheduleAgainTakesTheNewInterval) {
  std::atomic<int> count{0};
  SmartPtr<CountingTimer> timer = makeNode<CountingTimer>(count);
  // 1000 s cannot elapse during the test, so any expiry has to come from the second schedule with
  // its 1 ms interval.
  timer->setInterval(1000.0);
  timer->schedule();
  timer->setInterval(0.001);
  pumpFor(30ms);
  EXPECT_EQ(count.load(), 0);  // still the old interval
  timer->schedule();
  pumpFor(30ms);
  EXPECT_GE(count.load(), 1);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
