#include "OrxBase/diagnostics/DebugStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "OrxBase/os/DebugOutput.h"
#include "OrxBase/os/DebugOutputCapture_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// A sink that nobody reads: it records what still reaches it.
class UnreadSink final : public DebugOutputSink {
 public:
  UnreadSink() : previous_(installDebugOutputSink(this)) {}
  ~UnreadSink() override { installDebugOutputSink(previous_); }
  UnreadSink(const UnreadSink&) = delete;
  UnreadSink& operator=(const UnreadSink&) = delete;

  void write(std::u16string_view message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.emplace_back(message);
  }
  bool isDelivering() const override { return false; }
  std::vector<std::u16string> messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::u16string> messages_;
  DebugOutputSink* previous_;
};

TEST(DebugStream, EachFlushSendsTheTextCollectedSinceTheLastOne) {
  ScopedDebugOutputCapture capture;
  dostream out;
  out << "scan " << 12 << " stored";
  EXPECT_TRUE(capture.messages().empty()) << "nothing is sent before the flush";
  out << std::endl;
  out << "second" << std::flush;
  out.flush();  // nothing collected: no message
  EXPECT_TRUE(out.good());
  EXPECT_EQ(capture.messages(), (std::vector<std::u16string>{u"scan 12 stored\n", u"second"}));
}

TEST(DebugStream, DestructionFlushes) {
  ScopedDebugOutputCapture capture;
  {
    dostream out;
    out << "last words";
  }
  EXPECT_EQ(capture.messages(), std::vector<std::u16string>{u"last words"});
}

TEST(DebugStream, WithoutAReceiverTheTextIsDroppedAndTheFlushFails) {
  ScopedDebugOutputCapture capture;
  dostream out;
  {
    UnreadSink nobody;
    out << "lost" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_TRUE(nobody.messages().empty());
  }
  out.clear();
  out << "kept" << std::flush;
  EXPECT_EQ(capture.messages(), std::vector<std::u16string>{u"kept"}) << "the dropped text stays dropped";
}

TEST(DebugStream, TheBufferAloneReportsTheFlush) {
  ScopedDebugOutputCapture capture;
  debugbuf buffer;
  buffer.sputn("abc", 3);
  EXPECT_EQ(buffer.pubsync(), 0);
  EXPECT_EQ(buffer.pubsync(), 0) << "nothing to send while somebody receives";
  {
    UnreadSink nobody;
    buffer.sputn("def", 3);
    EXPECT_EQ(buffer.pubsync(), -1);
  }
  EXPECT_EQ(buffer.str(), "");
  EXPECT_EQ(capture.messages(), std::vector<std::u16string>{u"abc"});
}

// This executable's debugger output goes to a file (see CMakeLists.txt), so
// it was delivered when the library was loaded.
TEST(ProcessDebugStream, IsUsableWhenDebuggerOutputWasDeliveredAtLoad) {
  dostream& out = dostream::the();
  EXPECT_EQ(&out, &dostream::the());
  ASSERT_TRUE(out.good());
  ScopedDebugOutputCapture capture;
  out << "to the debugger" << std::flush;
  EXPECT_EQ(capture.messages(), std::vector<std::u16string>{u"to the debugger"});
}

// A fresh process of this test program without debugger output: the stream
// is bad from the start, and writing to it reaches nobody even once a
// receiver is there.
TEST(ProcessDebugStream, IsBadWhenNoDebuggerOutputWasDeliveredAtLoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-executes the program
  const char* saved = std::getenv("ORX_DEBUG_OUTPUT");
  const std::string restore = saved ? saved : "";
  setenv("ORX_DEBUG_OUTPUT", "", 1);
  EXPECT_EXIT(
      {
        if (isTracerAttached()) std::exit(0);  // a debugger makes the output delivered
        const bool badAtStart = dostream::the().bad();
        ScopedDebugOutputCapture capture;
        dostream::the() << "ignored" << std::flush;
        std::exit(badAtStart && capture.messages().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  setenv("ORX_DEBUG_OUTPUT", restore.c_str(), 1);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
