// Fuzz target of the command-line rules. The input, as UTF-8, is a command
// text: it splits without touching anything outside it, the program argument
// keeps no double quote, the arguments after the program, quoted again
// and joined behind a program name, split back to the same arguments, and
// the text split as arguments alone gives what it gives behind a program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/CommandLine.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = utf16FromUtf8(orxfuzz::bytesOf(data, size));
  const std::vector<std::u16string> arguments = splitCommandLine(text);
  require(arguments.empty() == text.empty(), "only an empty text has no arguments");
  if (arguments.empty()) return 0;
  require(arguments[0].find(u'"') == std::u16string::npos, "the program argument kept a quote");

  std::u16string again = u"prog";
  for (std::size_t i = 1; i < arguments.size(); ++i) again += u" " + quoteCommandLineArgument(arguments[i]);
  std::vector<std::u16string> expected = arguments;
  expected[0] = u"prog";
  require(splitCommandLine(again) == expected, "quoted arguments split back differently");
  // Without the program, a text gives the arguments it gives after one.
  const std::vector<std::u16string> after = splitCommandLine(u"prog " + text);
  require(splitCommandLineArguments(text) == std::vector<std::u16string>(after.begin() + 1, after.end()),
          "the arguments without a program differ from those after one");
  // Any argument at all survives quoting, not only those that a split gives.
  const std::vector<std::u16string> single = splitCommandLine(u"p " + quoteCommandLineArgument(text));
  require(single.size() == 2 && single[1] == text, "the whole text quoted as one argument did not come back");
  return 0;
}
