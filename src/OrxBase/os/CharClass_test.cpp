#include "OrxBase/os/CharClass.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

struct ClassCase {
  char16_t c;
  bool alnum, alpha, digit, graph, space;
};

void expectClasses(const ClassCase& k) {
  SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(k.c));
  EXPECT_EQ(isAlnum(k.c), k.alnum);
  EXPECT_EQ(isAlpha(k.c), k.alpha);
  EXPECT_EQ(isDigit(k.c), k.digit);
  EXPECT_EQ(isGraph(k.c), k.graph);
  EXPECT_EQ(isSpace(k.c), k.space);
}

// ASCII is classified the same with or without the Unicode tables.
TEST(CharClass, AsciiHasTheClassesOfTheCLocale) {
  const ClassCase cases[] = {
      //  c      alnum  alpha  digit  graph  space
      {u'a', true, true, false, true, false},       {u'Z', true, true, false, true, false},
      {u'0', true, false, true, true, false},       {u'9', true, false, true, true, false},
      {u'-', false, false, false, true, false},     {u'~', false, false, false, true, false},
      {u'!', false, false, false, true, false},     {u' ', false, false, false, false, true},
      {u'\t', false, false, false, false, true},    {u'\n', false, false, false, false, true},
      {u'\v', false, false, false, false, true},    {u'\f', false, false, false, false, true},
      {u'\r', false, false, false, false, true},    {u'\0', false, false, false, false, false},
      {u'\x1F', false, false, false, false, false}, {u'\x7F', false, false, false, false, false},
  };
  for (const ClassCase& k : cases) expectClasses(k);
}

TEST(CharClass, NonAsciiHasUnicodeClasses) {
  if (!hasUnicodeCharClasses()) GTEST_SKIP() << "no C.UTF-8 locale on this system";
  const ClassCase cases[] = {
      //  c          alnum  alpha  digit  graph  space
      {u'\u00E9', true, true, false, true, false},     // e acute
      {u'\u03A9', true, true, false, true, false},     // Greek capital omega
      {u'\u4E2D', true, true, false, true, false},     // CJK ideograph
      {u'\u0660', true, true, false, true, false},     // Arabic-Indic zero: not a decimal digit
      {u'\uFF10', true, true, false, true, false},     // fullwidth zero: neither
      {u'\u00B2', false, false, false, true, false},   // superscript two
      {u'\u00A0', false, false, false, true, false},   // no-break space is graphic, not a space
      {u'\uFFFD', false, false, false, true, false},   // replacement character
      {u'\uE000', false, false, false, true, false},   // private use
      {u'\u2003', false, false, false, false, true},   // em space
      {u'\u3000', false, false, false, false, true},   // ideographic space
      {u'\u2028', false, false, false, false, true},   // line separator
      {u'\u0085', false, false, false, false, false},  // next line: a control
      {u'\u009F', false, false, false, false, false},  // C1 control
      {u'\xD83D', false, false, false, true, false},   // high surrogate: half a graphic character
      {u'\xDE00', false, false, false, true, false},   // low surrogate
  };
  for (const ClassCase& k : cases) expectClasses(k);
}

// Every class of every code unit, packed into one value per unit.
std::vector<unsigned char> classTable() {
  std::vector<unsigned char> table(0x10000);
  for (unsigned c = 0; c < 0x10000; ++c) {
    const auto u = static_cast<char16_t>(c);
    table[c] =
        static_cast<unsigned char>(isAlnum(u) | isAlpha(u) << 1 | isDigit(u) << 2 | isGraph(u) << 3 | isSpace(u) << 4);
  }
  return table;
}

// Switching the process's locale changes what the C library's iswalpha says
// (the test proves it for "C"), but none of our classes.
TEST(CharClass, ProcessLocaleChangesNothing) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const std::vector<unsigned char> before = classTable();
  const char* locales[] = {"C", "POSIX", "C.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8", "en_US.ISO-8859-1", ""};
  int switched = 0;
  for (const char* name : locales) {
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    ++switched;
    SCOPED_TRACE(name);
    if (std::string(name) == "C" && hasUnicodeCharClasses()) {
      EXPECT_EQ(std::iswalpha(0xE9), 0) << "the C locale should not know e acute";
      EXPECT_TRUE(isAlpha(u'\u00E9'));
    }
    EXPECT_TRUE(classTable() == before);
  }
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_GE(switched, 2);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
