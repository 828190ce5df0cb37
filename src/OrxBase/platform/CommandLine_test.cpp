#include "OrxBase/platform/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {
namespace {

using Args = std::vector<std::u16string>;

TEST(CommandLine, SplitsByTheWindowsRules) {
  // In a\"b c d the program loop takes the backslash literally and the quote opens a part that is
  // never closed, so the whole text is one argument. The same characters after the program would
  // give a literal quote.
  const struct {
    const char16_t* text;
    Args expected;
  } cases[] = {
      {u"", {}},
      {u"prog", {u"prog"}},
      {u"C:\\tools\\app.exe -x 1", {u"C:\\tools\\app.exe", u"-x", u"1"}},
      {u"\"C:\\Program Files\\x.exe\" -a", {u"C:\\Program Files\\x.exe", u"-a"}},
      {u"a\\\"b c d", {u"a\\b c d"}},
      {u"  x", {u"", u"x"}},
      {u"p \"abc\" d e", {u"p", u"abc", u"d", u"e"}},
      {u"p a\\\\b d\"e f\"g h", {u"p", u"a\\\\b", u"de fg", u"h"}},
      {u"p a\\\\\\\"b c d", {u"p", u"a\\\"b", u"c", u"d"}},
      {u"p a\\\\\\\\\"b c\" d e", {u"p", u"a\\\\b c", u"d", u"e"}},
      {u"p a\"b\"\" c d", {u"p", u"ab\" c d"}},
      {u"p \"\" \"", {u"p", u"", u""}},
      {u"p\t a\t\tb ", {u"p", u"a", u"b"}},
      {u"p \"a b\"c\\", {u"p", u"a bc\\"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.text), c.expected) << utf8FromUtf16(c.text);
}

// A text without the program: its first word is an argument like the
// others, so quotes and backslashes count in it too.
TEST(CommandLine, ArgumentsWithoutTheProgram) {
  const struct {
    const char16_t* text;
    Args expected;
  } cases[] = {
      {u"", {}},
      {u"  \t ", {}},
      {u"-x 1", {u"-x", u"1"}},
      {u"  -x \"a b\"", {u"-x", u"a b"}},
      {u"a\\\"b c", {u"a\"b", u"c"}},
      {u"\"\" x", {u"", u"x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLineArguments(c.text), c.expected) << utf8FromUtf16(c.text);
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged) {
  const Args arguments = {u"plain", u"",     u"two words", u"tab\there",  u"quote\"in", u"trail\\", u"\\\\srv\\",
                          u"\\\"",  u"\"\"", u"a\\\\\"b",  u"$HOME;`ls`", u"*|&<>",     u"ünï cødé"};
  std::u16string text = u"prog";
  for (const auto& argument : arguments) text += u" " + quoteCommandLineArgument(argument);
  Args expected = {u"prog"};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(splitCommandLine(text), expected) << utf8FromUtf16(text);
  EXPECT_EQ(quoteCommandLineArgument(u"plain"), u"plain");
  EXPECT_EQ(quoteCommandLineArgument(u"a b\\"), u"\"a b\\\\\"");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
