// orxscan: the command-line program of the OrxBase library.
//
//   orxscan <command> [options]
//   orxscan --help | --version
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Command.h"
#include "OrxBase/base/Version.h"

namespace orxscan {
// Returns the exit status, so a caller can report and leave in one statement. An empty command
// points to the general help; a command "foo" gives "try 'orxscan foo --help'".
int usageError(std::string_view command, const std::string& message) {
  const std::string help = command.empty() ? "orxscan --help" : "orxscan " + std::string(command) + " --help";
  std::fprintf(stderr, "orxscan: %s (try '%s')\n", message.c_str(), help.c_str());
  return EXIT_USAGE;
}

// Standard output is buffered, so a failed write may show only at the flush; ferror also catches
// one that failed earlier. Either replaces the given status with EXIT_FAILED.
int finishOutput(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "orxscan: cannot write the output: %s\n", std::strerror(errno));
    return EXIT_FAILED;
  }
  return status;
}

namespace {

// The help lists the commands in this order. The size must match the entries: a spare element
// would be null, and both loops over the array dereference each one.
constexpr std::array<const Command*, 5> commands = {&classesCommand, &hostCommand, &simulateCommand, &selftestCommand,
                                                    &regCommand};

void printHelp() {
  std::string text =
      "usage: orxscan <command> [options]\n"
      "\n"
      "Runs the OrxBase library's services from the command line.\n"
      "\n"
      "Commands:\n";
  for (const Command* c : commands) {
    std::string name(c->name);
    // Pads the name so that the summaries line up; a name longer than 12 characters would be cut.
    name.resize(12, ' ');
    text += "  " + name + std::string(c->summary) + "\n";
  }
  text +=
      "\n"
      "Options:\n"
      "  -h, --help  show this help, or a command's help after its name\n"
      "  --version   show the library version\n"
      "  --          ends the options; what follows is taken as it stands\n";
  std::fputs(text.c_str(), stdout);
}

bool isHelp(std::string_view arg) { return arg == "-h" || arg == "--help"; }

int run(std::span<const std::string_view> args) {
  // "--" ends the options: what follows is the command.
  const bool optionsEnded = !args.empty() && args.front() == "--";
  // From here on no argument counts as a global option: "-- --help" looks for a command named
  // "--help" and ends as an unknown command.
  if (optionsEnded) args = args.subspan(1);
  if (args.empty()) return usageError({}, "missing command");
  std::string_view first = args.front();
  if (!optionsEnded && isHelp(first)) {
    printHelp();
    return finishOutput(EXIT_OK);
  }
  if (!optionsEnded && first == "--version") {
    std::printf("orxscan (OrxBase %s)\n", orx::ORXBASE_VERSION_STRING);
    return finishOutput(EXIT_OK);
  }
  for (const Command* c : commands) {
    if (c->name != first) continue;
    std::span<const std::string_view> rest = args.subspan(1);
    // Help comes before anything else, but an argument after "--" is none.
    const auto options = std::find(rest.begin(), rest.end(), std::string_view("--"));
    // Without a "--" the search covers all the arguments. With "-- -h" the command runs and gets
    // both, since rest still holds the separator.
    if (std::any_of(rest.begin(), options, isHelp)) {
      std::fputs(c->help().c_str(), stdout);
      return finishOutput(EXIT_OK);
    }
    return c->run(rest);
  }
  if (!optionsEnded && first.starts_with("-")) return usageError({}, "unknown option '" + std::string(first) + "'");
  return usageError({}, "unknown command '" + std::string(first) + "'");
}

}  // namespace
}  // namespace orxscan

int main(int argc, char** argv) {
  // The views borrow argv's strings, which outlive the run; the program name is left out.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return orxscan::run(args);
}
