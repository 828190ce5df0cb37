/*
 * Checks the format, picks the report stream, builds the CppUnit tests of one registry, runs them
 * and turns the failure count into the result. A listener writes progress to a list of streams
 * while the tests run, and an outputter adds the result to the report once they are done. Both
 * only refer to these streams, so the report and the log are released after the run.
 */
#include "OrxBase/diagnostics/UnitTest.h"

#include <cppunit/CompilerOutputter.h>
#include <cppunit/Test.h>
#include <cppunit/TestResult.h>
#include <cppunit/TestResultCollector.h>
#include <cppunit/XmlOutputter.h>
#include <cppunit/extensions/TestFactoryRegistry.h>
#include <cppunit/ui/text/TextTestRunner.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "OrxBase/diagnostics/DebugStream.h"
#include "OrxBase/os/Console.h"
#include "OrxBase/text/StringPrintf.h"

namespace ORXBASE_NAMESPACE {

const char* const UnitTest::TS_POSTBUILD = "PostBuildTestSuite";
const char* const UnitTest::TS_GENERAL = "GeneralTestSuite";
const char* const UnitTest::TS_FITTING = "FittingTestSuite";
const char* const UnitTest::TS_SPATIAL = "SpatialTestSuite";
const char* const UnitTest::TS_LIMITED = "LimitedTestSuite";

bool UnitTest::testsActive = false;

namespace {

std::string narrow(const String& text) {
  // A null result, from which std::string must not be built, counts as empty text and so selects
  // the framed format or no named file, just as "" does.
  const char* utf8 = text.stringAnsi();
  return utf8 ? std::string(utf8) : std::string();
}

// The current time in the form of the progress lines and banners.
String timeTextNow(Time& clock) {
  // Sets the caller's clock as well, so its getSeconds afterwards belongs to the same moment as
  // the text.
  clock.getCurrentTime();
  return clock.getTimeStr2();
}

// Where a run's report goes; owned when the run opened it.
struct ReportStream {
  std::ostream* stream = nullptr;
  std::unique_ptr<std::ostream> owned;
  std::ofstream* file = nullptr;  // the report file, when it is one

  bool isStandardOutput() const { return stream == &std::cout; }
};

ReportStream openReportStream(const std::string& file, bool framed) {
  ReportStream report;
  if (!file.empty()) {
    auto opened = std::make_unique<std::ofstream>(file, std::ios_base::out | std::ios_base::trunc);
    if (!opened->is_open()) return report;
    // Both pointers stay valid through the move below, since only the ownership of the heap object
    // changes hands.
    report.stream = report.file = opened.get();
    report.owned = std::move(opened);
  } else if (dostream::the().good()) {
    report.stream = &dostream::the();
  } else if (consoleAccess().hasStandardOutput()) {
    report.stream = &std::cout;
  } else {
    report.owned = consoleAccess().openTerminal();
    report.stream = report.owned.get();
    if (report.stream != nullptr && framed) *report.stream << std::endl;
  }
  // A stream already in an error state would lose the report unnoticed, so it counts as not
  // opened.
  if (report.stream != nullptr && !report.stream->good()) report.stream = nullptr;
  return report;
}

// The progress log beside an XML report: the report's path without the
// extension of its file name, then "_ext_log.txt". Only a dot within the file
// name counts, so a dotted directory never moves the log elsewhere.
std::string logPathFor(const std::string& file) {
  // For a.b/c.xml the slash is at 3 and the dot at 5, which gives a.b/c_ext_log.txt. For a.b/c the
  // dot at 1 lies before the slash, so the whole path is kept and the log has the same name.
  const std::size_t slash = file.rfind('/');
  const std::size_t dot = file.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? file.substr(0, dot) : file) + "_ext_log.txt";
}

void writeBanner(std::ostream& out, const String& text) { out << narrow(text); }

// testsActive for the lifetime of the object, also when the run throws.
class ActiveTests {
 public:
  explicit ActiveTests(bool& flag) : flag_(flag) { flag_ = true; }
  ~ActiveTests() { flag_ = false; }
  ActiveTests(const ActiveTests&) = delete;
  ActiveTests& operator=(const ActiveTests&) = delete;

 private:
  bool& flag_;
};

}  // namespace

UnitTest::~UnitTest() = default;

void UnitTest::setUp() {}

void UnitTest::tearDown() {}

bool UnitTest::IsTestActive() noexcept { return testsActive; }

int UnitTest::runUnitTests(const String& suite, const String& format, const String& file) {
  const std::string formatName = narrow(format);
  const std::string path = narrow(file);
  const bool framed = formatName.empty();
  const bool xml = formatName == "text/xml";
  const bool plain = framed || formatName == "text/plain";
  // The format is checked before anything is opened, so that a mistyped
  // format never truncates an existing report.
  if (!plain && !xml) {
    std::cerr << "error: unknown unit test format '" << formatName << "'!" << std::endl;
    return -2;
  }

  ReportStream report = openReportStream(path, framed);
  if (report.stream == nullptr) {
    std::cerr << "error opening output file..." << std::endl;
    return -2;
  }
  std::ostream& out = *report.stream;

  const std::string suiteName = narrow(suite);
  // A name nobody registered under yields an empty registry, so a mistyped suite runs no test and
  // returns 0.
  CppUnit::TestFactoryRegistry& registry =
      CppUnit::TestFactoryRegistry::getRegistry(suiteName.empty() ? std::string("All Tests") : suiteName);
  if (framed) out << (suiteName.empty() ? std::string("Testing") : suiteName);

  CppUnit::TextTestRunner runner;
  // The runner takes ownership of the suite.
  runner.addTest(registry.makeTest());

  std::vector<std::ostream*> progressStreams{&std::cout};
  std::unique_ptr<std::ofstream> log;
  if (plain) {
    // Standard output is in the list already; adding it again would double each progress line.
    if (!report.isStandardOutput()) progressStreams.push_back(&out);
  } else if (!path.empty()) {
    log = std::make_unique<std::ofstream>(logPathFor(path), std::ios_base::out | std::ios_base::trunc);
    // A log that cannot be opened is left out and does not fail the run.
    if (log->is_open()) progressStreams.push_back(log.get());
  }
  UnitTestProgressListener progress(progressStreams);
  runner.eventManager().addListener(&progress);

  if (xml) {
    runner.setOutputter(new CppUnit::XmlOutputter(&runner.result(), out, "ISO-8859-1"));
  } else {
    runner.setOutputter(CppUnit::CompilerOutputter::defaultOutputter(&runner.result(), out));
  }

  const bool banners = framed && !report.isStandardOutput();
  Time clock;
  const double start = clock.getCurrentTime();
  if (banners) {
    writeBanner(
        out, formatString(u"\r\n***** BEGIN OF AUTOMATED TESTS *****\r\nStart time: %s\r\n\r\n", clock.getTimeStr2()));
  }
  {
    ActiveTests active(testsActive);
    // The arguments mean all tests, no waiting for a key, print the result, and show CppUnit's own
    // dots on standard output only for the empty format. The outputter writes inside this call, so
    // the result precedes the closing banner.
    runner.run(std::string(), false, true, framed);
  }
  runner.eventManager().removeListener(&progress);
  if (banners) {
    // This has to come before formatString: it moves clock to the end of the run, which getSeconds
    // then supplies for the subtraction.
    const String end = timeTextNow(clock);
    writeBanner(out,
                formatString(u"\r\n***** END OF AUTOMATED TESTS *****\r\nEnd time: %s\r\nTesting time: %.3f s\r\n\r\n",
                             end, clock.getSeconds() - start));
  }

  out.flush();
  // A report file that could not be written in full is no report: the run
  // fails rather than look like a success.
  bool fileWritten = true;
  if (report.file != nullptr) {
    // Closing writes out what is still buffered, and fail() also reports earlier write errors, as
    // the error state stays set. It has to happen before owned is reset, which destroys the file.
    report.file->close();
    fileWritten = !report.file->fail();
  }
  report.owned.reset();
  log.reset();
  if (!fileWritten) {
    std::cerr << "error writing output file..." << std::endl;
    return -2;
  }

  const int failed = runner.result().testFailuresTotal();
  // One failure gives 2 and two give 3, so 1 is never returned.
  return failed == 0 ? 0 : failed + 1;
}

// ---------------------------------------------------------------------------

UnitTestProgressListener::UnitTestProgressListener(std::vector<std::ostream*> streams) : streams_(std::move(streams)) {
  testStart_.setScale(1.0);
}

UnitTestProgressListener::~UnitTestProgressListener() = default;

void UnitTestProgressListener::writeToAll(const char* text) {
  for (std::ostream* stream : streams_) {
    *stream << text;
    stream->flush();
  }
}

void UnitTestProgressListener::startTest(CppUnit::Test* test) {
  // Kept in testStart_ until endTest subtracts it, so the tests must run one after the other.
  const String at = timeTextNow(testStart_);
  const std::string line = "Running test: " + test->getName() + " at " + narrow(at) + "\n";
  writeToAll(line.c_str());
}

void UnitTestProgressListener::addFailure(const CppUnit::TestFailure& /*failure*/) { writeToAll(" --> FAILED:\n"); }

void UnitTestProgressListener::endTest(CppUnit::Test* /*test*/) {
  Time now;
  // Taken before the line is built, so the end time shown and the duration use the same reading.
  const String at = timeTextNow(now);
  const String line = formatString(u"Test finished at %s in %.3f s.\n", at, now.getSeconds() - testStart_.getSeconds());
  writeToAll(narrow(line).c_str());
}

}  // namespace ORXBASE_NAMESPACE
