/*
 * Runs the message queue, windows, timers and application object on real threads and the real
 * clock. Most tests make a window whose procedure writes into a Recorder, or a timer whose
 * procedure writes into a TimerLog, then pump the calling thread and compare the log with what was
 * posted. Queues and windows belong to a thread and the tests run one after another on the same
 * one, so a test has to empty its queue and destroy its windows before it ends, or the leftovers
 * would reach the next. Class names outlive a test, which is why the same name is registered
 * repeatedly with the same procedure.
 */
#include "OrxBase/os/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

using namespace std::chrono_literals;

// What a window's procedure saw: each message with the thread it ran on.
struct Seen {
  unsigned message;
  WPARAM wParam;
  LPARAM lParam;
  std::uint32_t thread;
};

// The window keeps only the address of its recorder, so the recorder must live until the window
// gets no more messages. The mutex covers the case that a procedure runs on another thread than
// the test's.
struct Recorder {
  std::mutex mutex;
  std::vector<Seen> seen;

  // Hands out a copy, so that the test can examine it without holding the lock. Dispatching with
  // the lock held would block for good, because recordingProc takes the same non-recursive mutex.
  std::vector<Seen> snapshot() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

// Finds its recorder through the window's user data and ignores what arrives before that is set.
// The added 1000 tells its result from the 0 of a dispatch that reached no procedure: message 200
// would return 1200.
LRESULT recordingProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  auto* recorder = std::bit_cast<Recorder*>(getWindowUserData(window));
  if (!recorder) return 0;
  std::lock_guard lock(recorder->mutex);
  recorder->seen.push_back(Seen{message, wParam, lParam, getCurrentThreadId()});
  return static_cast<LRESULT>(message) + 1000;
}

constexpr char16_t recordingClass[] = u"Recording Test Window";

// Uses EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
// void.
HWND makeRecordingWindow(Recorder& recorder) {
  EXPECT_TRUE(registerWindowClass(recordingClass, recordingProc));
  HWND window = createMessageWindow(recordingClass);
  EXPECT_NE(window, nullptr);
  setWindowUserData(window, reinterpret_cast<LPARAM>(&recorder));
  return window;
}

// Takes every waiting message and dispatches it.
int drain() {
  int count = 0;
  MSG msg;
  // A null window and the range 0 to 0 filter nothing. The peek never waits, so this ends as soon
  // as nothing is due, and messages for windows already destroyed count too.
  while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    dispatchMessage(msg);
    ++count;
  }
  return count;
}

// Pumps the calling thread's messages until `done` holds or the time is up.
template <typename Done>
bool pumpUntil(Done done, std::chrono::steady_clock::duration limit = 20s) {
  // The condition is asked before the clock, so one that already holds succeeds without pumping.
  // The limit only bounds a failing test; a passing one leaves as soon as the condition holds.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    drain();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(MessageLoop, ThreadMessagesComeOutInOrderAndPeekWithoutRemovalLeavesThem) {
  // The second value is derived from the number and the third is negative, so a mixed-up or
  // sign-stripped parameter would show.
  for (unsigned m : {WM_USER + 1, WM_USER + 2, WM_USER + 3}) ASSERT_TRUE(postMessage(nullptr, m, m * 2, -1));
  MSG msg;
  ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1);
  ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD));
  EXPECT_EQ(msg.message, WM_USER + 1);
  ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1);
  EXPECT_EQ(msg.wParam, (WM_USER + 1) * 2);
  EXPECT_EQ(msg.lParam, -1);
  EXPECT_EQ(msg.hwnd, nullptr);
  // Two messages are still waiting, so getMessage returns at once, with 1 for an ordinary message.
  EXPECT_EQ(getMessage(msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER + 2);
  EXPECT_EQ(getMessage(msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER + 3);
  EXPECT_FALSE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageLoop, FiltersByNumberRangeAndWindow) {
  Recorder recorder;
  HWND window = makeRecordingWindow(recorder);
  ASSERT_TRUE(postMessage(nullptr, 100, 0, 0));
  ASSERT_TRUE(postMessage(window, 200, 0, 0));
  ASSERT_TRUE(postMessage(nullptr, 300, 0, 0));
  MSG msg;
  // The range passes over 100 and 200 and takes 300, though it was posted last; the skipped ones
  // keep their places.
  ASSERT_TRUE(peekMessage(msg, nullptr, 250, 350, PM_REMOVE));
  EXPECT_EQ(msg.message, 300u);
  ASSERT_TRUE(peekMessage(msg, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, 200u);
  EXPECT_EQ(msg.hwnd, window);
  // Message 100 is still queued, but it has no window and so does not match this filter.
  EXPECT_FALSE(peekMessage(msg, window, 0, 0, PM_REMOVE));
  // The range starts just above 100, so the waiting message must stay where it is.
  EXPECT_FALSE(peekMessage(msg, nullptr, 101, 0xFFFF, PM_REMOVE));
  ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, 100u);
  EXPECT_TRUE(destroyWindow(window));
  // A filter on a dead window gives -1 instead of waiting for a message that cannot come. Since -1
  // counts as true, pumping loops have to test for a result above 0.
  EXPECT_EQ(getMessage(msg, window, 0, 0), -1);
}

TEST(MessageLoop, QuitComesAfterThePostedMessagesAndPassesEveryFilter) {
  ASSERT_TRUE(postMessage(nullptr, WM_USER, 0, 0));
  postQuitMessage(3);
  // The two calls leave a single pending quit, which carries the later code, 7.
  postQuitMessage(7);
  MSG msg;
  EXPECT_EQ(getMessage(msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER);
  // The filter admits WM_USER alone, yet the quit gets through. This peek leaves it pending for
  // the getMessage below, which returns 0 and uses it up.
  ASSERT_TRUE(peekMessage(msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(getMessage(msg, nullptr, WM_USER, WM_USER), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageLoop, WindowClassesAreRegisteredOnceByNameWithoutRegardToCase) {
  EXPECT_FALSE(registerWindowClass(u"", defWindowProc));
  EXPECT_FALSE(registerWindowClass(u"No Procedure", nullptr));
  EXPECT_TRUE(registerWindowClass(u"Class Case Test", defWindowProc));
  EXPECT_TRUE(registerWindowClass(u"CLASS case TEST", defWindowProc));
  // The first registration settles the procedure of a name. Repeating it in another case succeeds
  // with the same procedure and is refused with a different one.
  EXPECT_FALSE(registerWindowClass(u"class case test", recordingProc));
  EXPECT_TRUE(isWindowClassRegistered(u"Class CASE Test"));
  EXPECT_FALSE(isWindowClassRegistered(u"Never Registered"));
  EXPECT_EQ(createMessageWindow(u"Never Registered"), nullptr);
  HWND window = createMessageWindow(u"class case test");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(destroyWindow(window));
}

TEST(MessageLoop, AMessageForAWindowReachesItsProcedureOnlyOnTheOwningThread) {
  Recorder recorder;
  HWND window = makeRecordingWindow(recorder);
  EXPECT_EQ(getWindowThreadId(window), getCurrentThreadId());
  ASSERT_TRUE(postMessage(window, WM_USER + 5, 11, 22));
  MSG msg;
  ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  // Starts at -1, so that the 0 expected below can only have come from dispatchMessage.
  LRESULT elsewhere = -1;
  // The message is a plain value already taken from the queue, so it can be dispatched here in
  // vain and again by the owner. The join makes the result safe to read.
  std::thread([&] { elsewhere = dispatchMessage(msg); }).join();
  EXPECT_EQ(elsewhere, 0);
  EXPECT_TRUE(recorder.snapshot().empty());
  EXPECT_FALSE(translateMessage(msg));
  EXPECT_EQ(dispatchMessage(msg), static_cast<LRESULT>(WM_USER + 5) + 1000);
  auto seen = recorder.snapshot();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_USER + 5);
  EXPECT_EQ(seen[0].wParam, 11u);
  EXPECT_EQ(seen[0].lParam, 22);
  EXPECT_EQ(seen[0].thread, getCurrentThreadId());
  EXPECT_TRUE(destroyWindow(window));
}

TEST(MessageLoop, ADestroyedWindowGetsNoMoreMessages) {
  Recorder recorder;
  HWND window = makeRecordingWindow(recorder);
  ASSERT_TRUE(postMessage(window, WM_USER, 0, 0));
  // WM_DESTROY is delivered inside this call, without pumping, and so overtakes the WM_USER posted
  // before it.
  EXPECT_TRUE(destroyWindow(window));
  // Its procedure heard of it while it still was a window.
  auto seen = recorder.snapshot();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_DESTROY);
  EXPECT_FALSE(isWindow(window));
  EXPECT_FALSE(destroyWindow(window));
  EXPECT_FALSE(postMessage(window, WM_USER, 0, 0));
  EXPECT_EQ(setTimer(window, 1, 10, nullptr), 0u);
  // What was posted before is still taken out, but reaches nobody.
  MSG msg;
  ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(dispatchMessage(msg), 0);
  EXPECT_EQ(recorder.snapshot().size(), 1u);
}

TEST(MessageLoop, AWindowDestroyedFromAnotherThreadDoesNotCallItsProcedureThere) {
  Recorder recorder;
  HWND window = makeRecordingWindow(recorder);
  bool destroyed = false;
  // Only the owning thread may run the procedure, so a destruction from elsewhere succeeds without
  // any WM_DESTROY being recorded.
  std::thread([&] { destroyed = destroyWindow(window); }).join();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(isWindow(window));
  EXPECT_TRUE(recorder.snapshot().empty());
}

TEST(MessageLoop, MessagesPostedFromSeveralThreadsAllArriveInEachSendersOrder) {
  constexpr int senders = 4;
  constexpr int perSender = 2000;
  Recorder recorder;
  HWND window = makeRecordingWindow(recorder);
  std::vector<std::thread> threads;
  threads.reserve(senders);
  for (int s = 0; s < senders; ++s) {
    threads.emplace_back([=] {
      // The number goes into the first parameter and the sender into the second, which is enough
      // to check each sender's order afterwards.
      for (int i = 0; i < perSender; ++i) ASSERT_TRUE(postMessage(window, WM_USER + s, i, s));
    });
  }
  int received = 0;
  MSG msg;
  // Ends after 4 * 2000 = 8000 messages. The senders are still posting meanwhile, so getMessage
  // may find the queue empty and has to sleep and wake many times.
  while (received < senders * perSender && getMessage(msg, nullptr, 0, 0) > 0) {
    dispatchMessage(msg);
    ++received;
  }
  for (auto& t : threads) t.join();
  // Holds the number expected next from each sender. Senders may interleave freely: after message
  // 0 of sender 2 its entry is 1, whatever the others have sent. Ending at 2000 for each shows
  // that nothing was lost or doubled.
  std::vector<WPARAM> next(senders, 0);
  for (const Seen& seen : recorder.snapshot()) {
    EXPECT_EQ(seen.thread, getCurrentThreadId());
    auto sender = static_cast<std::size_t>(seen.lParam);
    ASSERT_LT(sender, next.size());
    EXPECT_EQ(seen.wParam, next[sender]++);
  }
  EXPECT_EQ(next, std::vector<WPARAM>(senders, perSender));
  EXPECT_TRUE(destroyWindow(window));
}

TEST(MessageLoop, AWaitingThreadWakesForAMessageFromAnotherThread) {
  // Also serves as the ready flag: it turns non-zero only after the thread has used its queue, so
  // the post from outside cannot come before the queue exists.
  std::atomic<std::uint32_t> waiter{0};
  std::atomic<bool> got{false};
  std::thread thread([&] {
    MSG msg;
    postMessage(nullptr, WM_NULL, 0, 0);  // makes the queue
    getMessage(msg, nullptr, 0, 0);
    waiter = getCurrentThreadId();
    got = getMessage(msg, nullptr, 0, 0) == 1 && msg.message == WM_USER + 9;
  });
  while (waiter == 0) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);  // most likely asleep by now; either way it must wake
  EXPECT_TRUE(postThreadMessage(waiter, WM_USER + 9, 0, 0));
  thread.join();
  EXPECT_TRUE(got);
  // The thread's queue went with it.
  EXPECT_FALSE(postThreadMessage(waiter, WM_USER, 0, 0));
}

TEST(MessageLoop, AnEndedThreadTakesItsWindowsWithIt) {
  HWND window = nullptr;
  std::thread([&] {
    registerWindowClass(u"Ended Thread Window", defWindowProc);
    window = createMessageWindow(u"Ended Thread Window");
    setTimer(window, 1, 1, nullptr);
  }).join();
  // Without this, the failures expected below would also be met by a window that was never made.
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(isWindow(window));
  EXPECT_FALSE(postMessage(window, WM_USER, 0, 0));
  EXPECT_FALSE(killTimer(window, 1));
}

// --- Timers ---------------------------------------------------------------

struct TimerLog {
  std::mutex mutex;
  std::vector<std::pair<UINT_PTR, std::uint32_t>> calls;  // identifier, thread

  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};
// A timer procedure is given no pointer of the caller's own, so it reaches the log of the running
// test through this global.
TimerLog* timerLog = nullptr;

void loggingTimerProc(HWND, unsigned message, UINT_PTR identifier, std::uint32_t) {
  EXPECT_EQ(message, WM_TIMER);
  std::lock_guard lock(timerLog->mutex);
  timerLog->calls.emplace_back(identifier, getCurrentThreadId());
}

// Adds 1000 to the identifier to show which procedure ran: timer 1 is logged as 1 by
// loggingTimerProc and as 1001 here.
void otherTimerProc(HWND, unsigned, UINT_PTR identifier, std::uint32_t) {
  std::lock_guard lock(timerLog->mutex);
  timerLog->calls.emplace_back(identifier + 1000, getCurrentThreadId());
}

// Gives each test a fresh log and clears the pointer before that log dies. The timer procedures
// use the pointer unchecked, so a test must have stopped its timers and joined its pumping threads
// by the time it returns.
class MessageLoopTimers : public ::testing::Test {
 protected:
  void SetUp() override { timerLog = &log; }
  void TearDown() override { timerLog = nullptr; }
  TimerLog log;
};

TEST_F(MessageLoopTimers, FireOnlyOnTheOwningThreadWhileItProcessesMessages) {
  std::atomic<HWND> window{nullptr};
  std::atomic<std::uint32_t> ownerThread{0};
  std::thread owner([&] {
    registerWindowClass(u"Timer Owner Window", defWindowProc);
    // Stored before the window, so whoever sees the window set can rely on the thread identifier
    // too.
    ownerThread = getCurrentThreadId();
    window = createMessageWindow(u"Timer Owner Window");
    MSG msg;
    while (getMessage(msg, nullptr, 0, 0) > 0) dispatchMessage(msg);
    destroyWindow(window);
  });
  while (!window) std::this_thread::sleep_for(1ms);
  // Set from this thread; it belongs to the window's thread all the same.
  EXPECT_EQ(setTimer(window, 5, 2, loggingTimerProc), 5u);
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (log.count() < 5 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  // Pumping here never fires the other thread's timer.
  drain();
  EXPECT_TRUE(killTimer(window, 5));
  // Posted as a thread message, WM_QUIT makes the owner's getMessage return 0. The owner then
  // leaves its loop and destroys its window itself.
  postThreadMessage(ownerThread, WM_QUIT, 0, 0);
  owner.join();
  std::lock_guard lock(log.mutex);
  EXPECT_GE(log.calls.size(), 5u);
  for (auto& [identifier, thread] : log.calls) {
    EXPECT_EQ(identifier, 5u);
    EXPECT_EQ(thread, ownerThread.load());
  }
}

TEST_F(MessageLoopTimers, SettingTheSamePairAgainReplacesTheTimerAndKillingStopsIt) {
  ASSERT_TRUE(registerWindowClass(u"Timer Window", defWindowProc));
  HWND window = createMessageWindow(u"Timer Window");
  ASSERT_NE(window, nullptr);
  // Identifier 0 is kept as it is, as the logged 0 + 1000 and the killTimer with 0 show. The
  // returned 1 only tells success, because 0 stands for failure.
  EXPECT_EQ(setTimer(window, 0, 1, loggingTimerProc), 1u);
  EXPECT_EQ(setTimer(window, 0, 1, otherTimerProc), 1u);
  ASSERT_TRUE(pumpUntil([&] { return log.count() >= 3; }));
  EXPECT_TRUE(killTimer(window, 0));
  EXPECT_FALSE(killTimer(window, 0));
  // Ten periods of the timer: had it survived, it would be due in the drain that follows. The
  // count is taken after that drain and compared after another ten periods.
  std::this_thread::sleep_for(10ms);
  drain();
  const std::size_t calls = log.count();
  std::this_thread::sleep_for(10ms);
  drain();
  EXPECT_EQ(log.count(), calls);
  std::lock_guard lock(log.mutex);
  for (auto& call : log.calls) EXPECT_EQ(call.first, 1000u);  // only the replacement ran
  EXPECT_TRUE(destroyWindow(window));
}

TEST_F(MessageLoopTimers, TimersOnDifferentIdentifiersOrWindowsAreApart) {
  ASSERT_TRUE(registerWindowClass(u"Timer Window", defWindowProc));
  HWND first = createMessageWindow(u"Timer Window");
  HWND second = createMessageWindow(u"Timer Window");
  setTimer(first, 1, 1, loggingTimerProc);
  setTimer(first, 2, 1, loggingTimerProc);
  setTimer(second, 1, 1, otherTimerProc);
  // Takes the lock itself, which works because pumpUntil calls it between drains, when no timer
  // procedure is running. Identifier 1 exists on both windows and is told apart as 1 and 1001.
  auto seenAll = [&] {
    std::lock_guard lock(log.mutex);
    bool one = false, two = false, other = false;
    for (auto& call : log.calls) {
      one |= call.first == 1;
      two |= call.first == 2;
      other |= call.first == 1001;
    }
    return one && two && other;
  };
  EXPECT_TRUE(pumpUntil(seenAll));
  EXPECT_TRUE(destroyWindow(first));
  EXPECT_TRUE(destroyWindow(second));
}

TEST_F(MessageLoopTimers, AWindowDestroyedWithTimersPendingFiresNoneOfThem) {
  ASSERT_TRUE(registerWindowClass(u"Timer Window", defWindowProc));
  HWND window = createMessageWindow(u"Timer Window");
  setTimer(window, 1, 1, loggingTimerProc);
  setTimer(window, 2, 1, loggingTimerProc);
  std::this_thread::sleep_for(10ms);  // both due
  MSG taken;
  // Taking a due timer out only yields a WM_TIMER message; its procedure would run in
  // dispatchMessage. The window can therefore die between the two steps, with one timer taken and
  // the other still due.
  ASSERT_TRUE(peekMessage(taken, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(taken.message, WM_TIMER);
  EXPECT_TRUE(destroyWindow(window));
  EXPECT_EQ(dispatchMessage(taken), 0);  // taken out before, dispatched after
  EXPECT_EQ(drain(), 0);
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(MessageLoopTimers, AHandMadeTimerMessageNeverCallsThroughItsValue) {
  ASSERT_TRUE(registerWindowClass(u"Timer Window", defWindowProc));
  HWND window = createMessageWindow(u"Timer Window");
  // No timer 7 exists, and the message carries a procedure's address in its last parameter. That
  // address must not be called.
  ASSERT_TRUE(postMessage(window, WM_TIMER, 7, reinterpret_cast<LPARAM>(&loggingTimerProc)));
  // The period of 100 seconds keeps the real timer from coming due during the test. The posted
  // message then names an existing timer but another procedure, and neither of the two may run.
  setTimer(window, 8, 100000, loggingTimerProc);
  ASSERT_TRUE(postMessage(window, WM_TIMER, 8, reinterpret_cast<LPARAM>(&otherTimerProc)));
  EXPECT_EQ(drain(), 2);
  EXPECT_EQ(log.count(), 0u);
  EXPECT_TRUE(destroyWindow(window));
}

TEST_F(MessageLoopTimers, ATimerWithoutProcedureReachesTheWindowProcedure) {
  Recorder recorder;
  HWND window = makeRecordingWindow(recorder);
  // With no procedure given, the WM_TIMER goes to the window's own procedure, with the identifier
  // as first parameter.
  setTimer(window, 4, 1, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return !recorder.snapshot().empty(); }));
  killTimer(window, 4);
  auto seen = recorder.snapshot();
  EXPECT_EQ(seen[0].message, WM_TIMER);
  EXPECT_EQ(seen[0].wParam, 4u);
  EXPECT_TRUE(destroyWindow(window));
}

TEST_F(MessageLoopTimers, GetMessageWaitsForTheNextTimer) {
  ASSERT_TRUE(registerWindowClass(u"Timer Window", defWindowProc));
  HWND window = createMessageWindow(u"Timer Window");
  // Read before the timer is set, so the measured time covers its whole period of 30 ms.
  const auto start = std::chrono::steady_clock::now();
  setTimer(window, 3, 30, loggingTimerProc);
  MSG msg;
  // Nothing was posted, so only the timer can end this wait.
  ASSERT_EQ(getMessage(msg, nullptr, 0, 0), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  EXPECT_EQ(msg.message, WM_TIMER);
  dispatchMessage(msg);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_TRUE(destroyWindow(window));
}

TEST_F(MessageLoopTimers, WindowsDestroyedFromAnotherThreadWhileTheOwnerPumpsStopForGood) {
  constexpr int count = 16;
  std::vector<HWND> windows(count);
  // Set once all windows are stored. The other thread reads the plain vector only after seeing it,
  // so the two never touch the vector at the same time.
  std::atomic<bool> made{false};
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> ownerThread{0};
  std::thread owner([&] {
    registerWindowClass(u"Timer Window", defWindowProc);
    for (HWND& window : windows) {
      window = createMessageWindow(u"Timer Window");
      setTimer(window, 1, 1, loggingTimerProc);
    }
    ownerThread = getCurrentThreadId();
    made = true;
    while (!stop) drain();
  });
  while (!made) std::this_thread::yield();
  for (HWND window : windows) {
    // Leaves a backlog for the window, so that it is destroyed while the owner is busy dispatching
    // its messages and timers.
    for (int i = 0; i < 50; ++i) postMessage(window, WM_USER, 0, 0);
    std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(destroyWindow(window));
    EXPECT_FALSE(postMessage(window, WM_USER, 0, 0));
    EXPECT_FALSE(killTimer(window, 1));
  }
  // No window is left to fire: the count stands still.
  std::this_thread::sleep_for(20ms);
  // The pause before lets a timer procedure already under way finish. A timer of 1 ms that had
  // survived would then raise the count during the second pause.
  const std::size_t calls = log.count();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(log.count(), calls);
  stop = true;
  owner.join();
  std::lock_guard lock(log.mutex);
  for (auto& call : log.calls) EXPECT_EQ(call.second, ownerThread.load());
}

// --- The application object -------------------------------------------------

class CountingApplication : public Application {
 public:
  // True means the message is dealt with and must not be dispatched as well.
  bool preTranslateMessage(MSG& msg) override {
    ++looked;
    return msg.message == WM_USER + 1;  // takes this one itself
  }
  int looked = 0;
};

TEST(MessageLoopApplication, PumpsOneMessageThroughItsPreTranslationAndKeepsTheMainWindow) {
  Recorder recorder;
  HWND window = makeRecordingWindow(recorder);
  // The framework's window object is opaque to the loop; any address stands in.
  int frame = 0;
  CWnd* main = reinterpret_cast<CWnd*>(&frame);
  {
    CountingApplication application;
    // Returns the application that was current before, here none.
    EXPECT_EQ(setCurrentApplication(&application), nullptr);
    EXPECT_EQ(getCurrentApplication(), &application);
    application.setMainWnd(main);
    EXPECT_EQ(application.getMainWnd(), main);
    postMessage(window, WM_USER + 1, 0, 0);
    postMessage(window, WM_USER + 2, 0, 0);
    postQuitMessage(0);
    EXPECT_TRUE(application.pumpMessage());
    EXPECT_TRUE(application.pumpMessage());
    EXPECT_FALSE(application.pumpMessage());
    // Three pumps but two looks: the quit ends pumping without being offered for pre-translation.
    // Of the two offered, WM_USER + 1 was kept back, so the window sees only the other.
    EXPECT_EQ(application.looked, 2);
    auto seen = recorder.snapshot();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_USER + 2);
  }
  // A dying application leaves the slot.
  EXPECT_EQ(getCurrentApplication(), nullptr);
  EXPECT_TRUE(destroyWindow(window));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
