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
    if (option.name == "--") break;
    if (option.value.empty()) return "selftest: empty value for " + std::string(option.name);
    std::string& target = option.name == "--suite" ? o.suite : option.name == "--format" ? o.format : o.out;
    target = std::string(option.value);
  }
  return {};
}

}  // namespace

int runSelftest(std::span<const std::string_view> args) {
  Options o;
  if (std::string message = parseOptions(args, o); !message.empty()) return usageError(message);
  const int result = UnitTest::runUnitTests(String(o.suite.c_str()), String(o.format.c_str()), String(o.out.c_str()));
  if (result == -2) return EXIT_USAGE;  // the runner said why on standard error
  return finishOutput(result == 0 ? EXIT_OK : EXIT_FAILED);
}

}  // namespace orxscan
