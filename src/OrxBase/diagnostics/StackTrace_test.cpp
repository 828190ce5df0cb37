/*
 * Checks the text of written call stacks, what happens when none can be written, and the
 * diagnostic exceptions that write one while they are made. Where a test needs known frames, a
 * fake source of symbols and lines replaces the process's own, and the debugger output is
 * collected as UTF-16 messages, so that whole traces compare exactly. The fake has to be installed
 * before a trace is written or an exception is made, because both ask the source installed at that
 * moment.
 */
#include "OrxBase/diagnostics/StackTrace.h"

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "OrxBase/diagnostics/DiagnosticExceptions.h"
#include "OrxBase/os/DebugInfo.h"
#include "OrxBase/os/DebugOutput.h"
#include "OrxBase/os/DebugOutputCapture_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// A debug information source with made-up symbols and lines per address.
class FakeDebugInfo final : public DebugInfoSource {
 public:
  // A null pointer makes the lookup fail, while an empty string makes it succeed with empty text;
  // both must end in the same "not available" wording. The pointers are not owned, so the strings
  // have to outlive the entries.
  struct Entry {
    const char* symbol;  // null: unknown
    const char* file;    // null: unknown
    int line;
  };

  // Keeps the source that was installed before, which the destructor puts back; nested fakes must
  // therefore end in reverse order, as locals of a scope do.
  explicit FakeDebugInfo(bool available = true) : available_(available) { previous_ = installDebugInfoSource(this); }
  ~FakeDebugInfo() override { installDebugInfoSource(previous_); }

  bool isAvailable() override { return available_; }
  bool loadModules() override {
    ++loads;
    if (throwOnLoad) throw std::runtime_error("no modules");
    return true;
  }
  bool lookupSymbol(std::uint64_t address, std::string& name) override {
    auto it = entries.find(address);
    if (it == entries.end() || !it->second.symbol) return false;
    name = it->second.symbol;
    return true;
  }
  bool lookupLine(std::uint64_t address, std::string& file, int& line) override {
    auto it = entries.find(address);
    if (it == entries.end() || !it->second.file) return false;
    file = it->second.file;
    line = it->second.line;
    return true;
  }

  // Has no lock of its own: the lookups run under the trace lock, so a test must fill the map
  // before other threads write traces.
  std::map<std::uint64_t, Entry> entries;
  int loads = 0;
  bool throwOnLoad = false;

 private:
  bool available_;
  DebugInfoSource* previous_ = nullptr;
};

std::vector<std::u16string> written(const ScopedDebugOutputCapture& capture) { return capture.messages(); }

TEST(StackTrace, TheHeaderCarriesTheReasonUnlessItIsNil) {
  // NIL drops the parentheses, but an empty reason keeps them, since only isNil decides. The last
  // case carries non-ASCII letters through the UTF-8 header.
  const struct {
    String reason;
    const char16_t* header;
  } cases[] = {
      {String::NIL, u"Outputting generated stack trace:\n"},
      {String::EMPTY, u"Outputting generated stack trace(due to the following reason:):\n"},
      {String(u"lock lost"), u"Outputting generated stack trace(due to the following reason:lock lost):\n"},
      {String(u"Gr\u00f6\u00dfe"), u"Outputting generated stack trace(due to the following reason:Gr\u00f6\u00dfe):\n"},
  };
  FakeDebugInfo info;
  for (const auto& c : cases) {
    ScopedDebugOutputCapture capture;
    // A trace without frames writes the header alone, and the capture is new for each case, so
    // exactly one message is expected.
    EXPECT_TRUE(StackTrace().writeCallstack(0, c.reason));
    EXPECT_EQ(written(capture), std::vector<std::u16string>{c.header});
  }
}

TEST(StackTrace, EachFrameIsOneLineWithWhatIsKnownOfIt) {
  const std::string longName(600, 'x');
  FakeDebugInfo info;
  info.entries = {
      {0x1000, {"_ZN3orx4waitEi", "/src/orx/Wait.cpp", 42}},
      {0x2000, {"main", nullptr, 0}},
      {0x3000, {nullptr, "/src/orx/Lost.cpp", 7}},
      {0x4000, {"", "", 3}},
      {0x6000, {longName.c_str(), nullptr, 0}},
  };
  StackTrace trace;
  // 0x5000 has no entry at all, so both lookups fail for it.
  for (std::uint64_t address : {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000}) trace.addFrame(address);
  ScopedDebugOutputCapture capture;
  EXPECT_TRUE(trace.writeCallstack(7, String::NIL));
  // The tab and "(filename not available): " take 27 bytes. The 600 letters are first cut to 511
  // as a name, then the line of 27 + 511 + 1 bytes is cut to 511, which leaves 484 letters and
  // drops the line end.
  const std::u16string cut = u"\t(filename not available): " + std::u16string(511 - 27, u'x');
  const std::vector<std::u16string> expected = {
      u"Outputting generated stack trace:\n",
      u"\t/src/orx/Wait.cpp (42): orx::wait(int)\n",
      u"\t(filename not available): main\n",
      u"\t/src/orx/Lost.cpp (7): (function-name not available)\n",
      u"\t(filename not available): (function-name not available)\n",
      u"\t(filename not available): (function-name not available)\n",
      cut,
  };
  EXPECT_EQ(written(capture), expected);
}

TEST(StackTrace, WithoutDebugInformationNothingIsWritten) {
  FakeDebugInfo info(false);
  StackTrace trace;
  trace.addFrame(0x1000);
  ScopedDebugOutputCapture capture;
  EXPECT_FALSE(trace.writeCallstack(0, String(u"reason")));
  EXPECT_TRUE(written(capture).empty());
  // Availability is asked before the modules are loaded, so the load count stays at 0.
  EXPECT_EQ(info.loads, 0);
}

TEST(StackTrace, GetCurrentCallstackRecordsNothing) {
  StackTrace trace;
  EXPECT_FALSE(StackTrace::getCurrentCallstack(trace, 0, 64));
  EXPECT_TRUE(trace.getFrames().empty());
  trace.addFrame(0x10);
  // A trace that already has a frame shows that the call neither adds to it nor clears it.
  EXPECT_FALSE(StackTrace::getCurrentCallstack(trace, 1, 2));
  EXPECT_EQ(trace.getFrames(), std::vector<std::uint64_t>{0x10});
}

TEST(StackTrace, TracesOfSeveralThreadsDoNotInterleave) {
  FakeDebugInfo info;
  for (std::uint64_t a = 1; a <= 8; ++a) info.entries[a] = {"frame", "file.cpp", static_cast<int>(a)};
  ScopedDebugOutputCapture capture;
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      StackTrace trace;
      for (std::uint64_t a = 1; a <= 8; ++a) trace.addFrame(a);
      for (int i = 0; i < 50; ++i) trace.writeCallstack(0, String::NIL);
    });
  }
  for (auto& t : threads) t.join();
  auto lines = written(capture);
  // 4 threads write 50 traces of one header and 8 frames each, 1800 messages. If the lock were
  // held per line and not per trace, the period of 9 checked below could break.
  ASSERT_EQ(lines.size(), 4u * 50u * 9u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i % 9 == 0) {
      EXPECT_EQ(lines[i], u"Outputting generated stack trace:\n");
    } else {
      EXPECT_EQ(lines[i], u"\tfile.cpp (" + std::u16string(1, static_cast<char16_t>(u'0' + i % 9)) + u"): frame\n");
    }
  }
}

// A frame of this file, resolved through the system's debug information.
[[gnu::noinline]] int resolvedHere(int x) { return x * 3 + 1; }

TEST(StackTrace, TheSystemSourceNamesFunctionFileAndLine) {
  if (!getDebugInfoSource().isAvailable()) GTEST_SKIP() << "libdw.so.1 is not installed";
  StackTrace trace;
  // The address of a real function in this program, whose name, file and line the system's source
  // has to find by itself.
  trace.addFrame(reinterpret_cast<std::uint64_t>(&resolvedHere));
  ScopedDebugOutputCapture capture;
  ASSERT_TRUE(trace.writeCallstack(0, String::NIL));
  auto lines = written(capture);
  ASSERT_EQ(lines.size(), 2u);
  const std::u16string& frame = lines[1];
  EXPECT_NE(frame.find(u"StackTrace_test.cpp ("), std::u16string::npos) << std::string(frame.begin(), frame.end());
  EXPECT_NE(frame.find(u"resolvedHere(int)\n"), std::u16string::npos) << std::string(frame.begin(), frame.end());
  EXPECT_EQ(frame.find(u"not available"), std::u16string::npos);
}

// --- The diagnostic exceptions ------------------------------------------------

TEST(DiagnosticExceptions, WhatGivesTheFixedTexts) {
  FakeDebugInfo info;
  EXPECT_STREQ(LockingException_WaitUnderLock().what(), "Deadlock: performing wait unter a lock!");
  EXPECT_STREQ(LockingException_AllocSceneUnderAllocMain().what(),
               "Potential deadlock: performing AllocScene under AllocMain!");
  EXPECT_STREQ(LockingException_GlobalAllocSceneUnderAllocScene().what(),
               "Potential deadlock: performing global AllocScene under AllocScene!");
  EXPECT_STREQ(LockingException_WaitForRenderSleepUnderAllocScene().what(),
               "Deadlock: performing waitForRenderSleep under AllocScene!");
  EXPECT_STREQ(LockingException_AllocMainAllUnderAllocMain().what(),
               "Attempting to perform AllocMainAll under AllocMain!");
  EXPECT_STREQ(GenerateStackTraceException().what(), std::exception().what());
}

TEST(DiagnosticExceptions, MakingOneWritesTheHeaderOnceAndItsCopiesWriteNone) {
  FakeDebugInfo info;
  ScopedDebugOutputCapture capture;
  try {
    throw LockingException_WaitUnderLock();
  } catch (const LockingException_WaitUnderLock& caught) {
    LockingException_WaitUnderLock another(caught);
    another = caught;
    // make_exception_ptr takes a further copy, after the copy construction and the assignment
    // above; none of them may add a second header.
    std::exception_ptr held = std::make_exception_ptr(another);
    EXPECT_THROW(std::rethrow_exception(held), LockingException_WaitUnderLock);
    EXPECT_STREQ(another.what(), "Deadlock: performing wait unter a lock!");
  }
  EXPECT_EQ(written(capture), std::vector<std::u16string>{u"Outputting generated stack trace:\n"});
}

TEST(DiagnosticExceptions, AreMadeWithoutDebugInformationToo) {
  FakeDebugInfo info(false);
  ScopedDebugOutputCapture capture;
  EXPECT_THROW(throw LockingException_AllocMainAllUnderAllocMain(), GenerateStackTraceException);
  EXPECT_TRUE(written(capture).empty());
}

TEST(DiagnosticExceptions, ATraceThatThrowsMakesAPlainExceptionInstead) {
  FakeDebugInfo info;
  info.throwOnLoad = true;
  try {
    // loadModules throws while the constructor writes its trace, so no object comes into being and
    // another exception leaves the constructor.
    LockingException_WaitUnderLock failed;
    FAIL() << "made";
  } catch (const GenerateStackTraceException&) {
    FAIL() << "a diagnostic exception came through";
  } catch (const std::exception& e) {
    // typeid of a reference gives the dynamic type, so the fake's runtime_error would not pass
    // here; exactly a std::exception must arrive.
    EXPECT_EQ(typeid(e), typeid(std::exception));
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
