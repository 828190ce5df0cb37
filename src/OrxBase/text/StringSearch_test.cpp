/*
 * Pins down the searching, cutting, trailing-number, replacing and escape behaviour of String by
 * running tables of inputs through its methods and comparing the results with expected indexes,
 * counts and texts. Most tests loop over a local array of cases and open a SCOPED_TRACE, so that a
 * failure names its row. The texts are compared through textOf. Where it matters whether a method
 * copied its text, the test keeps a second String from before the call and asks sameBlock about
 * the two. Two tests use seeded random texts instead, one checked against std::u16string::find and
 * one against its own round trip.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "OrxBase/os/CharClass.h"
#include "OrxBase/text/OrxString.h"
#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// --- Searches ----------------------------------------------------------------

using ClassSearch = int (String::*)(int) const noexcept;

// One row of a search table: search is called on text with start, and expected is the index of the
// first hit or -1.
struct SearchCase {
  const char* name;
  ClassSearch search;
  const char16_t* text;
  int start;
  int expected;
};

// Expands to two initialisers, the method's name as text and its address, so one use fills both
// name and search of a SearchCase and the two cannot disagree.
#define ORX_SEARCH(f) #f, &String::f

TEST(StringSearch, ClassSearches) {
  // The rows fix which characters belong to a class. Signs and the point count as alphanumeric: in
  // ", -5" the hit is the minus at 2, and in "ab-.+9," the first other character is the comma at
  // 6. The control character 0x01 counts as white space. For findNumeric a lone E or point is
  // already a hit, with no digit near it.
  const SearchCase cases[] = {
      {ORX_SEARCH(findAlphaNum), u", -5", 0, 2},
      {ORX_SEARCH(findAlphaNum), u",;.", 0, 2},
      {ORX_SEARCH(findAlphaNum), u",;+", 0, 2},
      {ORX_SEARCH(findAlphaNum), u",;!", 0, -1},
      {ORX_SEARCH(findNonAlphaNum), u"ab-.+9,", 0, 6},
      {ORX_SEARCH(findWS), u"ab\tc", 0, 2},
      {ORX_SEARCH(findWS),
       u"ab\x01"
       u"c",
       0, 2},
      {ORX_SEARCH(findWS), u"abc", 0, -1},
      {ORX_SEARCH(findNonWS), u" \t\r\nx", 0, 4},
      {ORX_SEARCH(findNonWS), u" x y", 2, 3},
      {ORX_SEARCH(findAlpha), u"12a", 0, 2},
      {ORX_SEARCH(findNonAlpha), u"abc1", 0, 3},
      {ORX_SEARCH(findDigit), u"ab3", 0, 2},
      {ORX_SEARCH(findDigit), u"1a2", 1, 2},
      {ORX_SEARCH(findNonDigit), u"123a", 0, 3},
      {ORX_SEARCH(findSignedDigit), u"ab-3", 0, 2},
      {ORX_SEARCH(findNonSignedDigit), u"-12x", 0, 3},
      {ORX_SEARCH(findNumeric), u"x1e5", 0, 1},
      {ORX_SEARCH(findNumeric), u"xyE", 0, 2},
      {ORX_SEARCH(findNumeric), u"xy.", 0, 2},
      {ORX_SEARCH(findNumeric), u"xyz", 0, -1},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " in " << ::testing::PrintToString(String(c.text)));
    // The inner parentheses are required, because a call binds tighter than the .* operator. The
    // temporary String lives until the whole expression has been evaluated.
    EXPECT_EQ((String(c.text).*c.search)(c.start), c.expected);
  }
}

TEST(StringSearch, ClassSearchesOfUnicodeText) {
  // The expectations below hold only where the system can classify characters beyond ASCII, so
  // elsewhere the test is skipped and not failed.
  if (!hasUnicodeCharClasses()) GTEST_SKIP() << "no Unicode character classes on this system";
  // Indexes count UTF-16 units, not characters: the emoji is a surrogate pair at 0 and 1, so the
  // space after it is found at 2.
  const SearchCase cases[] = {
      {ORX_SEARCH(findAlpha), u"12\u00E9", 0, 2},
      {ORX_SEARCH(findAlphaNum), u"!\u4E2D", 0, 1},
      {ORX_SEARCH(findWS), u"a\u00A0b\u3000", 0, 3},  // no-break space is graphic
      {ORX_SEARCH(findWS), u"\xD83D\xDE00 x", 0, 2},  // an emoji is not white space
      {ORX_SEARCH(findNonWS), u"\u2003\u2028x", 0, 2},
      {ORX_SEARCH(findDigit),
       u"\u0661\uFF11"
       u"1",
       0, 2},  // only ASCII digits
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((String(c.text).*c.search)(c.start), c.expected);
  }
}

// Every search with a start outside the text, or on NIL, finds nothing.
TEST(StringSearch, StartOutsideTheTextFindsNothing) {
  const ClassSearch searches[] = {
      &String::findAlphaNum,    &String::findNonAlphaNum,    &String::findWS,      &String::findNonWS,
      &String::findAlpha,       &String::findNonAlpha,       &String::findDigit,   &String::findNonDigit,
      &String::findSignedDigit, &String::findNonSignedDigit, &String::findNumeric,
  };
  // From start 0 each of the searches would find something in this text, so a -1 below can only
  // come from the start. The length itself is the first start outside the text.
  const String text(u"a1 -.e\t");
  const String nil;
  for (const ClassSearch search : searches) {
    EXPECT_EQ((text.*search)(text.length()), -1);
    EXPECT_EQ((text.*search)(-1), -1);
    EXPECT_EQ((nil.*search)(0), -1);
    EXPECT_EQ((String::EMPTY.*search)(0), -1);
  }
  EXPECT_EQ(text.find(u'a', text.length()), -1);
  EXPECT_EQ(text.find(u"a", text.length()), -1);
  EXPECT_EQ(text.findLastOf(u'a', text.length()), -1);
}

TEST(StringSearch, FindAndFindLastOf) {
  // The start of findLastOf is the lower end of the range searched, not the point from which it
  // walks back: from 2 the last a of "banana" is at 5, while b, which stands at 0, is not found
  // from 1.
  const String banana(u"banana"), nil;
  struct Case {
    const char* what;
    int got, expected;
  };
  // All calls are made while this array is built, and the loop only compares. The cast in the null
  // row gives the argument a pointer type, so that the text form of find is the one called.
  const Case cases[] = {
      {"find n", banana.find(u'n'), 2},
      {"find n from 3", banana.find(u'n', 3), 4},
      {"find z", banana.find(u'z'), -1},
      {"find from -1", banana.find(u'b', -1), -1},
      {"find ana", banana.find(u"ana"), 1},
      {"find ana from 2", banana.find(u"ana", 2), 3},
      {"find ana from 4", banana.find(u"ana", 4), -1},
      {"find the empty text", banana.find(u""), -1},
      {"find a null text", banana.find(static_cast<const char16_t*>(nullptr)), -1},
      {"find in NIL", nil.find(u"a"), -1},
      {"findLastOf a from 2", banana.findLastOf(u'a', 2), 5},
      {"findLastOf a from 6", banana.findLastOf(u'a', 6), -1},
      {"findLastOf b from 1", banana.findLastOf(u'b', 1), -1},
      {"findLastOf b from 0", banana.findLastOf(u'b', 0), 0},
      {"findLastOf in NIL", nil.findLastOf(u'a', 0), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// find skips ahead several units at a time: every position of a hit, every
// start and every length around those steps must give what the plain
// search gives.
TEST(StringSearch, FindAgreesWithThePlainSearch) {
  // The constant seed makes a failing run repeatable with the same standard library.
  std::mt19937 random(7);
  // Three letters and needles of at most three units make hits, near misses and overlapping
  // candidates frequent even in short texts.
  std::uniform_int_distribution<int> letter(0, 2);
  std::uniform_int_distribution<int> needleSize(1, 3);
  for (int len = 0; len <= 24; ++len) {
    for (int round = 0; round < 40; ++round) {
      std::u16string text;
      for (int i = 0; i < len; ++i) text += static_cast<char16_t>(u'a' + letter(random));
      std::u16string needle;
      for (int i = needleSize(random); i > 0; --i) needle += static_cast<char16_t>(u'a' + letter(random));
      const String s(text.c_str());
      // Translates the npos of the standard search into the -1 that String returns.
      const auto plain = [](std::size_t found) { return found == std::u16string::npos ? -1 : static_cast<int>(found); };
      for (int start = 0; start < len; ++start) {
        SCOPED_TRACE(::testing::PrintToString(s) + " from " + std::to_string(start));
        const auto from = static_cast<std::size_t>(start);
        // The single character and the text form are separate overloads, so both are compared from
        // the same start. ASSERT ends the test at the first difference instead of reporting
        // thousands.
        ASSERT_EQ(s.find(needle[0], start), plain(text.find(needle[0], from)));
        ASSERT_EQ(s.find(needle.c_str(), start), plain(text.find(needle, from)));
      }
    }
  }
}

TEST(StringSearch, StartsWithAndEndsWith) {
  struct Case {
    String s, p;
    bool starts, ends;
  };
  // An empty or NIL p counts as the start and the end of every s in the table, NIL included. The
  // comparison respects case.
  const Case cases[] = {
      {u"hallo", u"hal", true, false},    {u"hallo", u"llo", false, true},  {u"hallo", u"hallo", true, true},
      {u"hallo", u"", true, true},        {u"hallo", String(), true, true}, {u"hal", u"hallo", false, false},
      {u"Hallo", u"hal", false, false},   {String(), String(), true, true}, {String(), u"a", false, false},
      {u"hallo", u"HALLO", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s) + " / " + ::testing::PrintToString(c.p));
    EXPECT_EQ(c.s.startsWith(c.p), c.starts);
    EXPECT_EQ(c.s.endsWith(c.p), c.ends);
  }
}

// --- Cutting -----------------------------------------------------------------

TEST(StringSearch, Substr) {
  const String abc(u"abcdef"), nil;
  // Which block the result must hold: one of its own, that of the source, that of String::EMPTY,
  // or none because it is NIL.
  enum Block { New, Own, Empty, Nil };
  struct Case {
    const String& s;
    int start, end;
    std::u16string text;
    Block block;
  };
  // The end is exclusive and -1 means up to the end of the text. Bounds outside the text are
  // clamped: (-3, 2) gives "ab", and (-5, 100) covers everything and so returns the source's own
  // block. A range that is empty after clamping, such as (4, 2), gives EMPTY, but a NIL source
  // stays NIL whatever the range.
  const Case cases[] = {
      {abc, 2, -1, u"cdef", New},   {abc, 2, 4, u"cd", New},        {abc, -3, 2, u"ab", New},
      {abc, 4, 2, u"", Empty},      {abc, 3, 3, u"", Empty},        {abc, 6, -1, u"", Empty},
      {abc, 0, -1, u"abcdef", Own}, {abc, -5, 100, u"abcdef", Own}, {abc, 9, 12, u"", Empty},
      {nil, 0, -1, u"", Nil},       {nil, 2, 1, u"", Nil},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.s) << ".substr(" << c.start << ", " << c.end
                                      << ")");
    const String part = c.s.substr(c.start, c.end);
    EXPECT_EQ(textOf(part), c.text);
    EXPECT_EQ(part.isNil(), c.block == Nil);
    EXPECT_EQ(sameBlock(part, String::EMPTY), c.block == Empty);
    // Nil belongs in this condition because sameBlock also holds for two NILs.
    EXPECT_EQ(sameBlock(part, c.s), c.block == Own || c.block == Nil);
  }
}

TEST(StringSearch, Trim) {
  struct Case {
    const char16_t* text;
    bool leading, trailing;
    std::u16string expected;
  };
  const Case cases[] = {
      {u" \t a b\t\n ", true, true, u"a b"},
      {u" \t a b\t\n ", true, false, u"a b\t\n "},
      {u" \t a b\t\n ", false, true, u" \t a b"},
      {u" \t a b\t\n ", false, false, u" \t a b\t\n "},
      {u"\r\v\f x", true, true, u"x"},
      {u"ab", true, true, u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(String(c.text)));
    EXPECT_EQ(textOf(String(c.text).trim(c.leading, c.trailing)), c.expected);
  }
  // Text made only of white space becomes EMPTY even if just the trailing side is trimmed, whereas
  // a text that is already empty keeps its block, as checked next.
  EXPECT_TRUE(sameBlock(String(u" \t\n ").trim(true, true), String::EMPTY));
  EXPECT_TRUE(sameBlock(String(u" \t\n ").trim(false, true), String::EMPTY));
  const String empty(u"");
  EXPECT_TRUE(sameBlock(empty.trim(true, true), empty));
  EXPECT_TRUE(String::NIL.trim(true, true).isNil());
  if (hasUnicodeCharClasses()) {
    EXPECT_EQ(textOf(String(u"\u3000x\u2003").trim(true, true)), u"x");
  }
}

TEST(StringSearch, Eatwhite) {
  String s(u" \t\n x y ");
  s.eatwhite();
  EXPECT_EQ(textOf(s), u"x y ");

  // Unlike trim, eatwhite leaves a text of nothing but white space as it was. It also removes
  // leading white space only, so the blank after y above survives.
  const String blank(u" \t\n ");
  String stays(blank);
  stays.eatwhite();
  EXPECT_TRUE(sameBlock(stays, blank));

  String word(u"word");
  const String before(word);
  word.eatwhite();
  EXPECT_TRUE(sameBlock(word, before));

  String nil;
  nil.eatwhite();
  EXPECT_TRUE(nil.isNil());
}

TEST(StringSearch, ShortenString) {
  const String path(u"C:/data/projects/2011/scans/site4/scan001.dat");
  // The row with maxLen 45 relies on this length: a text that just fits comes back whole.
  ASSERT_EQ(path.length(), 45);
  struct Case {
    // A reference is enough for path and letters, which outlive the array. The row with a
    // temporary String works because brace initialisation extends the temporary's life to that of
    // the array.
    const String& s;
    int maxLen, headLen;
    std::u16string expected;
  };
  const String letters(u"abcdefghij");
  // For (30, 10) the head "C:/data/pr" is cut back to its last slash, giving 8 units. With 3 for
  // the dots, 19 remain for the tail, which is moved forward to a slash and keeps the 18 of
  // "/site4/scan001.dat": 29 in all. maxLen is no hard limit: (2, 2) still yields head and dots, 5
  // units.
  const Case cases[] = {
      {path, 30, 10, u"C:/data/.../site4/scan001.dat"},
      {path, 20, 0, u".../scan001.dat"},
      {path, 45, 10, u"C:/data/projects/2011/scans/site4/scan001.dat"},
      {path, 30, 3, u"C:/.../scans/site4/scan001.dat"},                 // a slash that ends the head stays
      {path, 30, 4, u"C:/.../scans/site4/scan001.dat"},                 // cut after it
      {String(u"a/cdefghijklmnopqrstuvwxyz"), 12, 6, u"a/cdef...xyz"},  // a slash at 1 is too early
      {letters, 5, 2, u"ab..."},
      {letters, 8, 2, u"ab...hij"},
      {letters, 2, 2, u"ab..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.maxLen << ", " << c.headLen);
    EXPECT_EQ(textOf(c.s.shortenString(c.maxLen, c.headLen)), c.expected);
  }
  EXPECT_EQ(path.shortenString(30, 10).length(), 29);
  EXPECT_TRUE(sameBlock(path.shortenString(45, 10), path));
}

// --- The trailing number ------------------------------------------------------

TEST(StringSearch, GetIndex) {
  struct Case {
    String s;
    unsigned expected;
  };
  // Only digits at the very end count, so "a1b" gives 0, the same as a text with no number. Values
  // too large stop at 2147483647 instead of wrapping: 4294967296 would otherwise become 0 in 32
  // bits.
  const Case cases[] = {
      {u"Scan", 0},
      {u"Scan012", 12},
      {u"", 0},
      {String(), 0},
      {u"12", 12},
      {u"a1b", 0},
      {u"x4294967296", 2147483647u},
      {u"x2147483647", 2147483647u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.s.getIndex(), c.expected) << ::testing::PrintToString(c.s);
}

TEST(StringSearch, SetIndex) {
  struct Case {
    String s;
    unsigned value;
    std::u16string expected;
  };
  // The new number is written without the old zero padding: "Scan012" set to 7 is "Scan7". Zero
  // removes the number, except where nothing would be left, and then "0" is written. The full
  // unsigned range is accepted, beyond the largest value getIndex reports.
  const Case cases[] = {
      {u"Scan012", 7, u"Scan7"}, {u"Scan012", 0, u"Scan"}, {u"012", 0, u"0"},
      {u"012", 5, u"5"},         {u"Scan", 0, u"Scan"},    {u"Scan", 5, u"Scan5"},
      {String(), 0, u"0"},       {String(), 3, u"3"},      {u"a1b22", 4294967295u, u"a1b4294967295"},
  };
  // Each row is copied, because setIndex changes the String and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s));
    c.s.setIndex(c.value);
    EXPECT_EQ(textOf(c.s), c.expected);
  }
}

TEST(StringSearch, IncrementAndDecrementIndex) {
  struct Case {
    String s;
    int step;
    std::u16string expected;
  };
  // Here, unlike with setIndex, the old width is kept as a minimum: "Scan009" becomes "Scan010"
  // and "Scan10" becomes "Scan09". The padding goes in front of a minus sign too, so "x000" goes
  // down to "x0-1". With no number at the end, both directions append 1.
  const Case cases[] = {
      {u"Scan", 1, u"Scan1"},
      {u"Scan9", 1, u"Scan10"},
      {u"Scan009", 1, u"Scan010"},
      {u"Scan099", 1, u"Scan100"},
      {u"Scan99", 1, u"Scan100"},
      {u"", 1, u"1"},
      {String(), 1, u"1"},
      {u"7", 1, u"8"},
      {u"x2147483647", 1, u"x2147483648"},
      {u"x0", -1, u"x-1"},
      {u"x000", -1, u"x0-1"},
      {u"Scan010", -1, u"Scan009"},
      {u"Scan10", -1, u"Scan09"},
      {u"Scan", -1, u"Scan1"},
      {u"x1", -1, u"x0"},
      {String(), -1, u"1"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s) + (c.step > 0 ? " + 1" : " - 1"));
    if (c.step > 0)
      c.s.incrementIndex();
    else
      c.s.decrementIndex();
    EXPECT_EQ(textOf(c.s), c.expected);
  }
}

// --- Replacing ---------------------------------------------------------------

TEST(StringSearch, ReplaceCharacters) {
  struct Case {
    String s;
    char16_t from, to;
    int count;
    std::u16string expected;
  };
  // The count is of matches, not of changes: a replaced by a counts 3 though the text stays the
  // same. Replacing by NUL ends the text at the first one, so "banana" is left as "ba".
  const Case cases[] = {
      {u"banana", u'a', u'o', 3, u"bonono"},
      {u"banana", u'z', u'o', 0, u"banana"},
      {u"banana", u'a', u'a', 3, u"banana"},
      {u"banana", u'n', u'\0', 2, u"ba"},
      {u"", u'a', u'b', 0, u""},
      {String(), u'a', u'b', 0, u""},
  };
  for (Case c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s));
    // Shares the block of c.s, which lets the check below tell whether replace made a copy.
    const String before(c.s);
    EXPECT_EQ(c.s.replace(c.from, c.to), c.count);
    EXPECT_EQ(textOf(c.s), c.expected);
    EXPECT_EQ(sameBlock(c.s, before), c.expected == textOf(before)) << "a copy made only when it changes";
    EXPECT_EQ(c.s.isNil(), before.isNil());
  }
  // The narrow copy follows the new text.
  String s(u"abc");
  // This call comes before the replacement so that a narrow copy already exists and a stale one
  // would be noticed.
  EXPECT_STREQ(s.stringAnsi(), "abc");
  s.replace(u'b', u'\u00E9');
  // The new character takes two bytes in UTF-8. The literal is split because the c would otherwise
  // be read as another hex digit of the escape.
  EXPECT_STREQ(s.stringAnsi(),
               "a\xC3\xA9"
               "c");
}

TEST(StringSearch, ReplaceTexts) {
  struct Case {
    String s;
    const char16_t* needle;
    const char16_t* replacement;
    int count;
    std::u16string expected;
  };
  // Matches are taken from the left and do not overlap: "aaa" holds "aa" once and leaves the last
  // a. A null replacement deletes like an empty one, and a null or empty needle matches nothing.
  const Case cases[] = {
      {u"aaaa", u"aa", u"b", 2, u"bb"},   {u"aaa", u"aa", u"b", 1, u"ba"},      {u"a.b.c", u".", u"::", 2, u"a::b::c"},
      {u".a.", u".", u"[]", 2, u"[]a[]"}, {u"a-b-c", u"-", nullptr, 2, u"abc"}, {u"a-b-c", u"-", u"", 2, u"abc"},
      {u"abc", u"x", u"y", 0, u"abc"},    {u"abc", u"", u"y", 0, u"abc"},       {u"abc", nullptr, u"y", 0, u"abc"},
      {u"abc", u"abc", u"", 1, u""},
  };
  for (Case c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s));
    EXPECT_EQ(c.s.replace(c.needle, c.replacement), c.count);
    EXPECT_EQ(textOf(c.s), c.expected);
  }
  String nil;
  EXPECT_EQ(nil.replace(u"a", u"b"), 0);
  // A search with a real needle turns NIL into EMPTY even though nothing is replaced, while a null
  // needle leaves it NIL.
  EXPECT_TRUE(sameBlock(nil, String::EMPTY));
  String nilToo;
  EXPECT_EQ(nilToo.replace(static_cast<const char16_t*>(nullptr), u"b"), 0);
  EXPECT_TRUE(nilToo.isNil());
}

TEST(StringSearch, ReplaceWithStrings) {
  const String nil, dash(u"-"), plus(u"+");
  String s(u"a-b-c");
  // Each call from here on works on the text that the previous one left, so the order of these
  // steps matters.
  EXPECT_EQ(s.replace(nil, u"+"), 0);
  EXPECT_EQ(s.replace(nil, plus), 0);
  EXPECT_EQ(textOf(s), u"a-b-c");
  EXPECT_EQ(s.replace(dash, plus), 2);
  EXPECT_EQ(textOf(s), u"a+b+c");
  EXPECT_EQ(s.replace(plus, u"*"), 2);
  EXPECT_EQ(textOf(s), u"a*b*c");
  EXPECT_EQ(s.replace(u"*", nil), 2);
  EXPECT_EQ(textOf(s), u"abc");
  // The needle may be the string itself.
  EXPECT_EQ(s.replace(s, String(u"x")), 1);
  EXPECT_EQ(textOf(s), u"x");
}

// --- Escapes -----------------------------------------------------------------

TEST(StringSearch, ControlsToEsc) {
  struct Case {
    const char16_t* text;
    bool unicode;
    std::u16string expected;
  };
  // Newline, carriage return, quote and backslash are escaped in both modes; tab, bell and 0x7F
  // are left alone. The flag adds units from 0x80 up, as four upper-case hex digits, with each
  // half of a surrogate pair written separately.
  const Case cases[] = {
      {u"a\n\u00E9", true, u"a\\n\\u00E9"},          {u"a\n\u00E9", false, u"a\\n\u00E9"},
      {u"\"q\" \\ \r", true, u"\\\"q\\\" \\\\ \\r"}, {u"\u00FF\uABCD\x80", true, u"\\u00FF\\uABCD\\u0080"},
      {u"\xD83D\xDE00", true, u"\\uD83D\\uDE00"},    {u"tab\tbell\a\x7F", true, u"tab\tbell\a\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(String(c.text)));
    String s(c.text);
    s.controlsToEsc(c.unicode);
    EXPECT_EQ(textOf(s), c.expected);
  }
  const String plain(u"nothing to do\t");
  String same(plain);
  same.controlsToEsc(true);
  EXPECT_TRUE(sameBlock(same, plain));
  String nil;
  nil.controlsToEsc(true);
  EXPECT_TRUE(nil.isNil());
}

TEST(StringSearch, EscToControls) {
  struct Case {
    std::u16string text;
    bool unicode;
    // -1 when the whole text was accepted, otherwise the index of the backslash that begins the
    // bad escape.
    int result;
    std::u16string expected;  // the text afterwards
  };
  const Case cases[] = {
      {u"a\\n\\u00E9", true, -1, u"a\n\u00E9"},
      {u"\\u00e9\\u00C9", true, -1, u"\u00E9\u00C9"},
      {u"\\r\\n\\\"\\\\", true, -1, u"\r\n\"\\"},
      {u"\\uD83D\\uDE00", true, -1, u"\xD83D\xDE00"},
      {u"x\\qy", true, 1, u"x\\qy"},
      {u"x\\u12", true, 1, u"x\\u12"},
      {u"a\\nb\\q", true, 4, u"a\\nb\\q"},
      {u"\\u00G1", true, 0, u"\\u00G1"},
      {u"\\n\\u 123", true, 2, u"\\n\\u 123"},
      {u"\\u0041", false, -1, u"\\u0041"},
      {u"\\u\\n", false, -1, u"\\u\n"},
      {u"\\\\u0041", true, -1, u"\\u0041"},
      {u"ab\\", true, -1, u"ab\\"},
      {u"\\n\\", true, -1, u"\n\\"},
      {u"abc", true, -1, u"abc"},
      {u"", true, -1, u""},
      {u"x\\u0000y", true, -1, u"x"},  // a decoded NUL ends the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(String(c.text.c_str())) + (c.unicode ? " unicode" : ""));
    String s(c.text.c_str());
    // Holds the same block as s, so a conversion done in place would show up here.
    const String before(s);
    EXPECT_EQ(s.escToControls(c.unicode), c.result);
    EXPECT_EQ(textOf(s), c.expected);
    EXPECT_EQ(s.length(), static_cast<int>(c.expected.size()));
    if (c.expected == c.text) {
      EXPECT_TRUE(sameBlock(s, before)) << "nothing converted: the block stays";
    } else {
      EXPECT_EQ(textOf(before), c.text) << "a shared block is not changed";
    }
  }
  String nil;
  EXPECT_EQ(nil.escToControls(true), -1);
  EXPECT_TRUE(nil.isNil());
}

// controlsToEsc followed by escToControls gives back any text, with and
// without the unicode escapes; with them the escaped text is pure ASCII.
TEST(StringSearch, EscapesRoundTripRandomTexts) {
  // Rich in backslashes, quotes, and the letters and digits that escapes are made of, so that
  // plain text often looks like an escape. It holds no NUL, which would cut the text short on its
  // way through c_str. Units are picked singly, so lone surrogate halves occur as well.
  const std::u16string pool = u"abnruAF09\\\\\\\"\"\n\r\t\a\x7F\x80\u00E9\u4E2D\xD83D\xDE00\uFFFF \\u";
  std::mt19937 random(20110405);
  // Both bounds are inclusive, hence the -1.
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> size(0, 40);
  for (int i = 0; i < 3000; ++i) {
    std::u16string text;
    for (int n = size(random); n > 0; --n) text += pool[pick(random)];
    for (const bool unicode : {true, false}) {
      SCOPED_TRACE(::testing::PrintToString(String(text.c_str())) + (unicode ? " unicode" : ""));
      String s(text.c_str());
      s.controlsToEsc(unicode);
      if (unicode) {
        for (const char16_t c : s.view()) ASSERT_LE(c, 0x7F);
      }
      // Escaped output must always parse: a backslash from the text has been doubled, so it cannot
      // join the next character into a bad escape.
      ASSERT_EQ(s.escToControls(unicode), -1);
      ASSERT_EQ(textOf(s), text);
    }
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
