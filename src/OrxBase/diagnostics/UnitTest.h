// UnitTest: the self-test runner of the suite's modules, on CppUnit.
//
// Modules register their CppUnit suites in named registries (the TS_* names
// below, or CppUnit's default "All Tests", where the library registers its own
// test::StringTest). An application runs one registry, for example from a
// command-line switch:
//
//   int result = UnitTest::runUnitTests(UnitTest::TS_GENERAL, u"text/xml", u"/tmp/general.xml");
//
// The result is 0 when every test passed, the number of failed tests
// (failures and errors) plus 1 when some failed, and -2 when the format is
// unknown or the report could not be opened or its file not written in full
// (with a message on standard error). Nothing runs and no file is made for an
// unknown format.
//
// Where the report goes, in this order: the file, when one is named; the
// process-wide debug stream (diagnostics/DebugStream.h), when debugger output
// was delivered at load; standard output, when the process has one; the
// process's terminal. The formats are "text/plain" (CppUnit's compiler-style
// result), "text/xml" (CppUnit's XML report, declared ISO-8859-1) and the
// empty format, which is text/plain framed by the suite name and banners with
// the start and end times. Every test also writes its progress lines
//   Running test: <name> at 05.03.2010 at 13:05:09
//    --> FAILED:                                  (when it failed)
//   Test finished at 05.03.2010 at 13:05:10 in 1.234 s.
// to standard output, to the report for the plain formats, and, for XML into
// a file, to a log file beside it: the report's path without the extension
// of its file name, then "_ext_log.txt", so report.xml logs to
// report_ext_log.txt. Only a dot in the file name starts an extension: a
// dotted directory never moves the log elsewhere (/tmp/run.d/report logs to
// /tmp/run.d/report_ext_log.txt).
//
// Runs on the calling thread, one run at a time.
#pragma once

#include <cppunit/TestFixture.h>
#include <cppunit/TestListener.h>

#include <ostream>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"
#include "OrxBase/util/Time.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API UnitTest : public CppUnit::TestFixture {
 public:
  // The registries under which the product's modules register their suites.
  static const char* const TS_POSTBUILD;  // "PostBuildTestSuite"
  static const char* const TS_GENERAL;    // "GeneralTestSuite"
  static const char* const TS_FITTING;    // "FittingTestSuite"
  static const char* const TS_SPATIAL;    // "SpatialTestSuite"
  static const char* const TS_LIMITED;    // "LimitedTestSuite"

  UnitTest() = default;
  UnitTest(const UnitTest&) = default;
  UnitTest& operator=(const UnitTest&) = default;
  ~UnitTest() override;

  void setUp() override;
  void tearDown() override;

  // Runs the registry named suite (empty: "All Tests") with the report in
  // format ("", "text/plain" or "text/xml") into file (empty: a stream of
  // the process, see above). See above for the result.
  static int runUnitTests(const String& suite, const String& format, const String& file);

  // True exactly while runUnitTests runs the tests, so that code under test
  // can tell a test run from normal operation.
  static bool IsTestActive() noexcept;

 private:
  static bool testsActive;
};

// Writes the progress lines of each test (see above) to every stream of its
// list, flushing each after every line.
class ORXBASE_API UnitTestProgressListener : public CppUnit::TestListener {
 public:
  // The streams are not owned; they must outlive the listener's use.
  explicit UnitTestProgressListener(std::vector<std::ostream*> streams);
  ~UnitTestProgressListener() override;

  UnitTestProgressListener(const UnitTestProgressListener&) = delete;
  UnitTestProgressListener& operator=(const UnitTestProgressListener&) = delete;

  void startTest(CppUnit::Test* test) override;
  void addFailure(const CppUnit::TestFailure& failure) override;
  void endTest(CppUnit::Test* test) override;

 private:
  void writeToAll(const char* text);

  Time testStart_;
  std::vector<std::ostream*> streams_;
};

}  // namespace ORXBASE_NAMESPACE
