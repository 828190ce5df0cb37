// orxscan selftest: runs the self-tests that the loaded modules registered
// (the library's own in "All Tests") through UnitTest::runUnitTests and turns
// its result into the program's exit status.
#include <string>

#include "Command.h"
#include "OrxBase/diagnostics/UnitTest.h"

namespace orxscan {
namespace {

using Orxv4m8p0i23502t0::String;
using Orxv4m8p0i23502t0::UnitTest;

struct Options {
  std::string suite;
  std::string format;
  std::string out;
};

// Empty on success, else the one-line message.
std::string parseOptions(std::span<const std::string_view> args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view name = arg;
    std::string_view value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    std::string* target = name == "--suite" ? &o.suite : name == "--format" ? &o.format : name == "--out" ? &o.out : nullptr;
    if (target == nullptr) {
      if (arg.starts_with("-")) return "selftest: unknown option '" + std::string(arg) + "'";
      return "selftest: unexpected argument '" + std::string(arg) + "'";
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return "selftest: option '" + std::string(name) + "' needs a value";
      value = args[++i];
    }
    if (value.empty()) return "selftest: empty value for " + std::string(name);
    *target = std::string(value);
  }
  return {};
}

}  // namespace

int runSelftest(std::span<const std::string_view> args) {
  Options o;
  if (std::string message = parseOptions(args, o); !message.empty()) return usageError(message);
  const int result =
      UnitTest::runUnitTests(String(o.suite.c_str()), String(o.format.c_str()), String(o.out.c_str()));
  if (result == -2) return EXIT_USAGE;  // the runner said why on standard error
  return finishOutput(result == 0 ? EXIT_OK : EXIT_FAILED);
}

}  // namespace orxscan
