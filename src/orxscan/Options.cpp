/*
 * Splits one option per call off a command's arguments: the name and value go into the caller's
 * Option as views of the argument text, and the returned string is empty or the message to show.
 */
#include "Options.h"

#include <algorithm>

namespace orxscan {

std::string takeOption(std::string_view command, std::span<const std::string_view> args, std::size_t& i,
                       std::initializer_list<std::string_view> known, Option& option) {
  const std::string_view arg = args[i];
  // The end of the options: the commands that take options this way take
  // no operands, so nothing may follow it.
  if (arg == "--") {
    if (i + 1 < args.size()) return std::string(command) + ": unexpected argument '" + std::string(args[i + 1]) + "'";
    option = Option{arg, {}};
    return {};
  }
  option = Option{arg, {}};
  bool hasValue = false;
  // Only the first "=" splits, so "--a=b=c" gives the name "--a" and the value "b=c". "--a=" gives
  // an empty value and leaves the next argument alone.
  if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
    option = Option{arg.substr(0, eq), arg.substr(eq + 1)};
    hasValue = true;
  }
  if (std::find(known.begin(), known.end(), option.name) == known.end()) {
    if (arg.starts_with("-")) return std::string(command) + ": unknown option '" + std::string(arg) + "'";
    return std::string(command) + ": unexpected argument '" + std::string(arg) + "'";
  }
  if (!hasValue) {
    if (i + 1 >= args.size()) return std::string(command) + ": option '" + std::string(option.name) + "' needs a value";
    option.value = args[++i];
  }
  return {};
}

}  // namespace orxscan
