#include "OrxBase/platform/CommandLine.h"

#include <cstddef>

namespace ORXBASE_NAMESPACE {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Appends the arguments after the program, from text[at] on.
void appendArguments(std::u16string_view text, std::size_t at, std::vector<std::u16string>& arguments) {
  const std::size_t end = text.size();
  for (;;) {
    while (at < end && isBlank(text[at])) ++at;
    if (at == end) break;
    std::u16string argument;
    bool inQuotes = false;
    for (;;) {
      std::size_t backslashes = 0;
      while (at < end && text[at] == u'\\') {
        ++backslashes;
        ++at;
      }
      bool copy = true;
      if (at < end && text[at] == u'"') {
        if (backslashes % 2 == 0) {
          if (inQuotes && at + 1 < end && text[at + 1] == u'"') {
            ++at;  // "" inside quotes: one literal quote
          } else {
            copy = false;
            inQuotes = !inQuotes;
          }
        }
        backslashes /= 2;
      }
      argument.append(backslashes, u'\\');
      if (at == end || (!inQuotes && isBlank(text[at]))) break;
      if (copy) argument.push_back(text[at]);
      ++at;
    }
    arguments.push_back(std::move(argument));
  }
}

}  // namespace

std::vector<std::u16string> splitCommandLine(std::u16string_view text) {
  std::vector<std::u16string> arguments;
  if (text.empty()) return arguments;
  std::size_t at = 0;
  const std::size_t end = text.size();

  // The program: quotes toggle, nothing else is special.
  std::u16string program;
  bool inQuotes = false;
  for (; at < end; ++at) {
    const char16_t c = text[at];
    if (c == u'"') {
      inQuotes = !inQuotes;
      continue;
    }
    if (!inQuotes && isBlank(c)) break;
    program.push_back(c);
  }
  arguments.push_back(std::move(program));
  appendArguments(text, at, arguments);
  return arguments;
}

std::vector<std::u16string> splitCommandLineArguments(std::u16string_view text) {
  std::vector<std::u16string> arguments;
  appendArguments(text, 0, arguments);
  return arguments;
}

std::u16string quoteCommandLineArgument(std::u16string_view argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos) {
    return std::u16string(argument);
  }
  std::u16string quoted(1, u'"');
  std::size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // Doubles the run and adds one to escape the quote: \" is written as \\\".
      quoted.append(2 * backslashes + 1, u'\\');
    } else {
      quoted.append(backslashes, u'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // The closing quote comes next, so a trailing run must be doubled or it would escape that quote.
  quoted.append(2 * backslashes, u'\\');
  quoted.push_back(u'"');
  return quoted;
}

}  // namespace ORXBASE_NAMESPACE
