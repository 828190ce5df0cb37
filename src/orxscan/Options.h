// The options of orxscan's commands: "--name value" or "--name=value", and
// "--" at their end.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace orxscan {

struct Option {
  std::string_view name;
  std::string_view value;
};

// Takes the option at args[i], one of the known names, with its value (the
// next argument unless it came after "="); i is left on the last argument
// taken. Empty on success, else the one-line message, which starts with the
// command's name. "--" ends the options: as the last argument it comes back
// as the option "--" (with no value), which the caller takes as the end;
// anything after it is an unexpected argument.
std::string takeOption(std::string_view command, std::span<const std::string_view> args, std::size_t& i,
                       std::initializer_list<std::string_view> known, Option& option);

}  // namespace orxscan
