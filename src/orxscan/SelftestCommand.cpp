// orxscan selftest: runs the self-tests that the loaded modules registered
// (the library's own in "All Tests") through UnitTest::runUnitTests and turns
// its result into the program's exit status.
#include <string>

#include "Command.h"
#include "Options.h"
#include "OrxBase/diagnostics/UnitTest.h"

namespace orxscan {
namespace {

using orx::String;
using orx::UnitTest;

// A field stays empty when its option is not given. parseOptions refuses empty values, so an empty
// field has no other meaning here.
struct Options {
  std::string suite;
  std::string format;
  std::string out;
};

// Empty on success, else the one-line message.
std::string parseOptions(std::span<const std::string_view> args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    Option option;
    if (std::string message = takeOption("selftest", args, i, {"--suite", "--format", "--out"}, option);
        !message.empty())
      return message;
    // Ends the parsing with success and keeps the options read so far.
    if (option.name == "--") break;
    if (option.value.empty()) return "selftest: empty value for " + std::string(option.name);
    // The last branch takes --out without testing for it and relies on the list given to
    // takeOption: a name added there without a branch here would overwrite the report file. A
    // repeated option replaces its earlier value.
    std::string& target = option.name == "--suite" ? o.suite : option.name == "--format" ? o.format : o.out;
    target = std::string(option.value);
  }
  return {};
}

// Neither the suite name nor the format is checked before the run; both go to the runner as given,
// and its result decides the exit status.
int runSelftest(std::span<const std::string_view> args) {
  Options o;
  if (std::string message = parseOptions(args, o); !message.empty()) return usageError("selftest", message);
  const int result = UnitTest::runUnitTests(String(o.suite.c_str()), String(o.format.c_str()), String(o.out.c_str()));
  // Must come before the general mapping below, which would turn -2 into EXIT_FAILED like every
  // other result except 0. This path also returns without finishOutput.
  if (result == -2) return EXIT_USAGE;  // the runner said why on standard error
  return finishOutput(result == 0 ? EXIT_OK : EXIT_FAILED);
}

// The exit statuses and the default suite described here are plain text, so a change to the
// mapping in runSelftest or to the runner's defaults has to be repeated by hand.
std::string help() {
  return "usage: orxscan selftest [--suite NAME] [--format text/plain|text/xml] [--out FILE]\n"
         "\n"
         "Runs the CppUnit self-tests that the loaded modules registered under a suite\n"
         "name (default: All Tests, which holds the library's own) and writes the report.\n"
         "\n"
         "Options:\n"
         "  --suite NAME   the suite: All Tests, PostBuildTestSuite, GeneralTestSuite,\n"
         "                 FittingTestSuite, SpatialTestSuite, LimitedTestSuite, ...\n"
         "  --format F     text/plain (a compiler-style result) or text/xml; without it,\n"
         "                 the plain result framed by the suite name and banners with the\n"
         "                 start and end times\n"
         "  --out FILE     the report file; without it the report goes to the debugger\n"
         "                 output when that is delivered (ORX_DEBUG_OUTPUT), else to\n"
         "                 standard output, else to the terminal\n"
         "\n"
         "Every test writes progress lines to standard output (and to a plain report);\n"
         "an XML report FILE.xml gets them in FILE_ext_log.txt beside it. Give --out\n"
         "for an XML report that is nothing but XML.\n"
         "\n"
         "Exit status: 0 when every test passed, 1 when some failed, 2 on a usage error\n"
         "or when the report cannot be written or the format is unknown.\n";
}

}  // namespace

// Holds help as a function, so its text is built when it is called and not when the program
// starts. Both functions are local to this file and are reached from outside through this object.
const Command selftestCommand{"selftest", "run the registered self-tests and report their results", help, runSelftest};

}  // namespace orxscan
