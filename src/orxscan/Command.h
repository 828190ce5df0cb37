// The subcommands of orxscan and the conventions they share: exit status 0
// on success, 1 when the work failed, 2 on a usage error with a one-line
// message on standard error. Every command takes "--" as the end of its
// options.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orxscan {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct Command {
  std::string_view name;
  std::string_view summary;
  // The command's own help text, printed by "orxscan <name> --help".
  std::string (*help)();
  // Runs the command with the arguments after its name.
  int (*run)(std::span<const std::string_view> args);
};

// The arguments of a command that takes no options, without the "--" that
// may lead them: what follows it is operands anyway.
inline std::span<const std::string_view> operandsOf(std::span<const std::string_view> args) {
  return !args.empty() && args.front() == "--" ? args.subspan(1) : args;
}

// Prints "orxscan: <message> (try 'orxscan <command> --help')" on standard
// error (only "orxscan --help" for an empty command, before one is chosen),
// and returns EXIT_USAGE.
int usageError(std::string_view command, const std::string& message);

// Flushes standard output; reports a failed write (a full disk, a closed
// pipe) and turns the status into EXIT_FAILED.
int finishOutput(int status);

// The commands, each defined with its help beside its work.
extern const Command classesCommand;
extern const Command hostCommand;
extern const Command simulateCommand;
extern const Command selftestCommand;
extern const Command regCommand;

}  // namespace orxscan
