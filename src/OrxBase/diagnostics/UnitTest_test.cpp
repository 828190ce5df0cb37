/*
 * Runs small CppUnit suites through UnitTest::runUnitTests from within GoogleTest and compares the
 * result code, the report, the progress lines and the XML log. Each suite of this program sits in
 * a named registry, so a test picks what runs by name. Guard objects replace process-wide state
 * for one test: the buffers of the standard streams, the console access and the state of the debug
 * stream; each puts the former state back when it is destroyed. Times differ from run to run, so
 * they are turned into placeholders before texts are compared.
 */
#include "OrxBase/diagnostics/UnitTest.h"

#include <cppunit/extensions/HelperMacros.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrxBase/diagnostics/DebugStream.h"
#include "OrxBase/os/Console.h"
#include "OrxBase/os/DebugOutput.h"
#include "OrxBase/os/DebugOutputCapture_test.h"

#ifndef ORX_XMLLINT
#error "the build passes the path of xmllint"
#endif

// The suites of this test program, each in a registry of its own. They live
// outside the library's namespace, so that CppUnit names them short.
namespace Orx = ORXBASE_NAMESPACE;

namespace selftest {

// Filled by PassingTests::testOne and shared by the whole process, so a test that reads it clears
// it first.
std::vector<bool> activeSeenInside;

class PassingTests : public Orx::UnitTest {
  CPPUNIT_TEST_SUITE(PassingTests);
  CPPUNIT_TEST(testOne);
  CPPUNIT_TEST(testTwo);
  CPPUNIT_TEST_SUITE_END();

 public:
  // Records the flag and does not assert it, so that the outer test can compare the value and also
  // see whether this body ran at all.
  void testOne() { activeSeenInside.push_back(Orx::UnitTest::IsTestActive()); }
  void testTwo() { CPPUNIT_ASSERT_EQUAL(4, 2 + 2); }
};
// A registry of its own keeps the suite out of "All Tests", where a test below expects the
// library's suite and nothing else.
CPPUNIT_TEST_SUITE_NAMED_REGISTRATION(PassingTests, "UnitTest_test.Passing");

class OneFailing : public Orx::UnitTest {
  CPPUNIT_TEST_SUITE(OneFailing);
  CPPUNIT_TEST(testPasses);
  CPPUNIT_TEST(testFails);
  CPPUNIT_TEST_SUITE_END();

 public:
  void testPasses() {}
  void testFails() { CPPUNIT_ASSERT_EQUAL_MESSAGE("sum", 5, 2 + 2); }
};
CPPUNIT_TEST_SUITE_NAMED_REGISTRATION(OneFailing, "UnitTest_test.OneFailing");

// A failed assertion and an exception: a failure and an error.
class TwoFailing : public Orx::UnitTest {
  CPPUNIT_TEST_SUITE(TwoFailing);
  CPPUNIT_TEST(testFails);
  CPPUNIT_TEST(testThrows);
  CPPUNIT_TEST(testPasses);
  CPPUNIT_TEST_SUITE_END();

 public:
  void testFails() { CPPUNIT_FAIL("always"); }
  // An exception that is not a CppUnit assertion counts as an error and not as a failure; both
  // count towards the result.
  void testThrows() { throw std::runtime_error("thrown"); }
  void testPasses() {}
};
CPPUNIT_TEST_SUITE_NAMED_REGISTRATION(TwoFailing, "UnitTest_test.TwoFailing");

class GeneralOnly : public Orx::UnitTest {
  CPPUNIT_TEST_SUITE(GeneralOnly);
  CPPUNIT_TEST(testGeneral);
  CPPUNIT_TEST_SUITE_END();

 public:
  void testGeneral() {}
};
// TS_GENERAL is initialised from a string literal, a constant, so it is already set when this
// registration runs during the dynamic initialisation of statics.
CPPUNIT_TEST_SUITE_NAMED_REGISTRATION(GeneralOnly, Orx::UnitTest::TS_GENERAL);

}  // namespace selftest

namespace ORXBASE_NAMESPACE {
namespace {

using selftest::activeSeenInside;

// --- Helpers ----------------------------------------------------------------

// Redirects a standard stream into a string while it lives.
class Captured {
 public:
  // rdbuf exchanges the buffer and returns the old one. buffer_ must stay declared before
  // previous_, since members are made in declaration order and the initialiser of previous_ uses
  // it.
  explicit Captured(std::ostream& stream) : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}
  ~Captured() { stream_.rdbuf(previous_); }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

// The process's console as a test wants it: with or without standard output
// and terminal; what is written to the terminal is kept.
class FakeConsole final : public ConsoleAccess {
 public:
  // Stands in for the console that a run asks when no file is named and the debug stream is not
  // usable.
  FakeConsole(bool standardOutput, bool terminal)
      : standardOutput_(standardOutput), terminal_(terminal), previous_(installConsoleAccess(this)) {}
  ~FakeConsole() override { installConsoleAccess(previous_); }
  FakeConsole(const FakeConsole&) = delete;
  FakeConsole& operator=(const FakeConsole&) = delete;

  bool hasStandardOutput() const override { return standardOutput_; }
  std::unique_ptr<std::ostream> openTerminal() override {
    if (!terminal_) return nullptr;
    // The run owns this stream and destroys it when it closes the report; written_ belongs to the
    // fake, so terminalText still has the text afterwards.
    return std::make_unique<std::ostream>(&written_);
  }
  std::string terminalText() const { return written_.str(); }

 private:
  bool standardOutput_;
  bool terminal_;
  ConsoleAccess* previous_;
  std::stringbuf written_;
};

// The process-wide debug stream made usable (or not) for a test, its state
// restored afterwards.
class DebugStreamState {
 public:
  // clear(state) sets the stream's state to exactly that value. A run takes the debug stream only
  // when good() holds, so badbit makes it go on to the next choice.
  explicit DebugStreamState(bool usable) : saved_(dostream::the().rdstate()) {
    dostream::the().clear(usable ? std::ios_base::goodbit : std::ios_base::badbit);
  }
  ~DebugStreamState() { dostream::the().clear(saved_); }
  DebugStreamState(const DebugStreamState&) = delete;
  DebugStreamState& operator=(const DebugStreamState&) = delete;

 private:
  std::ios_base::iostate saved_;
};

// The times of a report as placeholders, so that the rest compares exactly.
std::string withoutTimes(const std::string& text) {
  // With both patterns, "Test finished at 05.03.2010 at 13:05:10 in 1.234 s." becomes "Test
  // finished at <time> in <sec> s."
  static const std::regex time(R"([0-9]{2}\.[0-9]{2}\.[0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2})");
  static const std::regex seconds(R"([0-9]+\.[0-9]{3} s)");
  return std::regex_replace(std::regex_replace(text, time, "<time>"), seconds, "<sec> s");
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios_base::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What xmllint prints for the expression on the file; "invalid" when it
// rejects the file.
std::string xmlQuery(const std::filesystem::path& file, const std::string& xpath) {
  // The expression stands in single quotes for the shell, so it must not contain any itself. Error
  // messages are merged into the output, where a failed comparison shows them.
  const std::string command = std::string(ORX_XMLLINT) + " --xpath '" + xpath + "' '" + file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "invalid";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  // release() gives up the pipe so that pclose runs only once, here, where its status is wanted;
  // the deleter remains for an exception on the way.
  return pclose(pipe.release()) == 0 ? out : "invalid: " + out;
}

class RunUnitTests : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array. Each test
    // gets a new directory.
    char pattern[] = "/tmp/orx-unittest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  String pathOf(const std::string& name) const { return String((dir_ / name).string().c_str()); }

  std::filesystem::path dir_;
};

// The progress lines of a test; on standard output the framework's own
// progress puts a dot between them for the empty format.
std::string progressOf(const std::string& test, const char* between = "") {
  return "Running test: " + test + " at <time>\n" + between + "Test finished at <time> in <sec> s.\n";
}
std::string failedProgressOf(const std::string& test) {
  return "Running test: " + test + " at <time>\n --> FAILED:\nTest finished at <time> in <sec> s.\n";
}

const std::string beginBanner = "\r\n***** BEGIN OF AUTOMATED TESTS *****\r\nStart time: <time>\r\n\r\n";
const std::string endBanner =
    "\r\n***** END OF AUTOMATED TESTS *****\r\nEnd time: <time>\r\nTesting time: <sec> s\r\n\r\n";

// --- Tests ------------------------------------------------------------------

TEST(UnitTestSuites, NamesOfTheRegistries) {
  EXPECT_STREQ(UnitTest::TS_POSTBUILD, "PostBuildTestSuite");
  EXPECT_STREQ(UnitTest::TS_GENERAL, "GeneralTestSuite");
  EXPECT_STREQ(UnitTest::TS_FITTING, "FittingTestSuite");
  EXPECT_STREQ(UnitTest::TS_SPATIAL, "SpatialTestSuite");
  EXPECT_STREQ(UnitTest::TS_LIMITED, "LimitedTestSuite");
}

TEST(UnitTestSuites, TheLibraryRegistersItsStringTestInAllTests) {
  std::unique_ptr<CppUnit::Test> all(CppUnit::TestFactoryRegistry::getRegistry().makeTest());
  EXPECT_EQ(all->getName(), "All Tests");
  ASSERT_EQ(all->getChildTestCount(), 1);
  CppUnit::Test* fixture = all->getChildTestAt(0);
  EXPECT_EQ(fixture->getName(), "Orxv4m8p0i23502t0::test::StringTest");
  ASSERT_EQ(fixture->getChildTestCount(), 3);
  EXPECT_EQ(fixture->getChildTestAt(0)->getName(), "Orxv4m8p0i23502t0::test::StringTest::testJoinStringVal");
  EXPECT_EQ(fixture->getChildTestAt(1)->getName(), "Orxv4m8p0i23502t0::test::StringTest::testEscaping");
  EXPECT_EQ(fixture->getChildTestAt(2)->getName(), "Orxv4m8p0i23502t0::test::StringTest::testUnescaping");
}

TEST_F(RunUnitTests, ResultCountsTheFailedTests) {
  struct Case {
    const char16_t* suite;
    int result;
  };
  // The result is 0 without failed tests and otherwise their number plus 1, so one gives 2, two
  // give 3, and 1 does not occur. A name under which nothing was registered gives an empty suite,
  // which passes.
  const Case cases[] = {
      {u"UnitTest_test.Passing", 0},           {u"UnitTest_test.OneFailing", 2},
      {u"UnitTest_test.TwoFailing", 3},                   // a failure and an error
      {u"UnitTest_test.NothingRegistered", 0}, {u"", 0},  // All Tests: the library's own
  };
  for (const Case& c : cases) {
    Captured out(std::cout);
    EXPECT_EQ(UnitTest::runUnitTests(c.suite, u"text/plain", pathOf("report.txt")), c.result)
        << String(c.suite).stringAnsi();
  }
}

// Empty suite and format into a file: the file holds the heading, the banners,
// the progress lines and the compiler-style result, and standard output gets
// the progress lines too.
TEST_F(RunUnitTests, FramedReportIntoAFile) {
  Captured out(std::cout);
  ASSERT_EQ(UnitTest::runUnitTests(u"", u"", pathOf("report.txt")), 0);
  const std::string tests = progressOf("Orxv4m8p0i23502t0::test::StringTest::testJoinStringVal") +
                            progressOf("Orxv4m8p0i23502t0::test::StringTest::testEscaping") +
                            progressOf("Orxv4m8p0i23502t0::test::StringTest::testUnescaping");
  // The framework's "OK (3)" stands between the last progress line and the end banner, because the
  // outputter writes while the runner still runs. An empty suite name gives the heading "Testing".
  EXPECT_EQ(withoutTimes(readFile(dir_ / "report.txt")), "Testing" + beginBanner + tests + "OK (3)\n" + endBanner);
  const std::string dotted = progressOf("Orxv4m8p0i23502t0::test::StringTest::testJoinStringVal", ".") +
                             progressOf("Orxv4m8p0i23502t0::test::StringTest::testEscaping", ".") +
                             progressOf("Orxv4m8p0i23502t0::test::StringTest::testUnescaping", ".");
  // One line end comes from the framework's own progress at the end of the run, the other from the
  // one it puts before a report.
  EXPECT_EQ(withoutTimes(out.text()), dotted + "\n\n");
  // Only an XML report gets a log beside it; a plain one carries the progress lines itself.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "report_ext_log.txt"));
}

TEST_F(RunUnitTests, PlainReportWithFailuresNamesThem) {
  Captured out(std::cout);
  ASSERT_EQ(UnitTest::runUnitTests(u"UnitTest_test.OneFailing", u"text/plain", pathOf("report.txt")), 2);
  const std::string report = withoutTimes(readFile(dir_ / "report.txt"));
  const std::string progress =
      progressOf("selftest::OneFailing::testPasses") + failedProgressOf("selftest::OneFailing::testFails");
  EXPECT_EQ(report.substr(0, progress.size()), progress) << "no heading or banner without the empty format";
  EXPECT_NE(report.find("selftest::OneFailing::testFails"), std::string::npos);
  EXPECT_NE(report.find("Failures !!!"), std::string::npos) << report;
  EXPECT_EQ(report.find("*****"), std::string::npos);
}

// XML into a file: the report is well-formed XML with one entry per test,
// and the progress lines go to standard output and to the log beside it.
TEST_F(RunUnitTests, XmlReportWithItsLog) {
  // The directory name has a dot too, but the last dot of the path is the one in out.xml, so the
  // log becomes results.v2/out_ext_log.txt.
  std::filesystem::create_directory(dir_ / "results.v2");
  const std::filesystem::path xml = dir_ / "results.v2" / "out.xml";
  Captured out(std::cout);
  ASSERT_EQ(UnitTest::runUnitTests(u"UnitTest_test.TwoFailing", u"text/xml", String(xml.string().c_str())), 3);

  const std::string report = readFile(xml);
  EXPECT_EQ(report.rfind("<?xml version=\"1.0\" encoding='ISO-8859-1' standalone='yes' ?>", 0), 0u) << report;
  // The failure and the error are both listed as failed tests, while the statistics count them
  // apart; 2 failed tests plus 1 is the result 3 above.
  EXPECT_EQ(xmlQuery(xml, "count(/TestRun/FailedTests/FailedTest)"), "2");
  EXPECT_EQ(xmlQuery(xml, "count(/TestRun/SuccessfulTests/Test)"), "1");
  EXPECT_EQ(xmlQuery(xml, "string(/TestRun/Statistics/Errors)"), "1");
  EXPECT_EQ(xmlQuery(xml, "string(/TestRun/Statistics/Failures)"), "1");

  const std::string progress = failedProgressOf("selftest::TwoFailing::testFails") +
                               failedProgressOf("selftest::TwoFailing::testThrows") +
                               progressOf("selftest::TwoFailing::testPasses");
  // The tests run in the order of their CPPUNIT_TEST lines, and a failed one does not stop those
  // after it.
  EXPECT_EQ(withoutTimes(readFile(dir_ / "results.v2" / "out_ext_log.txt")), progress);
  // No framework dots and no report on standard output, only the line end
  // that the framework puts before every report.
  EXPECT_EQ(withoutTimes(out.text()), progress + "\n");
}

TEST_F(RunUnitTests, LogOfAReportWithoutExtension) {
  Captured out(std::cout);
  ASSERT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"text/xml", pathOf("report")), 0);
  EXPECT_EQ(xmlQuery(dir_ / "report", "count(//Test)"), "2");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "report_ext_log.txt"));
}

TEST_F(RunUnitTests, UnknownFormatRunsNothingAndKeepsTheReport) {
  { std::ofstream(dir_ / "out.html") << "earlier report"; }
  Captured out(std::cout);
  Captured err(std::cerr);
  activeSeenInside.clear();
  EXPECT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"text/html", pathOf("out.html")), -2);
  EXPECT_EQ(err.text(), "error: unknown unit test format 'text/html'!\n");
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(activeSeenInside.empty());
  EXPECT_EQ(readFile(dir_ / "out.html"), "earlier report");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out_ext_log.txt"));
}

TEST_F(RunUnitTests, ReportThatCannotBeOpened) {
  Captured out(std::cout);
  Captured err(std::cerr);
  activeSeenInside.clear();
  // Opening a file does not create its directory, so this fails. The stream is checked before the
  // heading is written, so nothing reaches standard output even with the empty format.
  EXPECT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"", pathOf("missing/report.txt")), -2);
  EXPECT_EQ(err.text(), "error opening output file...\n");
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(activeSeenInside.empty());
}

TEST_F(RunUnitTests, ReportThatCannotBeWrittenInFull) {
  // On Linux /dev/full opens like a file but fails writes for lack of space, so the error shows
  // only when buffered output is flushed or closed. The tests themselves pass, and the run still
  // has to return -2.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Captured out(std::cout);
  Captured err(std::cerr);
  EXPECT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"text/plain", u"/dev/full"), -2);
  EXPECT_EQ(err.text(), "error writing output file...\n");
}

TEST_F(RunUnitTests, IsTestActiveOnlyWhileTheTestsRun) {
  Captured out(std::cout);
  activeSeenInside.clear();
  EXPECT_FALSE(UnitTest::IsTestActive());
  ASSERT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"text/plain", pathOf("report.txt")), 0);
  EXPECT_EQ(activeSeenInside, std::vector<bool>{true});
  EXPECT_FALSE(UnitTest::IsTestActive());
}

TEST_F(RunUnitTests, ANamedSuiteRunsOnlyWhatIsRegisteredUnderIt) {
  Captured out(std::cout);
  // The suite's name is also the heading of the framed report, and "OK (1)" shows that no test of
  // another registry ran.
  ASSERT_EQ(UnitTest::runUnitTests(String(UnitTest::TS_GENERAL), u"", pathOf("general.txt")), 0);
  EXPECT_EQ(
      withoutTimes(readFile(dir_ / "general.txt")),
      "GeneralTestSuite" + beginBanner + progressOf("selftest::GeneralOnly::testGeneral") + "OK (1)\n" + endBanner);
}

// Without a file: the debug stream when it is usable, else standard output,
// else the terminal; nothing at all is an error.
TEST(RunUnitTestsStream, TheDebugStreamComesFirst) {
  // All three streams are available here, so the outcome shows the order of choice and not a lack
  // of alternatives.
  DebugStreamState usable(true);
  FakeConsole console(true, true);
  ScopedDebugOutputCapture capture;
  Captured out(std::cout);
  ASSERT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"", u""), 0);
  std::string debugText;
  for (const std::u16string& message : capture.messages()) debugText += String(message.c_str()).stringAnsi();
  const std::string progress =
      progressOf("selftest::PassingTests::testOne") + progressOf("selftest::PassingTests::testTwo");
  EXPECT_EQ(withoutTimes(debugText), "UnitTest_test.Passing" + beginBanner + progress + "OK (2)\n" + endBanner);
  const std::string dotted =
      progressOf("selftest::PassingTests::testOne", ".") + progressOf("selftest::PassingTests::testTwo", ".");
  // Standard output gets the progress lines even though the report goes elsewhere.
  EXPECT_EQ(withoutTimes(out.text()), dotted + "\n\n") << "progress lines and the framework's dots";
  EXPECT_EQ(console.terminalText(), "");
}

TEST(RunUnitTestsStream, ThenStandardOutput) {
  DebugStreamState unusable(false);
  // The terminal is available as well; its empty text at the end shows that standard output is
  // preferred to it.
  FakeConsole console(true, true);
  Captured out(std::cout);
  ASSERT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"", u""), 0);
  const std::string dotted =
      progressOf("selftest::PassingTests::testOne", ".") + progressOf("selftest::PassingTests::testTwo", ".");
  // Standard output is not framed by banners and gets each progress line once.
  EXPECT_EQ(withoutTimes(out.text()), "UnitTest_test.Passing" + dotted + "\n\nOK (2)\n");
  EXPECT_EQ(console.terminalText(), "");
}

TEST(RunUnitTestsStream, ThenTheTerminal) {
  DebugStreamState unusable(false);
  FakeConsole console(false, true);
  // Progress lines go to std::cout whatever the console reports, so it is captured here although
  // its text is not checked.
  Captured out(std::cout);
  ASSERT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"", u""), 0);
  const std::string progress =
      progressOf("selftest::PassingTests::testOne") + progressOf("selftest::PassingTests::testTwo");
  // The leading line end is written when the terminal is opened for the empty format. The terminal
  // is not standard output, so the banners are written too.
  EXPECT_EQ(withoutTimes(console.terminalText()),
            "\nUnitTest_test.Passing" + beginBanner + progress + "OK (2)\n" + endBanner);
}

TEST(RunUnitTestsStream, NoStreamAtAll) {
  DebugStreamState unusable(false);
  // openTerminal returns null, which leaves the run without a stream; that is reported just like a
  // file that cannot be opened.
  FakeConsole console(false, false);
  Captured out(std::cout);
  Captured err(std::cerr);
  EXPECT_EQ(UnitTest::runUnitTests(u"UnitTest_test.Passing", u"text/plain", u""), -2);
  EXPECT_EQ(err.text(), "error opening output file...\n");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
