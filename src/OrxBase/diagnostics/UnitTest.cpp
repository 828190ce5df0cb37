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
#include <vector>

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

// The streams that the progress lines go to: standard output, the report
// itself when it is plain text and not standard output, and beside an XML
// report file its log, which is opened into log.
std::vector<std::ostream*> progressStreamsFor(const ReportStream& report, bool plain, const std::string& path,
                                              std::unique_ptr<std::ofstream>& log) {
  std::vector<std::ostream*> streams{&std::cout};
  if (plain) {
    if (!report.isStandardOutput()) streams.push_back(report.stream);
  } else if (!path.empty()) {
    log = std::make_unique<std::ofstream>(logPathFor(path), std::ios_base::out | std::ios_base::trunc);
    if (log->is_open()) streams.push_back(log.get());
  }
  return streams;
}

// Runs the tests with active set, between the banners with the start and
// end time when banners is true.
void runBetweenBanners(CppUnit::TextTestRunner& runner, std::ostream& out, bool framed, bool banners, bool& active) {
  Time clock;
  const double start = clock.getCurrentTime();
  if (banners) {
    writeBanner(
        out, formatString(u"\r\n***** BEGIN OF AUTOMATED TESTS *****\r\nStart time: %s\r\n\r\n", clock.getTimeStr2()));
  }
  {
    ActiveTests activeTests(active);
    runner.run(std::string(), false, true, framed);
  }
  if (banners) {
    const String end = timeTextNow(clock);
    writeBanner(out,
                formatString(u"\r\n***** END OF AUTOMATED TESTS *****\r\nEnd time: %s\r\nTesting time: %.3f s\r\n\r\n",
                             end, clock.getSeconds() - start));
  }
}

// Flushes and closes the report and the log. A report file that could not be
// written in full is no report: false, so that the run fails rather than look
// like a success.
bool closeReport(ReportStream& report, std::unique_ptr<std::ofstream>& log) {
  report.stream->flush();
  bool fileWritten = true;
  if (report.file != nullptr) {
    report.file->close();
    fileWritten = !report.file->fail();
  }
  report.owned.reset();
  log.reset();
  return fileWritten;
}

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
  CppUnit::TestFactoryRegistry& registry =
      CppUnit::TestFactoryRegistry::getRegistry(suiteName.empty() ? std::string("All Tests") : suiteName);
  if (framed) out << (suiteName.empty() ? std::string("Testing") : suiteName);

  CppUnit::TextTestRunner runner;
  runner.addTest(registry.makeTest());

  std::unique_ptr<std::ofstream> log;
  UnitTestProgressListener progress(progressStreamsFor(report, plain, path, log));
  runner.eventManager().addListener(&progress);

  if (xml) {
    runner.setOutputter(new CppUnit::XmlOutputter(&runner.result(), out, "ISO-8859-1"));
  } else {
    runner.setOutputter(CppUnit::CompilerOutputter::defaultOutputter(&runner.result(), out));
  }
  runBetweenBanners(runner, out, framed, framed && !report.isStandardOutput(), testsActive);
  runner.eventManager().removeListener(&progress);

  if (!closeReport(report, log)) {
    std::cerr << "error writing output file..." << std::endl;
    return -2;
  }
  const int failed = runner.result().testFailuresTotal();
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
