/*
 * Checks a reference-counted, copy-on-write string type along with the blocks its copies share and
 * the writable buffers it lends out. Most tests walk a table of cases whose strings are built
 * first and then compared with expected text, NIL state, block identity or reference count. Block
 * identity matters because a sole holder writes in place, a shared holder gets a private copy, and
 * a non-const comparison may join two equal blocks. The last groups replace the process-wide
 * allocation hook, which must be restored afterwards, and read one shared block from several
 * threads at once.
 */
#include "OrxBase/text/OrxString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "OrxBase/text/OrxString_p.h"
#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// The pointer type picks the wide-text overloads. A bare nullptr carries no such type and would
// fit a narrow text just as well.
const char16_t* const kNullText = nullptr;

// Reduces a comparison result to -1, 0 or 1, because compareIgnoreCase may return a difference of
// units: for -2 this gives 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

// --- NIL and EMPTY -----------------------------------------------------------

TEST(String, NilAndEmptyBothReadAsTheEmptyText) {
  EXPECT_TRUE(String::NIL.isNil());
  EXPECT_FALSE(String::EMPTY.isNil());
  EXPECT_GE(String::EMPTY.inqRefCount(), 1u);
  for (const String* s : {&String::NIL, &String::EMPTY}) {
    EXPECT_EQ(s->length(), 0);
    EXPECT_EQ(s->str()[0], u'\0');
  }
  // NIL reads EMPTY's characters.
  EXPECT_EQ(String::NIL.str(), String::EMPTY.str());
  // The narrow form is where the two part: NIL gives a null pointer, EMPTY a real "". A caller
  // that passes the narrow text of a possibly NIL string to a C function has to handle the null.
  EXPECT_EQ(String::NIL.stringAnsi(), nullptr);
  EXPECT_STREQ(String::EMPTY.stringAnsi(), "");
}

TEST(String, WhatIsNilAndWhatIsNot) {
  struct Case {
    const char* what;
    String s;
    bool nil;
  };
  // Being NIL depends on how a string was made, not on its length. No argument or a null pointer
  // gives NIL, while an existing text with nothing in it, zero copies or a NUL character gives a
  // string of length 0 that is not NIL.
  const Case cases[] = {
      {"default", String(), true},
      {"null wide text", String(kNullText), true},
      {"null narrow text", String(static_cast<const char*>(nullptr)), true},
      {"empty wide text", String(u""), false},
      {"empty narrow text", String(""), false},
      {"zero copies of a character", String(u'x', 0), false},
      {"a NUL character", String(u'\0', 4), false},
      {"counted text of one NUL", String(u"\0", 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.s.isNil(), c.nil);
    EXPECT_EQ(c.s.length(), 0);
  }
}

// --- Comparisons -------------------------------------------------------------

// Every comparison of a pair of strings, both ways round, through const
// strings so that nothing merges.
TEST(String, ComparisonsOfPairs) {
  struct Case {
    String a, b;
    int compare;       // a.compare(b)
    int ignoringCase;  // sign of a.compareIgnoreCase(b)
  };
  // The order is by unit value. Z (0x5A) sorts before [ (0x5B), but folded to z (0x7A) it sorts
  // after it. The surrogate pair starts with 0xD83D and so sorts before 0xFFFD, although the
  // character it encodes, U+1F600, has the larger code point.
  const Case cases[] = {
      {String::NIL, String::NIL, 0, 0},
      {String::NIL, String::EMPTY, -1, -1},
      {String::NIL, u"a", -1, -1},
      {String::EMPTY, u"", 0, 0},
      {String::EMPTY, u"a", -1, -1},
      {u"a", u"a", 0, 0},
      {u"a", u"b", -1, -1},
      {u"ab", u"a", 1, 1},  // a proper prefix is smaller
      {u"abc", u"ABC", 1, 0},
      {u"Z", u"[", -1, 1},                   // folding goes to lower case
      {u"\u00C9", u"\u00E9", -1, -1},        // only A-Z fold
      {u"\uFFFF", u"a", 1, 1},               // units compare unsigned
      {u"\xD83D\xDE00", u"\uFFFD", -1, -1},  // code units, not code points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
    EXPECT_EQ(c.a.compare(c.b), c.compare);
    EXPECT_EQ(c.b.compare(c.a), -c.compare);
    EXPECT_EQ(sign(c.a.compareIgnoreCase(c.b)), c.ignoringCase);
    EXPECT_EQ(sign(c.b.compareIgnoreCase(c.a)), -c.ignoringCase);
    EXPECT_EQ(c.a.compareEquality(c.b), c.compare == 0);
    EXPECT_EQ(c.a == c.b, c.compare == 0);
    EXPECT_EQ(c.a < c.b, c.compare < 0);
    // A NIL right-hand side is left out because its str() is EMPTY's characters, which loses the
    // difference: NIL against NIL is 0, but NIL against the text "" is -1.
    if (!c.b.isNil()) {
      EXPECT_EQ(c.a.compare(c.b.str()), c.compare);
      EXPECT_EQ(sign(c.a.compareIgnoreCase(c.b.str())), c.ignoringCase);
    }
  }
}

TEST(String, ComparisonsWithTextsAndCharacters) {
  struct Case {
    const char* what;
    int got, expected;
  };
  // These are const so that the comparisons in the table, which run while it is being filled,
  // cannot merge blocks. The last case gives 'a' - 'c' = 97 - 99 = -2, so callers may rely on the
  // sign of compareIgnoreCase but not on a result of -1 or 1.
  const String nil, empty(u""), a(u"a"), ab(u"ab"), upper(u"A");
  const Case cases[] = {
      {"NIL vs null", nil.compare(kNullText), 0},
      {"EMPTY vs null", empty.compare(kNullText), 1},
      {"NIL vs \"\"", nil.compare(u""), -1},
      {"EMPTY vs \"\"", empty.compare(u""), 0},
      {"NIL vs 'a'", nil.compare(u'a'), -1},
      {"\"\" vs NUL", empty.compare(u'\0'), 0},
      {"\"\" vs 'a'", empty.compare(u'a'), -1},
      {"a vs 'a'", a.compare(u'a'), 0},
      {"ab vs 'a'", ab.compare(u'a'), 1},
      {"A vs 'a' ignoring case", upper.compareIgnoreCase(u'a'), 0},
      {"NIL vs null ignoring case", nil.compareIgnoreCase(kNullText), 0},
      {"a vs null ignoring case", a.compareIgnoreCase(kNullText), 1},
      {"NIL vs NIL ignoring case", nil.compareIgnoreCase(String::NIL), 0},
      {"NIL vs 'a' ignoring case", nil.compareIgnoreCase(u'a'), -1},
      {"a vs c ignoring case: the difference", a.compareIgnoreCase(u"c"), -2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_TRUE(nil == kNullText);
  EXPECT_FALSE(empty == kNullText);
}

// Equal texts compare equal whether or not their lengths are known; a
// difference behind a NUL written into a text does not count.
TEST(String, EqualityWithUnknownLengths) {
  String a(u"hallo"), b(u"hallo"), c(u"hallo!");
  a[1] = u'a';  // length unknown now, text unchanged
  const String& ca = a;
  EXPECT_TRUE(ca.compareEquality(b));
  EXPECT_FALSE(ca.compareEquality(c));
  String d(u"hal"), e(u"hal");
  // The write puts exactly two units behind "hal", so the length becomes 3 + 2 = 5 with a NUL at
  // index 3. Both comparisons meet that NUL in each text and end there, so x and y at index 4 are
  // not compared.
  d.write(u"\0x", 2);
  e.write(u"\0y", 2);
  EXPECT_EQ(d.length(), 5);
  EXPECT_TRUE(static_cast<const String&>(d).compareEquality(e));
  EXPECT_EQ(static_cast<const String&>(d).compare(e), 0);
}

// The comparison skips ahead over equal units where both lengths are known:
// a difference at every position, either way, in texts of every length
// around those steps, and texts whose lengths are unknown, must compare as
// the unit walk does.
TEST(String, ComparisonFindsTheFirstDifferenceAnywhere) {
  // loadUnits reads four units at a time, so lengths 1 to 20 cover texts shorter than one step,
  // exact multiples of four and tails of one to three units. With length 6 and the difference at
  // 5, for example, it lies in the tail behind the first full step.
  for (int len = 1; len <= 20; ++len) {
    const std::u16string text(static_cast<std::size_t>(len), u'm');
    const String base(text.c_str());
    for (int at = 0; at < len; ++at) {
      SCOPED_TRACE(::testing::Message() << "length " << len << ", difference at " << at);
      std::u16string lower = text, higher = text;
      lower[static_cast<std::size_t>(at)] = u'a';
      // 0xFFFF is the largest unit, but it would be -1 as a signed 16-bit value. A step that
      // compared signed units would therefore order this text the wrong way round.
      higher[static_cast<std::size_t>(at)] = u'\uFFFF';
      const String a(lower.c_str()), b(higher.c_str());
      EXPECT_EQ(a.compare(base), -1);
      EXPECT_EQ(b.compare(base), 1);
      EXPECT_EQ(base.compare(a), 1);
      EXPECT_EQ(base.compare(b), -1);
      String unknown(higher.c_str());
      unknown[0] = unknown.at(0);  // same text, length unknown
      EXPECT_EQ(static_cast<const String&>(unknown).compare(base), 1);
      // A prefix is smaller.
      const String prefix(text.c_str(), at);
      EXPECT_EQ(prefix.compare(base), -1);
      EXPECT_EQ(base.compare(prefix), 1);
    }
  }
}

TEST(String, NonConstComparisonsMergeEqualTexts) {
  String first(u"hallo"), second(u"hallo"), third(u"hallo");
  // Two strings built from the same text start with separate blocks. If they shared one already,
  // the merging checks below would prove nothing.
  ASSERT_FALSE(sameBlock(first, second));

  const String& constFirst = first;
  EXPECT_TRUE(constFirst.compareEquality(second));
  EXPECT_EQ(constFirst.compare(second), 0);
  EXPECT_FALSE(sameBlock(first, second));

  // Called on a non-const string, an equal comparison also makes both strings hold one block, so
  // the count rises to 2 while third keeps its own. Pointers obtained earlier from str() may
  // therefore stop belonging to a string after a mere comparison.
  EXPECT_TRUE(first.compareEquality(second));
  EXPECT_TRUE(sameBlock(first, second));
  EXPECT_EQ(first.inqRefCount(), 2u);
  EXPECT_FALSE(sameBlock(first, third));
  EXPECT_EQ(third.inqRefCount(), 1u);

  // A count of 3 shows that third joined the block of first and second. Had first moved to third's
  // block instead, the count would be 2 and second would have been left behind.
  EXPECT_EQ(third.compare(first), 0);
  EXPECT_TRUE(sameBlock(third, first));
  EXPECT_EQ(first.inqRefCount(), 3u);

  // Unequal texts and NIL never merge.
  String other(u"hallO"), nil;
  EXPECT_NE(other.compare(first), 0);
  EXPECT_FALSE(other.compareEquality(first));
  EXPECT_FALSE(sameBlock(other, first));
  EXPECT_NE(nil.compare(String::EMPTY), 0);
  EXPECT_TRUE(nil.isNil());
}

// --- Construction ------------------------------------------------------------

TEST(String, ConstructionFromTexts) {
  struct Case {
    const char* what;
    String s;
    std::u16string text;
  };
  // A count may include one terminating NUL, which is dropped: the four units a, NUL, b, NUL give
  // a length of 3, and the inner NUL stays. UTF-8 views are cut by bytes, so three bytes of
  // "h\xC3\xA9llo" give two units, while two bytes leave half a character, which becomes U+FFFD.
  // The temporaries behind some views are gone before the loop runs, so each string must hold its
  // own copy.
  const Case cases[] = {
      {"wide text", String(u"hallo"), u"hallo"},
      {"counted wide text", String(u"hallo", 3), u"hal"},
      {"one trailing NUL of a count is dropped", String(u"ab\0", 3), u"ab"},
      {"a NUL inside a count is kept", String(u"a\0b", 3), std::u16string(u"a\0b", 3)},
      {"3 copies", String(u'x', 3), u"xxx"},
      {"negative copies", String(u'x', -2), u""},
      {"narrow text", String("hallo"), u"hallo"},
      {"narrow UTF-8", String("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"\u00E9\u4E2D\xD83D\xDE00"},
      {"invalid UTF-8 becomes U+FFFD",
       String("a\xFF"
              "b"),
       u"a\uFFFDb"},
      {"a wide view ends where it ends", String(std::u16string_view(u"hallo").substr(1, 2)), u"al"},
      {"a wide view of a u16string", String(std::u16string_view(std::u16string(u"h\u00E9"))), u"h\u00E9"},
      {"a wide view is a counted text", String(std::u16string_view(u"a\0b\0", 4)), std::u16string(u"a\0b", 3)},
      {"an empty wide view", String(std::u16string_view()), u""},
      {"a UTF-8 view ends where it ends", String(std::string_view("h\xC3\xA9llo").substr(0, 3)), u"h\u00E9"},
      {"a UTF-8 view cut inside a character", String(std::string_view("h\xC3\xA9").substr(0, 2)), u"h\uFFFD"},
      {"an empty UTF-8 view", String(std::string_view()), u""},
      {"a UTF-8 view of one NUL", String(std::string_view("\0", 1)), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.s.isNil());
    EXPECT_EQ(textOf(c.s), c.text);
    EXPECT_EQ(c.s.str()[c.s.length()], u'\0');
  }
}

TEST(String, NarrowBlocks) {
  struct Case {
    const char* what;
    const char* text;
    int len;
    bool block;
    std::u16string expected;
  };
  // A length of -1 means up to the NUL. Empty input is treated differently by the two forms: a
  // counted text that comes out empty gives a null block, whereas "" with -1 gives a real block of
  // length 0. Callers passing a count must test the result before using it.
  const Case cases[] = {
      {"counted, length 0", "abc", 0, false, u""},
      {"counted, a single NUL", "\0", 1, false, u""},
      {"counted, trailing NUL dropped", "ab\0", 3, true, u"ab"},
      {"counted, part of the text", "abcdef", 2, true, u"ab"},
      {"up to the NUL, empty", "", -1, true, u""},
      {"up to the NUL", "ab\xC3\xA9", -1, true, u"ab\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StringVal* block = StringVal::construct(c.text, c.len, -1);
    ASSERT_EQ(block != nullptr, c.block);
    if (block == nullptr) continue;
    EXPECT_EQ(std::u16string(block->stringValue(), static_cast<std::size_t>(block->length())), c.expected);
    EXPECT_EQ(block->inqRefCount(), 1u);
    // construct hands over one reference, and unref returns true when the last one goes. The block
    // must not be touched after that.
    EXPECT_TRUE(block->unref());
  }
  // Asked-for room beyond the text, and long non-ASCII text whose room
  // shrinks after the conversion.
  StringVal* roomy = StringVal::construct("ab", -1, 100);
  EXPECT_EQ(roomy->length(), 2);
  roomy->unref();
  std::string longUtf8;
  // 3000 bytes of UTF-8 become 1000 units, so room reckoned from the byte count is three times
  // what the text needs. The search below then checks that no unit was lost or damaged when the
  // room shrank.
  for (int i = 0; i < 1000; ++i) longUtf8 += "\xE4\xB8\xAD";
  const String longText(longUtf8.c_str());
  EXPECT_EQ(longText.length(), 1000);
  EXPECT_EQ(longText.view().find_first_not_of(u'\u4E2D'), std::u16string_view::npos);
}

TEST(String, WideBlocks) {
  StringVal* block = StringVal::construct(u"hallo", -1, 20);
  EXPECT_EQ(block->length(), 5);
  EXPECT_EQ(block->lazyLength(), 5);
  EXPECT_EQ(block->at(1), u'a');
  // Takes 5 units of the text, " welt", and leaves the exclamation mark out. The result is a new
  // block with its own reference, to be released separately, and the original keeps its text and
  // count.
  StringVal* longer = block->concatenation(u" welt!", 5);
  EXPECT_EQ(std::u16string(longer->stringValue()), u"hallo welt");
  EXPECT_EQ(block->inqRefCount(), 1u);
  EXPECT_EQ(std::u16string(block->stringValue()), u"hallo");
  (*block)[0] = u'H';
  // Writable access to a unit may put a NUL anywhere, so the known length is given up and
  // lazyLength reports -1. The next length() counts again and finds 5, as the text did not get
  // shorter.
  EXPECT_EQ(block->lazyLength(), -1);
  EXPECT_EQ(block->length(), 5);
  block->ref();
  EXPECT_FALSE(block->unref());
  EXPECT_TRUE(block->unref());
  EXPECT_TRUE(longer->unref());
}

// --- Copies and copy-on-write ------------------------------------------------

TEST(String, CopiesShareTheBlock) {
  String a(u"hallo");
  String b(a);
  String c;
  c = a;
  EXPECT_TRUE(sameBlock(a, b));
  EXPECT_TRUE(sameBlock(a, c));
  EXPECT_EQ(a.inqRefCount(), 3u);
  String& alias = c;
  c = alias;  // self-assignment changes nothing
  EXPECT_EQ(a.inqRefCount(), 3u);
  // The move hands c's reference to d, so the count stays at 3 and c is left NIL. Setting d to a
  // null text then releases that reference, which gives 2.
  String d(std::move(c));
  EXPECT_TRUE(c.isNil());
  EXPECT_EQ(a.inqRefCount(), 3u);
  d = kNullText;
  EXPECT_TRUE(d.isNil());
  EXPECT_EQ(a.inqRefCount(), 2u);
}

TEST(String, WritingACharacterUnsharesOnlyASharedBlock) {
  String a(u"hallo");
  const char16_t* own = a.str();
  a[0] = u'H';
  EXPECT_EQ(a.str(), own) << "a sole holder writes in place";

  String b(a);
  b[0] = u'J';
  EXPECT_EQ(textOf(a), u"Hallo");
  EXPECT_EQ(textOf(b), u"Jallo");
  EXPECT_FALSE(sameBlock(a, b));
  EXPECT_EQ(a.inqRefCount(), 1u);
  EXPECT_EQ(b.inqRefCount(), 1u);

  // The private copy keeps a NUL that was written into the text.
  String c(u"ab");
  // The block now holds a, b, NUL, d. The private copy made for d must take all four units:
  // copying up to the first NUL would lose the d and leave index 3 outside the copied text. The
  // views below give the length 4 explicitly because a length found again would stop at 2.
  c.write(u"\0d", 2);
  String d(c);
  d[3] = u'e';
  EXPECT_EQ(std::u16string_view(d.str(), 4), std::u16string_view(u"ab\0e", 4));
}

TEST(String, WritingANulShortensTheTextAndRemakesTheNarrowCopy) {
  String s(u"hallo");
  // This first call makes the narrow copy, so that the later writes have something to outdate.
  // Without it the test would not show that a stale copy is replaced.
  EXPECT_STREQ(s.stringAnsi(), "hallo");
  s[2] = u'\0';
  EXPECT_EQ(s.length(), 2);
  EXPECT_STREQ(s.stringAnsi(), "ha");
  s[0] = u'\u00E9';
  EXPECT_STREQ(s.stringAnsi(),
               "\xC3\xA9"
               "a");
}

TEST(String, OutOfRangeIsTheWritableCharacterOfNil) {
  String nil;
  // outOfRange is one static character shared by the whole process, and writing to any index of a
  // NIL string changes it. The value is saved here and put back at the end so that later tests
  // still find the bell character.
  const char16_t saved = String::outOfRange;
  EXPECT_EQ(String::outOfRange, u'\a');
  char16_t& c = nil[5];
  EXPECT_EQ(&c, &String::outOfRange);
  EXPECT_EQ(c, u'\a');
  c = u'z';
  EXPECT_TRUE(nil.isNil());
  EXPECT_EQ(nil[0], u'z') << "reads through the writable access see its value";
  EXPECT_EQ(static_cast<const String&>(nil)[0], u'\0') << "const reads see EMPTY's text";
  String::outOfRange = saved;
}

// --- Appending ---------------------------------------------------------------

TEST(String, AppendingStrings) {
  String hallo(u"hallo");
  String target(hallo);
  target += String::NIL;
  EXPECT_TRUE(sameBlock(target, hallo));

  String nil;
  // Appending to NIL takes over the other string's block instead of copying its text, so hallo,
  // target and nil hold it together and the count is 3.
  nil += hallo;
  EXPECT_TRUE(sameBlock(nil, hallo));
  EXPECT_EQ(hallo.inqRefCount(), 3u);

  String nilToo;
  nilToo += String::NIL;
  EXPECT_TRUE(nilToo.isNil());
  nilToo += u"";
  EXPECT_FALSE(nilToo.isNil());
  EXPECT_EQ(nilToo.length(), 0);

  String s(u"ab");
  const char16_t* before = s.str();
  s += kNullText;
  EXPECT_EQ(s.str(), before);
  s << u"cd" << String(u"ef");
  EXPECT_EQ(textOf(s), u"abcdef");
  // Source and target are the same block here. The old six units must remain readable until they
  // have been copied behind themselves, even when growing needs a new block.
  s += s;
  EXPECT_EQ(textOf(s), u"abcdefabcdef");
  EXPECT_EQ(textOf(hallo), u"hallo");
}

TEST(String, Write) {
  struct Case {
    const char* what;
    String target;
    const char16_t* text;
    int n;
    std::u16string expected;
  };
  // Writing to NIL works like construction, so one trailing NUL of the count is dropped and 3
  // units give "ab". Writing to an existing text appends exactly n units, so "x" grows to 4 units,
  // NUL included. A count of 0 turns NIL into an empty text, whereas a null text leaves it NIL.
  const Case cases[] = {
      {"to NIL, trailing NUL dropped", String(), u"ab\0", 3, u"ab"},
      {"to NIL, up to the NUL", String(), u"abc", -1, u"abc"},
      {"to NIL, nothing", String(), u"abc", 0, u""},
      {"exactly n, a NUL among them", String(u"x"), u"ab\0", 3, std::u16string(u"xab\0", 4)},
      {"part of a text", String(u"x"), u"abc", 2, u"xab"},
      {"up to the NUL", String(u"x"), u"abc", -1, u"xabc"},
  };
  // Each case is copied because write changes its target and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.target.write(c.text, c.n);
    EXPECT_FALSE(c.target.isNil());
    EXPECT_EQ(textOf(c.target), c.expected);
  }
  String nil;
  nil.write(kNullText, 3);
  EXPECT_TRUE(nil.isNil());
}

TEST(String, PlusOperators) {
  const String ab(u"ab"), nil;
  struct Case {
    const char* what;
    String result;
    bool nil;
    std::u16string text;
  };
  // The sum is NIL when both sides are NIL or null. A NUL character adds nothing to the text but
  // still counts as an operand, so its sum with NIL is an empty text that is not NIL.
  const Case cases[] = {
      {"String + String", ab + String(u"cd"), false, u"abcd"},
      {"NIL + NIL", nil + nil, true, u""},
      {"NIL + String", nil + ab, false, u"ab"},
      {"text + String", u"x" + ab, false, u"xab"},
      {"null text + NIL", kNullText + nil, true, u""},
      {"null text + String", kNullText + ab, false, u"ab"},
      {"String + text", ab + u"y", false, u"aby"},
      {"String + null text", ab + kNullText, false, u"ab"},
      {"String + char", ab + u'z', false, u"abz"},
      {"NIL + char", nil + u'z', false, u"z"},
      {"char + String", u'z' + ab, false, u"zab"},
      {"char + NIL", u'z' + nil, false, u"z"},
      {"NUL char + NIL", u'\0' + nil, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.isNil(), c.nil);
    EXPECT_EQ(textOf(c.result), c.text);
  }
  EXPECT_TRUE(sameBlock(nil + ab, ab));
  EXPECT_EQ(textOf(ab), u"ab");
}

// --- Conveniences of the standard library ----------------------------------

TEST(String, RangeOverTheCharacters) {
  const String s(u"ab\u00E9");
  std::u16string seen;
  for (char16_t c : s) seen.push_back(c);
  EXPECT_EQ(seen, u"ab\u00E9");
  EXPECT_EQ(s.end() - s.begin(), 3);
  const String nil;
  EXPECT_EQ(nil.begin(), nil.end());
  // A length that is not known yet is found first.
  String cut(u"abcd");
  cut[2] = u'\0';
  EXPECT_EQ(std::u16string(cut.begin(), cut.end()), u"ab");
}

TEST(String, EqualityWithViews) {
  const String ab(u"ab"), empty(u""), nil;
  struct Case {
    const char* what;
    const String& s;
    std::u16string_view view;
    bool equal;
  };
  // A view cannot say that it is NIL, so a NIL string differs from each of them, a default view
  // included. Code that means "no characters" has to test the length rather than compare with an
  // empty view.
  const Case cases[] = {
      {"the same characters", ab, u"ab", true}, {"a longer view", ab, u"abc", false},
      {"a shorter view", ab, u"a", false},      {"the empty text and an empty view", empty, u"", true},
      {"NIL is no text", nil, u"", false},      {"NIL and a default view", nil, std::u16string_view(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.s == c.view, c.equal);
    EXPECT_EQ(c.view == c.s, c.equal);
    EXPECT_EQ(c.s != c.view, !c.equal);
  }
  EXPECT_TRUE(ab == std::u16string(u"ab"));
}

TEST(String, HashOfTheCharacters) {
  const std::hash<String> hash;
  // The second string comes from the middle of another text, so equal hashes show that the
  // characters count and not the block or its address. Equal strings must hash alike, or the set
  // below would keep "one" twice and miss a "two" built from narrow text.
  EXPECT_EQ(hash(String(u"abc")), hash(String(std::u16string_view(u"xabc").substr(1))));
  EXPECT_EQ(hash(String(u"abc")), std::hash<std::u16string_view>{}(u"abc"));
  EXPECT_NE(hash(String(u"abc")), hash(String(u"abd")));
  std::unordered_set<String> set{String(u"one"), String(u"two"), String(u"one")};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.count(String("two")), 1u);
  EXPECT_EQ(set.count(String(u"three")), 0u);
}

// --- Narrow copies -----------------------------------------------------------

TEST(String, NarrowCopyIsCachedAndShared) {
  String a(u"gr\u00FC\u00DF dich \u4E2D\xD83D\xDE00");
  String b(a);
  const char* narrow = a.stringAnsi();
  EXPECT_STREQ(narrow, "gr\xC3\xBC\xC3\x9F dich \xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(a.stringAnsi(), narrow);
  // The same pointer from both strings shows that the narrow copy belongs to the shared block, so
  // one conversion serves all its holders.
  EXPECT_EQ(b.stringAnsi(), narrow);

  // Unpaired surrogates become U+FFFD; long texts convert too.
  EXPECT_STREQ(String(u"\xD800x").stringAnsi(), "\xEF\xBF\xBDx");
  const String longText(u'\u00E9', 2000);
  EXPECT_EQ(std::strlen(longText.stringAnsi()), 4000u);

  // The empty text's narrow form is one static "".
  EXPECT_EQ(String(u"").stringAnsi(), String::EMPTY.stringAnsi());
}

// --- StringBuffer --------------------------------------------------------------

TEST(StringBuffer, CopiedBufferIsRaisedToTheText) {
  String s(u"hallo");
  {
    // The inner scope matters: the text is handed back when the buffer object is destroyed. The
    // size asked for, 2, is raised to 5 because the copied text needs that much, and the
    // terminator has a further place at index 5.
    StringBuffer buffer = s.buffer(2, true);
    EXPECT_EQ(buffer.getSize(), 5);
    EXPECT_TRUE(buffer.isCopy());
    char16_t* wide = buffer;
    EXPECT_EQ(std::u16string(wide), u"hallo");
    EXPECT_EQ(wide[5], u'\0');
    wide[0] = u'H';
    EXPECT_EQ(textOf(s), u"hallo") << "the text changes when the buffer object goes";
  }
  EXPECT_EQ(textOf(s), u"Hallo");
}

TEST(StringBuffer, EmptyBufferTakesTheTextUpToTheFirstNul) {
  String s(u"old");
  {
    StringBuffer buffer = s.buffer(260);
    EXPECT_EQ(buffer.getSize(), 260);
    EXPECT_FALSE(buffer.isCopy());
    char16_t* wide = buffer;
    EXPECT_EQ(wide[0], u'\0');
    EXPECT_EQ(wide[260], u'\0');
    // Nine units are the three of "new", a NUL, the four of "junk" and the closing NUL. The string
    // takes what stands before the first NUL, so its length is 3.
    std::memcpy(wide, u"new\0junk", 9 * sizeof(char16_t));
  }
  EXPECT_EQ(textOf(s), u"new");
  EXPECT_EQ(s.length(), 3);
  // Filled to the last usable character, within one expression (the
  // temporary lender hands over the text at its end).
  std::char_traits<char16_t>::copy(s.buffer(4), u"full", 4);
  // The copy wrote four units and no terminator. The text still ends correctly because a size of 4
  // leaves index 4 for the NUL that was there from the start.
  EXPECT_EQ(textOf(s), u"full");
}

TEST(StringBuffer, WithoutABufferTheStringStays) {
  String s(u"keep");
  const char16_t* before = s.str();
  {
    // Asking for a buffer object changes nothing by itself. Memory is lent when it is converted to
    // a pointer, and without that conversion the string keeps even its block.
    StringBuffer buffer = s.buffer(10, true);
    StringBuffer copy(buffer);
    EXPECT_EQ(copy.getSize(), 10);
    EXPECT_TRUE(copy.isCopy());
  }
  EXPECT_EQ(s.str(), before);
}

TEST(StringBuffer, CopyHoldsNoBuffer) {
  String s(u"text");
  {
    StringBuffer buffer = s.buffer(8);
    char16_t* wide = buffer;
    // Nine units reach up to the g of "original" at index 8, the terminator's place in a buffer of
    // size 8. The next line puts the NUL back there, which leaves "from ori".
    std::memcpy(wide, u"from original", 9 * sizeof(char16_t));
    wide[8] = u'\0';
    StringBuffer copy(buffer);
    // Destroying the copy, which never handed out a buffer, changes nothing.
  }
  EXPECT_EQ(textOf(s), u"from ori");
}

TEST(StringBuffer, OnlyTheLastBufferCounts) {
  String s(u"start");
  {
    StringBuffer buffer = s.buffer(10, true);
    char* narrow = buffer;
    EXPECT_STREQ(narrow, "start");
    narrow[0] = 'S';
    // The wide buffer is filled from the string, which has not changed yet, so the S written to
    // the narrow buffer is lost and the result is "sTart". The narrow pointer must not be used
    // after this conversion.
    char16_t* wide = buffer;  // releases the narrow buffer
    EXPECT_EQ(std::u16string(wide), u"start");
    wide[1] = u'T';
  }
  EXPECT_EQ(textOf(s), u"sTart");
}

TEST(StringBuffer, NarrowBuffers) {
  struct Case {
    const char* what;
    String initial;
    int size;
    bool copy;
    const char* handedOut;  // what the buffer holds
    int bufferSize;
    const char* written;  // null: leave it as it is
    std::u16string result;
  };
  // For a narrow buffer the size counts bytes: three characters of two bytes each raise the
  // requested 2 to 6. An uncopied buffer starts as "", so leaving it alone still replaces "x" with
  // an empty text, and a NIL string comes back empty but not NIL.
  const Case cases[] = {
      {"empty", String(u"x"), 16, false, "", 16, "abc", u"abc"},
      {"copy of UTF-8 longer than the characters", String(u"\u00E9\u00E9\u00E9"), 2, true, "\xC3\xA9\xC3\xA9\xC3\xA9",
       6, nullptr, u"\u00E9\u00E9\u00E9"},
      {"UTF-8 written", String(), 16, false, "", 16, "\xE4\xB8\xAD!", u"\u4E2D!"},
      {"invalid UTF-8 written", String(), 16, false, "", 16, "a\xC0z", u"a\uFFFDz"},
      {"nothing written", String(u"x"), 4, false, "", 4, nullptr, u""},
      {"copy of NIL", String(), 4, true, "", 4, nullptr, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    String s = c.initial;
    {
      StringBuffer buffer = s.buffer(c.size, c.copy);
      char* narrow = buffer;
      EXPECT_STREQ(narrow, c.handedOut);
      EXPECT_EQ(buffer.getSize(), c.bufferSize);
      EXPECT_EQ(narrow[c.bufferSize], '\0');
      if (c.written) std::strcpy(narrow, c.written);
    }
    EXPECT_FALSE(s.isNil());
    EXPECT_EQ(textOf(s), c.result);
  }
}

// --- Allocation failure ------------------------------------------------------

void* failingAllocate(std::size_t) { return nullptr; }

// Every allocation of a string fails from failAllocations() on, until the
// fixture ends.
class StringAllocationFailure : public ::testing::Test {
 protected:
  void failAllocations() { detail::stringAllocate = &failingAllocate; }
  // The hook is global, and TearDown also runs when the test body fails, so a failed check here
  // cannot leave later tests without memory.
  void TearDown() override { detail::stringAllocate = saved_; }

 private:
  // Read when the fixture is constructed, which is before failAllocations can replace the hook.
  detail::StringAllocateFunction saved_ = detail::stringAllocate;
};

TEST_F(StringAllocationFailure, ThrowsBadAllocationAndKeepsTheBlock) {
  const std::u16string text = u"h\u00E9\\nllo";
  String s(text.c_str());
  // The second holder makes in-place writing impossible, so even changing a single character needs
  // a new block. All strings have to exist before allocations start to fail, since none can be
  // built afterwards.
  String shared(s);
  String other(u"!");
  failAllocations();
  const char16_t* block = s.str();

  struct Case {
    const char* what;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"construct", [] { String t(u"x"); }},
      {"construct narrow", [] { String t("x"); }},
      {"n copies", [] { String t(u'x', 3); }},
      {"append a text", [&] { s += u"x"; }},
      {"append a string", [&] { s += other; }},
      {"write", [&] { s.write(u"x", 1); }},
      {"unshare", [&] { s[0] = u'H'; }},
      {"narrow copy", [&] { s.stringAnsi(); }},
      {"wide buffer", [&] { static_cast<void>(static_cast<char16_t*>(s.buffer(10))); }},
      {"narrow buffer", [&] { static_cast<void>(static_cast<char*>(s.buffer(10))); }},
      {"substr", [&] { s.substr(1, 3); }},
      {"replace", [&] { s.replace(u"l", u"L"); }},
      {"replace a character", [&] { s.replace(u'l', u'L'); }},
      {"controlsToEsc", [&] { s.controlsToEsc(true); }},
      {"escToControls", [&] { s.escToControls(true); }},
      {"setIndex", [&] { s.setIndex(3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.operation();
      ADD_FAILURE() << "no exception";
    } catch (const std::bad_alloc& e) {
      EXPECT_STREQ(e.what(), "bad allocation");
    }
    // A failed operation must leave the string as it was, with the same block, text and count. A
    // count of 1 would mean that the shared block was let go before its replacement had been
    // obtained.
    EXPECT_EQ(s.str(), block);
    EXPECT_EQ(textOf(s), text);
    EXPECT_EQ(s.inqRefCount(), 2u);
  }
}

// --- Concurrent readers ------------------------------------------------------

// Copies of one string, read on several threads at once: the first narrow
// copy and the length found again after a write race to be published, and
// every thread must see the one published value.
TEST(StringConcurrency, CopiesReadTheirNarrowTextAndLengthOnSeveralThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 1000;
  // The race happens once for each block, since later reads find the published values. A fresh
  // string in every round gives the threads another chance to collide.
  for (int round = 0; round < kRounds; ++round) {
    String original(u"\u00E9t\u00E9 caf\u00E9 na\u00EFve r\u00E9sum\u00E9");
    original.stringAnsi();
    // The NUL replaces the c of "café", which leaves four units: é, t, é and a space. As UTF-8
    // these are 2 + 1 + 2 + 1 = 6 bytes. The write is finished before any thread starts, so the
    // threads race as readers.
    original[4] = u'\0';  // the narrow copy is stale, the length unknown
    std::vector<String> copies(kThreads, original);
    std::vector<const char*> narrow(kThreads);
    std::vector<std::string> narrowText(kThreads);
    std::vector<int> lengths(kThreads);
    // A spinning start, so that the threads reach the string together.
    std::atomic<int> waiting(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop goes on changing it while the threads run. Each
      // thread uses the elements at its own index, so the result vectors need no lock.
      threads.emplace_back([&, t] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        // Half of the threads ask for the narrow text first and half for the length, so each value
        // is raced for directly and also while the other one is being worked out.
        if (t % 2 == 0) {
          narrow[t] = copies[t].stringAnsi();
          lengths[t] = copies[t].length();
        } else {
          lengths[t] = copies[t].length();
          narrow[t] = copies[t].stringAnsi();
        }
        // Reads the bytes that another thread may have written.
        narrowText[t] = narrow[t];
      });
    }
    // Joining makes the results of every thread visible here, so the plain vectors can be read
    // without atomics.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(lengths[t], 4);
      // Threads that lost the race must return the winner's copy. Equal bytes at another address
      // would mean that a second copy had been handed out.
      ASSERT_EQ(narrow[t], narrow[0]);
      ASSERT_EQ(narrowText[t], "\xC3\xA9t\xC3\xA9 ");
    }
    ASSERT_STREQ(narrow[0], "\xC3\xA9t\xC3\xA9 ");
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
