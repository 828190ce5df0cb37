/*
 * Exercises the message channel from the senders down to the bytes in a file: which sink gets a
 * message, what the standard sink writes for it, and what happens when the heap is exhausted or
 * the sink changes under running threads. Tests of the channel itself install a sink, send, and
 * look at what it collected, while tests of the standard sink write to a file in a folder of their
 * own and compare its whole content. The sink is state of the whole process, so a test that
 * installs one puts the previous one back before its own sink is destroyed. The expected text is
 * built by a separate, simpler conversion, so that it does not depend on the buffering under test.
 */
#include "OrxBase/os/DebugOutput.h"

#include "OrxBase/os/DebugOutputCapture_test.h"
#include "OrxBase/os/HeapWatch_test.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/os/Utf.h"

// ---------------------------------------------------------------------------
namespace ORXBASE_NAMESPACE {
namespace {

// The heap tests count or fail the allocations of their own thread, as they
// fail when the low-memory handler reports.
using testing::HeapWatch;

// Returns an empty string also when the file cannot be opened, so a missing file shows up as a
// mismatch in the comparison and not as an error of its own.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a StandardDebugOutputSink writes for one message.
std::string lineFromMessage(std::u16string_view message) {
  std::string line = utf8FromUtf16(message);
  // An empty message becomes a bare line end, and a message that already ends in one gets no
  // second: "" gives "\n", "a" and "a\n" both give "a\n".
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

// Sends standard error to a file while it lives.
class StandardErrorRedirect {
 public:
  // Text already buffered is flushed first, so it still goes to the old destination. The duplicate
  // in saved_ keeps that destination open while descriptor 2 points at the file. The file is
  // truncated, so several redirects in turn can use the same path.
  explicit StandardErrorRedirect(std::filesystem::path path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StandardErrorRedirect() { restore(); }
  StandardErrorRedirect(const StandardErrorRedirect&) = delete;
  StandardErrorRedirect& operator=(const StandardErrorRedirect&) = delete;

  // Puts standard error back and returns what was written to it meanwhile.
  std::string finish() {
    restore();
    return readFile(path_);
  }

 private:
  // Runs at most once in effect: finish() calls it and the destructor calls it again, and the -1
  // left in saved_ makes the second call do nothing.
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  std::filesystem::path path_;
  int saved_ = -1;
};

// Gives each test a new folder, so files left by another test or a parallel run cannot mix into
// what it reads back. The folder goes with its content in TearDown.
class DebugOutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "DebugOutput_test.XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own storage, so the string must be
    // writable and folder_ may be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path inFolder(const char* name) const { return folder_ / name; }

  std::filesystem::path folder_;
};

std::u16string repeated(std::u16string_view piece, std::size_t times) {
  std::u16string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Messages around the edges of the stack buffer, non-ASCII text, and
// surrogate pairs across the boundaries of the pieces that a long text is
// converted in (the first piece of the last one ends on a high surrogate).
const std::vector<std::u16string>& edgeMessages() {
  // Built on the first call, which allocates; a test that makes the heap fail must call this
  // beforehand. In the last message, 4095 bytes are free beside the line end, which at three bytes
  // a unit allows 1365 units. Unit 1365 is the high half of the first pair after 1364 letters, so
  // the piece must shrink to 1364.
  static const std::vector<std::u16string> messages = {
      u"plain",
      u"ends in a line end\n",
      u"",
      u"Gr\u00FC\u00DFe \u6E2C\u91CF \U0001F600",
      std::u16string(debugOutputStackBytes - 1, u'x'),          // fills the buffer with its line end
      std::u16string(debugOutputStackBytes - 1, u'y') + u"\n",  // fills it and ends in a line end
      std::u16string(debugOutputStackBytes, u'z'),              // one byte too long for it
      repeated(u"a\U0001F600", 3000),                           // far too long for it
      std::u16string(1364, u'p') + repeated(u"\U0001F600", 2000) + u"q",
  };
  return messages;
}

std::string linesFromMessages(const std::vector<std::u16string>& messages) {
  std::string lines;
  for (const auto& message : messages) lines += lineFromMessage(message);
  return lines;
}

// ---------------------------------------------------------------------------

TEST(DebugOutputCapture, CollectsEachMessageWhole) {
  ScopedDebugOutputCapture capture;
  EXPECT_TRUE(isDebuggerPresent());
  outputDebugString(u"first message");
  // The literal is split before the last "e" because a hexadecimal escape takes every hexadecimal
  // digit that follows it, and "e" is one.
  outputDebugString(
      std::string_view("second, in UTF-8: Gr\xC3\xBC\xC3\x9F"
                       "e"));
  // 12288 bytes exceed the stack buffer, so this one takes the heap path of the narrow form and
  // must still arrive as a single message.
  std::string longNarrow(3 * debugOutputStackBytes, 'n');
  outputDebugString(std::string_view(longNarrow));
  EXPECT_EQ(capture.messages(), (std::vector<std::u16string>{u"first message",
                                                             utf16FromUtf8("second, in UTF-8: Gr\xC3\xBC\xC3\x9F"
                                                                           "e"),
                                                             utf16FromUtf8(longNarrow)}));
  capture.clear();
  outputDebugString(u"after clearing");
  EXPECT_EQ(capture.messages(), std::vector<std::u16string>{u"after clearing"});
}

TEST(DebugOutputCapture, InnerCaptureRestoresTheOuterOne) {
  ScopedDebugOutputCapture outer;
  outputDebugString(u"to the outer");
  {
    ScopedDebugOutputCapture inner;
    outputDebugString(u"to the inner");
    EXPECT_EQ(inner.messages(), std::vector<std::u16string>{u"to the inner"});
  }
  outputDebugString(u"to the outer again");
  EXPECT_EQ(outer.messages(), (std::vector<std::u16string>{u"to the outer", u"to the outer again"}));
}

// Several senders may be inside write() at once, hence the atomic counter. Relaxed order is enough
// for a final total, because taking the sink out goes through the channel's lock, which orders the
// earlier writes before the reading.
class CountingSink : public DebugOutputSink {
 public:
  void write(std::u16string_view) override { count_.fetch_add(1, std::memory_order_relaxed); }
  bool isDelivering() const override { return delivering_; }
  int inqCount() const { return count_.load(std::memory_order_relaxed); }
  void setDelivering(bool delivering) { delivering_ = delivering; }

 private:
  std::atomic<int> count_{0};
  bool delivering_ = true;
};

TEST(DebugOutputInstall, ReturnsTheReplacedSinkAndNullForTheDefault) {
  ScopedDebugOutputCapture capture;
  CountingSink first;
  CountingSink second;
  EXPECT_EQ(installDebugOutputSink(&first), &capture);
  EXPECT_EQ(installDebugOutputSink(&second), &first);
  outputDebugString(u"to the second");
  // While the default sink is in place, up to the next install, the test sends nothing and asks
  // nothing, so no message can stray to the real destination.
  EXPECT_EQ(installDebugOutputSink(nullptr), &second);
  EXPECT_EQ(installDebugOutputSink(&first), nullptr);  // the default is reported as null
  second.setDelivering(false);
  EXPECT_TRUE(isDebuggerPresent());
  EXPECT_EQ(installDebugOutputSink(&second), &first);
  EXPECT_FALSE(isDebuggerPresent());
  // The capture must be current again here: its destructor asserts that it is the sink being
  // replaced, and the two counting sinks are destroyed before it.
  EXPECT_EQ(installDebugOutputSink(&capture), &second);
  EXPECT_EQ(first.inqCount(), 0);
  EXPECT_EQ(second.inqCount(), 1);
  EXPECT_TRUE(capture.messages().empty());
}

// Holds every sender inside write() until it is opened.
class GateSink : public DebugOutputSink {
 public:
  void write(std::u16string_view) override {
    entered_ = true;
    while (!open_) std::this_thread::yield();
  }
  bool isDelivering() const override { return true; }
  bool isEntered() const { return entered_; }
  void open() { open_ = true; }

 private:
  std::atomic<bool> entered_{false};
  std::atomic<bool> open_{false};
};

// The sender sits inside write() with the lock held shared, so the installer has to wait for the
// exclusive lock. Waiting for isEntered() first matters: otherwise the install could win the lock
// before the sender and return at once.
TEST(DebugOutputInstall, WaitsUntilNoSenderIsInsideTheReplacedSink) {
  ScopedDebugOutputCapture capture;
  GateSink gate;
  DebugOutputSink* previous = installDebugOutputSink(&gate);
  std::thread sender([] { outputDebugString(u"held at the gate"); });
  while (!gate.isEntered()) std::this_thread::yield();

  std::atomic<bool> replaced{false};
  std::thread installer([&] {
    installDebugOutputSink(previous);
    replaced = true;
  });
  // The pause only gives a wrong early return time to show. On a slow machine the installer may
  // not have started yet; the check then passes without proving anything, but it does not fail by
  // mistake.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(replaced) << "the install returned while a sender was still inside the sink";
  // The gate opens before the joins, since the installer cannot finish until the sender has left
  // write().
  gate.open();
  installer.join();
  sender.join();
  EXPECT_TRUE(replaced);
  outputDebugString(u"after the gate");
  EXPECT_EQ(capture.messages(), std::vector<std::u16string>{u"after the gate"});
}

class ThrowingSink : public DebugOutputSink {
 public:
  void write(std::u16string_view) override { throw std::runtime_error("sink failure"); }
  bool isDelivering() const override { throw std::runtime_error("sink failure"); }
};

// The wide and the narrow form must both swallow the exception, and a sink that throws when asked
// counts as not delivering. The later install also shows that the lock was released on the way
// out; with a shared lock still held it would hang.
TEST(DebugOutputInstall, AFailingSinkCostsOnlyItsMessage) {
  ScopedDebugOutputCapture capture;
  ThrowingSink failing;
  DebugOutputSink* previous = installDebugOutputSink(&failing);
  outputDebugString(u"dropped");
  outputDebugString(std::string_view("dropped too"));
  EXPECT_FALSE(isDebuggerPresent());
  installDebugOutputSink(previous);
  outputDebugString(u"delivered");
  EXPECT_EQ(capture.messages(), std::vector<std::u16string>{u"delivered"});
}

// ---------------------------------------------------------------------------

TEST_F(DebugOutputFiles, FileDestinationAppendsEachMessageAsALine) {
  const auto path = inFolder("messages.log");
  // The temporary stream closes at the end of the statement, so its text is in the file before the
  // sink opens it; appending must leave that text in front.
  std::ofstream(path) << "written before\n";
  {
    StandardDebugOutputSink sink(path.string());
    EXPECT_TRUE(sink.isDelivering());
    for (const auto& message : edgeMessages()) sink.write(message);
  }
  EXPECT_EQ(readFile(path), "written before\n" + linesFromMessages(edgeMessages()));
}

TEST_F(DebugOutputFiles, FileIsCreatedWhenMissing) {
  const auto path = inFolder("new.log");
  StandardDebugOutputSink sink(path.string());
  sink.write(u"first line");
  // Reads while the sink is still open: a message goes straight to the descriptor, and no buffer
  // has to be flushed first.
  EXPECT_EQ(readFile(path), "first line\n");
}

TEST_F(DebugOutputFiles, DestinationsSeenOnStandardError) {
  struct Case {
    const char* name;
    std::string destination;
    bool delivering;
  };
  const Case cases[] = {
      {"stderr", "stderr", true},
      {"empty, no tracer", "", false},
      {"missing folder", inFolder("no/such/folder/x.log").string(), false},
      {"a folder", folder_.string(), false},
  };
  // With a tracer attached the empty destination would deliver to standard error, against what the
  // table expects.
  if (isTracerAttached()) GTEST_SKIP() << "a tracer is attached to the test";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandardErrorRedirect redirect(inFolder("stderr.txt"));
    StandardDebugOutputSink sink(c.destination);
    bool delivering = sink.isDelivering();
    sink.write(u"is this on standard error?");
    // Standard error is restored before the checks, so the captured text holds what the sink wrote
    // and nothing from a failure report.
    std::string seen = redirect.finish();
    EXPECT_EQ(delivering, c.delivering);
    EXPECT_EQ(seen, c.delivering ? "is this on standard error?\n" : "");
  }
}

// Exit status 77 means that tracing was refused and skips the test, while 1 and 2 tell which check
// failed. The child leaves through _exit, so it runs neither the test framework's remaining code
// nor the parent's exit handlers.
TEST_F(DebugOutputFiles, EmptyDestinationDeliversToStandardErrorWhileTraced) {
  // The child asks to be traced by this process, which then counts as its
  // debugger, and reports what it saw in its exit status.
  const auto seenPath = inFolder("child-stderr.txt");
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(seenPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(77);
    StandardDebugOutputSink sink("");
    if (!isTracerAttached()) ::_exit(1);
    if (!sink.isDelivering()) ::_exit(2);
    sink.write(u"seen by the debugger");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A traced child that receives a signal stops instead, and waitpid reports that stop to its
  // tracer too, so a normal exit has to be checked before the status is used.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this system does not allow tracing";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no tracer seen, 2: sink not delivering";
  EXPECT_EQ(readFile(seenPath), "seen by the debugger\n");
}

TEST_F(DebugOutputFiles, ShortMessagesNeedNoHeap) {
  if (!HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  const auto path = inFolder("stack.log");
  StandardDebugOutputSink sink(path.string());
  DebugOutputSink* previous = installDebugOutputSink(&sink);
  // The longest message that stays off the heap: 4095 bytes and the added line end fill the 4096
  // exactly. Both texts are made before the watch starts, since building them allocates.
  const std::u16string longest(debugOutputStackBytes - 1, u's');
  const std::string longestNarrow(debugOutputStackBytes - 1, 'n');
  int allocations = 0;
  {
    HeapWatch watch;
    outputDebugString(u"short");
    outputDebugString(std::u16string_view(longest));
    outputDebugString(std::string_view("short, narrow"));
    outputDebugString(std::string_view(longestNarrow));
    // The count is taken while the watch is alive and compared after it ended, so that allocations
    // of the checks and of reading the file are not counted.
    allocations = watch.inqAllocations();
  }
  installDebugOutputSink(previous);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(readFile(path), "short\n" + utf8FromUtf16(longest) + "\nshort, narrow\n" + longestNarrow + "\n");
}

TEST_F(DebugOutputFiles, WithoutHeapLongMessagesStillArrive) {
  if (!HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  const auto path = inFolder("exhausted.log");
  StandardDebugOutputSink sink(path.string());
  // Fetched before the heap is made to fail, because the first call builds the list.
  const auto& messages = edgeMessages();
  {
    HeapWatch exhausted(true);
    // Calls the sink directly, so an exception from a failed allocation would reach the test and
    // not be swallowed by the channel. For 4096 letters z the sink writes 4095 of them, then the
    // last one with the line end; the file reads the same as after one write.
    for (const auto& message : messages) sink.write(message);
  }
  EXPECT_EQ(readFile(path), linesFromMessages(messages));
}

TEST_F(DebugOutputFiles, WithoutHeapLongNarrowMessagesArriveInPieces) {
  if (!HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  const auto path = inFolder("pieces.log");
  StandardDebugOutputSink sink(path.string());
  DebugOutputSink* previous = installDebugOutputSink(&sink);
  // Three-byte characters, so that pieces must end between two of them.
  std::string message;
  // 12500 bytes in groups of five. The cuts at 4096 and 8192 fall between characters, but 12288
  // falls inside one and moves back a byte, so the pieces have 4096, 4096, 4095 and 213 bytes.
  for (int i = 0; i < 5000; ++i) message += i % 2 ? "\xE6\xB8\xAC" : "ab";
  {
    HeapWatch exhausted(true);
    outputDebugString(std::string_view(message));
  }
  installDebugOutputSink(previous);

  std::string written = readFile(path);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n');
  std::string joined;
  std::istringstream lines(written);
  int pieces = 0;
  // Each piece is a message of its own and gets its own line end, which getline removes; the lines
  // joined must therefore give the text back with nothing lost or altered at the cuts.
  for (std::string line; std::getline(lines, line); ++pieces) {
    EXPECT_LE(line.size(), debugOutputStackBytes);
    joined += line;
  }
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(joined, utf8FromUtf16(utf16FromUtf8(message)));
}

// ---------------------------------------------------------------------------

// CTest runs this executable with ORX_DEBUG_OUTPUT naming a file in the build
// tree; no other case of it sends to the default sink.
TEST(DebugOutputDefault, WritesWhereTheEnvironmentSays) {
  const char* destination = std::getenv("ORX_DEBUG_OUTPUT");
  if (destination == nullptr || *destination == '\0' || std::string_view(destination) == "stderr") {
    GTEST_SKIP() << "ORX_DEBUG_OUTPUT names no file";
  }
  // Empties what an earlier run left. This comes before the first use of the default sink, which
  // opens the file for appending when it is made by the next call.
  std::ofstream(destination, std::ios::trunc).close();
  EXPECT_TRUE(isDebuggerPresent());
  outputDebugString(u"from the default sink");
  outputDebugString(std::string_view("narrow, already ending in a line end\n"));
  EXPECT_EQ(readFile(destination), "from the default sink\nnarrow, already ending in a line end\n");
}

// ---------------------------------------------------------------------------

// Senders keep sending while another thread changes the sink; ThreadSanitizer
// watches the hand-over and AddressSanitizer the sinks destroyed right after
// their removal. An outer capture stays installed throughout, so that nothing
// reaches the default sink.
class DebugOutputRace : public ::testing::Test {
 protected:
  static constexpr int senderCount = 4;
  static constexpr int messagesPerSender = 3000;

  template <typename Installer>
  void race(Installer installOnce) {
    std::atomic<int> running{senderCount};
    std::vector<std::thread> senders;
    for (int t = 0; t < senderCount; ++t) {
      // The index is captured by copy, since the loop goes on changing it while the thread runs;
      // the rest is captured by reference and outlives the threads, which are joined before race()
      // returns.
      senders.emplace_back([&, t] {
        for (int i = 0; i < messagesPerSender; ++i) {
          if (i % 2) {
            outputDebugString(u"wide message");
          } else {
            outputDebugString(std::string_view(t % 2 ? "narrow message" : "other narrow message"));
          }
        }
        --running;
      });
    }
    int installs = 0;
    // Goes on until every sender has finished and at least 100 installs were made, so fast senders
    // cannot reduce the test to a handful of changes. Each installOnce must leave the sink as it
    // found it.
    while (running > 0 || installs < 100) {
      installOnce();
      ++installs;
    }
    for (auto& sender : senders) sender.join();
  }

  ScopedDebugOutputCapture outer_;
};

TEST_F(DebugOutputRace, CapturesComeAndGoWhileThreadsSend) {
  race([] {
    ScopedDebugOutputCapture inner;
    std::this_thread::yield();
    // messages() returns a copy made under the capture's lock, so senders may keep adding to the
    // capture during the loop.
    for (const auto& message : inner.messages()) {
      EXPECT_TRUE(message == u"wide message" || message == u"narrow message" || message == u"other narrow message");
    }
  });
  // Installing the outer capture over itself changes nothing, but the return value proves that
  // each inner capture put it back.
  EXPECT_EQ(installDebugOutputSink(&outer_), &outer_);
}

TEST_F(DebugOutputRace, EveryMessageReachesExactlyOneSink) {
  int delivered = 0;
  race([&] {
    auto sink = std::make_unique<CountingSink>();
    DebugOutputSink* previous = installDebugOutputSink(sink.get());
    std::this_thread::yield();
    // Once this install returns, no sender is inside the counting sink, so its count is final and
    // it may be destroyed at the end of the lambda.
    EXPECT_EQ(installDebugOutputSink(previous), sink.get());
    delivered += sink->inqCount();
  });
  // The senders are joined by now, so the messages that missed the counting sinks are all in the
  // outer capture. Together they must make 4 times 3000, that is 12000; a lost or doubled message
  // would change the sum.
  delivered += static_cast<int>(outer_.messages().size());
  EXPECT_EQ(delivered, senderCount * messagesPerSender);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
