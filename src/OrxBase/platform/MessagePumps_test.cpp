/*
 * Posts numbered messages to two message windows, runs a helper and compares the numbers that
 * reached the window procedure with the expected list. The procedure and the tests share the
 * global list dispatched, which must be cleared before each set of posts. Exceptions are raised
 * from inside a dispatch by sending a function pointer in wParam. The application tests install a
 * local object as the current application and must remove it again before it goes out of scope.
 */
#include "OrxBase/platform/MessagePumps.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <stdexcept>
#include <vector>

#include "OrxBase/diagnostics/DiagnosticExceptions.h"
#include "OrxBase/os/MessageLoop.h"

namespace ORXBASE_NAMESPACE {
namespace {

// The numbers that reached the test windows' procedure, in order. A message
// with a thrower in wParam throws after it was recorded.
std::vector<unsigned> dispatched;
using Thrower = void (*)();

LRESULT recordingProc(HWND, unsigned message, WPARAM wParam, LPARAM) {
  dispatched.push_back(message);
  // The cast compiles only where a function pointer and WPARAM have the same size;
  // postThrowingThenPlain makes the opposite cast.
  if (wParam) std::bit_cast<Thrower>(wParam)();
  return 0;
}

class MessagePumps : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so registering the same class name again in one process
  // must also report success.
  void SetUp() override {
    dispatched.clear();
    ASSERT_TRUE(registerWindowClass(u"Message Pump Test", recordingProc));
    first = createMessageWindow(u"Message Pump Test");
    second = createMessageWindow(u"Message Pump Test");
  }
  // Messages that a failed test left behind are removed without being dispatched, so that they
  // don't reach the next test through the shared thread queue.
  void TearDown() override {
    destroyWindow(first);
    destroyWindow(second);
    MSG msg;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  HWND first = nullptr;
  HWND second = nullptr;
};

// Four messages are posted per case: 15, 16 and 17 to the first window and 25 to the second. With
// skipMany and a count of 2, the numbers 16 and 15 are skipped and 17 still passes, giving 17 and
// 25. Asking for number 25 in the first window gives nothing, because each filter passes some
// message but no message passes both.
TEST_F(MessagePumps, ProcessMessagesDispatchesWhatPassesTheFiltersAndDropsTheRest) {
  int skip15[] = {15};
  int skipMany[] = {16, 15, 17};
  const struct {
    const char* name;
    bool onlyFirst;
    int message;
    int* skipList;
    int skipCount;
    std::vector<unsigned> expected;
  } cases[] = {
      {"no filter", false, 0, nullptr, 0, {15, 16, 17, 25}},
      {"skip 15", false, 0, skip15, 1, {16, 17, 25}},
      {"skip list with count 0", false, 0, skip15, 0, {15, 16, 17, 25}},
      {"first two of the skip list", false, 0, skipMany, 2, {17, 25}},
      {"one window", true, 0, nullptr, 0, {15, 16, 17}},
      {"one number", false, 17, nullptr, 0, {17}},
      {"window and number", true, 25, nullptr, 0, {}},
  };
  for (const auto& c : cases) {
    dispatched.clear();
    postMessage(first, 15, 0, 0);
    postMessage(first, 16, 0, 0);
    postMessage(first, 17, 0, 0);
    postMessage(second, 25, 0, 0);
    OrxProcessMessages(c.onlyFirst ? first : nullptr, c.message, c.skipList, c.skipCount);
    EXPECT_EQ(dispatched, c.expected) << c.name;
    // Dropped messages are gone too.
    MSG msg;
    EXPECT_FALSE(peekMessage(msg, nullptr, 0, 0, PM_NOREMOVE)) << c.name;
  }
}

// For this helper the quit message is one more message to drop, unlike for OrxPumpMessages, which
// stops there and leaves it queued under PM_NOREMOVE.
TEST_F(MessagePumps, ProcessMessagesDropsTheQuitMessage) {
  postMessage(first, 20, 0, 0);
  postQuitMessage(0);
  OrxProcessMessages(nullptr, 0, nullptr, 0);
  EXPECT_EQ(dispatched, std::vector<unsigned>{20});
  MSG msg;
  EXPECT_FALSE(peekMessage(msg, nullptr, 0, 0, PM_NOREMOVE));
}

void throwWaitUnderLock() { throw LockingException_WaitUnderLock(); }
void throwAllocSceneUnderAllocMain() { throw LockingException_AllocSceneUnderAllocMain(); }
void throwGlobalAllocSceneUnderAllocScene() { throw LockingException_GlobalAllocSceneUnderAllocScene(); }
void throwAllocMainAllUnderAllocMain() { throw LockingException_AllocMainAllUnderAllocMain(); }
void throwWaitForRenderSleep() { throw LockingException_WaitForRenderSleepUnderAllocScene(); }
void throwRuntimeError() { throw std::runtime_error("other"); }

// One exception to throw during a dispatch; swallowed tells whether the helper is expected to
// catch it and go on.
struct ThrowCase {
  const char* name;
  Thrower thrower;
  bool swallowed;
};
// Shared by the tests of both helpers. The last two entries must escape: one is a locking
// exception outside the caught four, the other a plain standard exception, so a catch widened to a
// common base would show up here.
const ThrowCase throwCases[] = {
    {"WaitUnderLock", throwWaitUnderLock, true},
    {"AllocSceneUnderAllocMain", throwAllocSceneUnderAllocMain, true},
    {"GlobalAllocSceneUnderAllocScene", throwGlobalAllocSceneUnderAllocScene, true},
    {"AllocMainAllUnderAllocMain", throwAllocMainAllUnderAllocMain, true},
    {"WaitForRenderSleepUnderAllocScene", throwWaitForRenderSleep, false},
    {"runtime_error", throwRuntimeError, false},
};

// Posts a message whose dispatch throws, and one after it.
void postThrowingThenPlain(HWND window, Thrower thrower) {
  // Message 30 throws; whether 31 is recorded shows if the loop went on after it.
  postMessage(window, 30, std::bit_cast<WPARAM>(thrower), 0);
  postMessage(window, 31, 0, 0);
}

TEST_F(MessagePumps, ProcessMessagesSurvivesFourLockingExceptionsAndLetsOthersOut) {
  for (const ThrowCase& c : throwCases) {
    dispatched.clear();
    postThrowingThenPlain(first, c.thrower);
    bool escaped = false;
    try {
      OrxProcessMessages(nullptr, 0, nullptr, 0);
    } catch (...) {
      escaped = true;
    }
    EXPECT_EQ(escaped, !c.swallowed) << c.name;
    if (c.swallowed) {
      EXPECT_EQ(dispatched, (std::vector<unsigned>{30, 31})) << c.name;
    } else {
      // The exception left the loop after 30 was taken out and before 31 was looked at. The second
      // call therefore adds 31 alone, and a repeated 30 would show that the failed message had
      // stayed in the queue.
      EXPECT_EQ(dispatched, std::vector<unsigned>{30}) << c.name;
      OrxProcessMessages(nullptr, 0, nullptr, 0);  // the rest is still waiting
      EXPECT_EQ(dispatched, (std::vector<unsigned>{30, 31})) << c.name;
    }
  }
}

// Records what passes through the application's pre-translation. Returning false lets the message
// continue to its dispatch, so it appears in looked as well as in dispatched.
class RecordingApplication : public Application {
 public:
  bool preTranslateMessage(MSG& msg) override {
    looked.push_back(msg.message);
    return false;
  }
  std::vector<unsigned> looked;
};

TEST_F(MessagePumps, PumpMessagesStopsAtTheQuitMessageAndLeavesIt) {
  for (bool withApplication : {false, true}) {
    dispatched.clear();
    RecordingApplication application;
    if (withApplication) setCurrentApplication(&application);
    postMessage(first, 40, 0, 0);
    postMessage(second, 41, 0, 0);
    postQuitMessage(5);
    OrxPumpMessages(PM_NOREMOVE);
    EXPECT_EQ(dispatched, (std::vector<unsigned>{40, 41}));
    // The dispatched numbers are the same in both rounds; looked tells which route they took and
    // stays empty without a current application.
    EXPECT_EQ(application.looked, (withApplication ? std::vector<unsigned>{40, 41} : std::vector<unsigned>{}));
    MSG msg;
    // Taking the quit message out proves that the pump left it, exit code 5 included, and also
    // clears it away for the next round.
    ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    // The application is a local of this round, so the current pointer must not outlive it.
    setCurrentApplication(nullptr);
  }
}

TEST_F(MessagePumps, PumpMessagesWithRemovalProcessesEachMessageOnceAndDoesNotWait) {
  RecordingApplication application;
  setCurrentApplication(&application);
  postMessage(first, 50, 0, 0);
  postMessage(first, 51, 0, 0);
  OrxPumpMessages(PM_REMOVE);  // would hang if it waited for a message after the last
  EXPECT_EQ(dispatched, (std::vector<unsigned>{50, 51}));
  // Seeing 50 and 51 once in both lists shows that the message taken by the look is itself
  // processed, neither lost nor fetched a second time.
  EXPECT_EQ(application.looked, (std::vector<unsigned>{50, 51}));
  setCurrentApplication(nullptr);
}

TEST_F(MessagePumps, PumpMessagesSurvivesFourLockingExceptionsAndLetsOthersOut) {
  for (bool withApplication : {false, true}) {
    RecordingApplication application;
    if (withApplication) setCurrentApplication(&application);
    for (const ThrowCase& c : throwCases) {
      dispatched.clear();
      postThrowingThenPlain(first, c.thrower);
      bool escaped = false;
      try {
        OrxPumpMessages(PM_NOREMOVE);
      } catch (...) {
        escaped = true;
      }
      EXPECT_EQ(escaped, !c.swallowed) << c.name;
      // After an escape 31 is still queued, and this second pump delivers it. Both kinds of case
      // then end with the same list, 30 and 31.
      if (!c.swallowed) OrxPumpMessages(PM_NOREMOVE);
      EXPECT_EQ(dispatched, (std::vector<unsigned>{30, 31})) << c.name;
    }
    setCurrentApplication(nullptr);
  }
}

TEST(MainWindow, ComesFromTheCurrentApplication) {
  // There is no fixture here, so this first check relies on earlier tests having reset the current
  // application to null.
  EXPECT_EQ(getSafeMainWnd(), nullptr);
  Application application;
  setCurrentApplication(&application);
  EXPECT_EQ(getSafeMainWnd(), nullptr);
  int frame = 0;  // the framework's window object is opaque; any address stands in
  // The pointer is only stored and compared, never dereferenced, so the address of an int will do.
  CWnd* main = reinterpret_cast<CWnd*>(&frame);
  application.setMainWnd(main);
  EXPECT_EQ(getSafeMainWnd(), main);
  setCurrentApplication(nullptr);
  EXPECT_EQ(getSafeMainWnd(), nullptr);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
