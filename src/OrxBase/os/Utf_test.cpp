/*
 * Checks both directions of the codec by two means: tables of hand-written pairs, and a slow
 * second codec that supplies the expected result for generated input. Each text under test goes
 * through utf16Checked or utf8Checked, which run the buffer form, the length function and the
 * string form on it and hand back the buffer form's result for comparison. The table of ill-formed
 * UTF-8 also runs the reference decoder, because the position and random tests take that decoder's
 * answer as the right one. The tests share no state, so they may run alone or in any order.
 */
#include "OrxBase/os/Utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

constexpr char16_t kFFFD = u'\uFFFD';

// Comparisons go through this form so that a failure shows the exact bytes, even where they are no
// printable text. The buffer holds two digits, the space and the closing NUL. The cast keeps a
// negative char from being sign-extended: C3 would otherwise format as FFFFFFC3 and be cut off by
// the buffer.
std::string hexOf(std::string_view bytes) {
  std::string hex;
  char buffer[4];
  for (char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
    hex += buffer;
  }
  return hex;
}

// As above for UTF-16: four digits, the space and the NUL make the six characters of the buffer.
std::string hexOf(std::u16string_view units) {
  std::string hex;
  char buffer[6];
  for (char16_t c : units) {
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(c));
    hex += buffer;
  }
  return hex;
}

// Both conversion helpers copy the input into a heap block of exactly its
// size and give the codec an output block of exactly the promised bound, so
// that AddressSanitizer catches any read past the input or write past the
// bound. The count written must agree with the length function, and the
// string form (which converts into exactly sized room) must give the same.
std::u16string utf16Checked(std::string_view text) {
  std::unique_ptr<char[]> input(new char[text.size()]);
  std::memcpy(input.get(), text.data(), text.size());
  // The view covers the heap copy and not the caller's text, since a std::string keeps a NUL
  // behind its last character and a read one past the end would go unnoticed there.
  const std::string_view view(input.get(), text.size());
  const std::size_t bound = maxUtf16LengthFromUtf8(text.size());
  std::unique_ptr<char16_t[]> output(new char16_t[bound]);

  const std::size_t written = utf16FromUtf8(view, output.get());
  EXPECT_LE(written, bound);
  EXPECT_EQ(written, utf16LengthFromUtf8(view));
  // EXPECT_LE does not end the function, so min keeps a count above the bound from making this
  // line read outside the block; the failure is then reported as a plain mismatch.
  std::u16string result(output.get(), std::min(written, bound));
  // The string form takes one of two ways by size: up to 256 bytes it converts through its stack
  // buffer, above that it measures first. Only texts longer than that test the exactly sized room.
  EXPECT_EQ(utf16FromUtf8(view), result);
  return result;
}

// The mirror image of utf16Checked, with a bound of three bytes per unit. The string form changes
// its way at the same 256 units, because 3 * 256 is its 768-byte stack buffer.
std::string utf8Checked(std::u16string_view text) {
  std::unique_ptr<char16_t[]> input(new char16_t[text.size()]);
  std::copy(text.begin(), text.end(), input.get());
  const std::u16string_view view(input.get(), text.size());
  const std::size_t bound = maxUtf8LengthFromUtf16(text.size());
  std::unique_ptr<char[]> output(new char[bound]);

  const std::size_t written = utf8FromUtf16(view, output.get());
  EXPECT_LE(written, bound);
  EXPECT_EQ(written, utf8LengthFromUtf16(view));
  std::string result(output.get(), std::min(written, bound));
  EXPECT_EQ(utf8FromUtf16(view), result);
  return result;
}

// --- Reference codec ---------------------------------------------------------
// Slow and plain: the well-formed byte sequences of UTF-8 as a table of byte
// ranges, walked one byte at a time. An ill-formed sequence ends at the first
// byte outside its row's range and gives one U+FFFD for the bytes matched so
// far (at least the lead byte).

struct SequenceRow {
  // Both ends of the range belong to it.
  unsigned leadLow, leadHigh;
  int trailing;
  // The lowest and highest value allowed for each byte after the lead. Entries from index trailing
  // on are zero and are not read, as the walk stops at trailing.
  unsigned range[3][2];
};

// The lead ranges do not overlap, so a byte matches one row at most; 80..C1 and F5..FF match none.
// Only the second byte ever has a narrowed range. For example, E0 must be followed by A0 or more,
// because E0 A0 80 is U+0800, the first code point that needs three bytes.
constexpr SequenceRow kWellFormed[] = {
    {0x00, 0x7F, 0, {}},
    {0xC2, 0xDF, 1, {{0x80, 0xBF}}},
    {0xE0, 0xE0, 2, {{0xA0, 0xBF}, {0x80, 0xBF}}},
    {0xE1, 0xEC, 2, {{0x80, 0xBF}, {0x80, 0xBF}}},
    {0xED, 0xED, 2, {{0x80, 0x9F}, {0x80, 0xBF}}},
    {0xEE, 0xEF, 2, {{0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF0, 0xF0, 3, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF1, 0xF3, 3, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF4, 0xF4, 3, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

// Expects a code point of at most U+10FFFF. U+1F600 less 0x10000 is 0xF600; its upper ten bits,
// 0x3D, give D83D and its lower ten, 0x200, give DE00.
void appendUtf16(std::u16string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<char16_t>(codePoint);
    return;
  }
  out += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
  out += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
}

// Each round consumes at least one byte, so the loop ends on any input. With E2 82 41 the row for
// E1..EC matches 82 and stops at 41: one U+FFFD is written, i moves by 2, and 41 is then decoded
// as 'A' on its own.
std::u16string referenceUtf16FromUtf8(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned lead = static_cast<unsigned char>(text[i]);
    const SequenceRow* row = nullptr;
    for (const SequenceRow& candidate : kWellFormed)
      if (lead >= candidate.leadLow && lead <= candidate.leadHigh) row = &candidate;
    if (row == nullptr) {
      out += kFFFD;
      i += 1;
      continue;
    }
    int matched = 0;
    // The size is tested before the byte is read, so a sequence cut off by the end of the text
    // stops just as one with a bad byte does.
    while (matched < row->trailing && i + 1 + matched < text.size()) {
      const unsigned byte = static_cast<unsigned char>(text[i + 1 + matched]);
      if (byte < row->range[matched][0] || byte > row->range[matched][1]) break;
      ++matched;
    }
    if (matched < row->trailing) {
      out += kFFFD;
      // Skips the lead and the bytes that matched, but not the byte that broke the sequence, since
      // that one may begin a good character.
      i += 1 + matched;
      continue;
    }
    // The payload bits of the lead, indexed by the number of trailing bytes.
    static constexpr unsigned kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    char32_t codePoint = lead & kLeadMask[row->trailing];
    // The mask also drops the sign bits of a negative char. E2 82 AC starts with 2, becomes 0x82
    // after the second byte and 0x20AC after the third.
    for (int k = 1; k <= row->trailing; ++k) codePoint = (codePoint << 6) | (text[i + k] & 0x3F);
    appendUtf16(out, codePoint);
    i += 1 + row->trailing;
  }
  return out;
}

// Encodes surrogates as readily as other values, giving ill-formed UTF-8, so callers must replace
// them first; both callers here do.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string referenceUtf8FromUtf16(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // Only a high unit directly followed by a low one makes a pair. In D800 D800 DC00 the first
    // unit is therefore replaced and the second still finds its partner.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra step of i skips the
      // low unit, which would otherwise be replaced as a lone one.
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (high || low) {
      appendUtf8(out, kFFFD);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

// --- Fixed cases ------------------------------------------------------------

struct WellFormedCase {
  const char* what;
  // A std::string and not a pointer, so that a case can contain a NUL and still know its length.
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf, WellFormedTextConvertsExactlyBothWays) {
  // A hex escape swallows all hex digits that follow it, so a literal must be split where the next
  // character is one, as between \x9F and the e below.
  const WellFormedCase cases[] = {
      {"empty", "", u""},
      {"NUL is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"ASCII", "Scan 42", u"Scan 42"},
      {"U+007F, last 1-byte", "\x7F", u"\u007F"},
      {"U+0080, first 2-byte", "\xC2\x80", u"\u0080"},
      {"U+00E9", "\xC3\xA9", u"\u00E9"},
      {"U+07FF, last 2-byte", "\xDF\xBF", u"\u07FF"},
      {"U+0800, first 3-byte", "\xE0\xA0\x80", u"\u0800"},
      {"U+D7FF, below the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"U+E000, above the surrogates", "\xEE\x80\x80", u"\uE000"},
      {"U+FFFD itself", "\xEF\xBF\xBD", u"\uFFFD"},
      {"U+FFFF, last 3-byte", "\xEF\xBF\xBF", u"\uFFFF"},
      {"U+10000, first 4-byte", "\xF0\x90\x80\x80", u"\U00010000"},
      {"U+1F600", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"U+10FFFF, last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"mixed",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xCE\xB1\xCE\xB2 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80!",
       u"Gr\u00FC\u00DFe \u03B1\u03B2 \u65E5\u672C \U0001F600!"},
  };
  for (const WellFormedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hexOf(utf16Checked(c.utf8)), hexOf(c.utf16));
    EXPECT_EQ(hexOf(utf8Checked(c.utf16)), hexOf(c.utf8));
  }
}

// Holds for decoding only: many damaged inputs give the same U+FFFD, so the way back cannot
// restore them.
struct IllFormedCase {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf, IllFormedUtf8GivesOneReplacementPerMaximalSubpart) {
  // The expected count follows from the second byte's range. In F4 90 80 80 the 90 is above 8F, so
  // F4 is replaced alone and the three continuation bytes after it are strays, four U+FFFD in all.
  // Inputs shorter than four bytes go straight to decodeUtf8Sequence; the position test puts some
  // of them before more text, where the fast path has to turn them down first.
  const IllFormedCase cases[] = {
      {"stray continuation", "\x80", u"\uFFFD"},
      {"stray continuations",
       "a\x80\xBF"
       "b",
       u"a\uFFFD\uFFFDb"},
      {"C0 is never a lead", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"C1 is never a lead", "\xC1\xBF", u"\uFFFD\uFFFD"},
      {"overlong 3-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong 3-byte, largest", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong 4-byte", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"overlong 4-byte, largest", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"U+110000", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"F5 lead", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"5-byte form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"FE and FF", "\xFE\xFF", u"\uFFFD\uFFFD"},
      {"truncated 2-byte at end", "\xC3", u"\uFFFD"},
      {"truncated 3-byte at end", "\xE2\x82", u"\uFFFD"},
      {"truncated 4-byte at end", "\xF0\x9F\x98", u"\uFFFD"},
      {"truncated 2-byte before ASCII",
       "\xC3"
       "A",
       u"\uFFFDA"},
      {"truncated 3-byte before ASCII",
       "\xE2\x82"
       "A",
       u"\uFFFDA"},
      {"truncated 4-byte before ASCII",
       "\xF0\x9F\x98"
       "A",
       u"\uFFFDA"},
      {"truncated 4-byte before a valid one", "\xF0\x9F\x98\xF0\x9F\x98\x80", u"\uFFFD\U0001F600"},
      {"lead followed by lead", "\xE2\xC3\xA9", u"\uFFFD\u00E9"},
      {"too many continuations", "\xC3\xA9\xA9", u"\u00E9\uFFFD"},
      // The examples of the Unicode Standard's chapter on conformance.
      {"Unicode: mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"Unicode: non-shortest forms", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41",
       u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDA"},
      {"Unicode: surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41",
       u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDA"},
      {"Unicode: beyond U+10FFFF", "\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42",
       u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDA\uFFFD\uFFFDB"},
      {"Unicode: truncated sequences", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", u"\uFFFD\uFFFD\uFFFD\uFFFDA"},
  };
  for (const IllFormedCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + hexOf(c.utf8));
    EXPECT_EQ(hexOf(utf16Checked(c.utf8)), hexOf(c.utf16));
    EXPECT_EQ(hexOf(referenceUtf16FromUtf8(c.utf8)), hexOf(c.utf16)) << "the reference disagrees";
  }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacement) {
  const WellFormedCase cases[] = {
      {"lone high", "\xEF\xBF\xBD", u"\xD800"},
      {"lone low", "\xEF\xBF\xBD", u"\xDFFF"},
      {"high before ASCII",
       "\xEF\xBF\xBD"
       "A",
       u"\xDBFF"
       "A"},
      {"low after ASCII", "A\xEF\xBF\xBD", u"A\xDC00"},
      {"low before high", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDC00\xD800"},
      {"high before a pair", "\xEF\xBF\xBD\xF0\x90\x80\x80", u"\xD800\xD800\xDC00"},
      {"pair before a low", "\xF4\x8F\xBF\xBF\xEF\xBF\xBD", u"\xDBFF\xDFFF\xDFFF"},
      {"high before a non-surrogate", "\xEF\xBF\xBD\xE4\xB8\xAD", u"\xD800\u4E2D"},
  };
  for (const WellFormedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hexOf(utf8Checked(c.utf16)), hexOf(c.utf8));
  }
}

// The bounds are tight: every stray byte gives a unit, every unpaired
// surrogate three bytes, and the conversions still fit.
TEST(Utf, WorstCasesFillTheBoundsExactly) {
  // All 37 strays go through decodeMultiByte, the last three by its branch for fewer than four
  // remaining bytes.
  const std::string strayBytes(37, '\x80');
  EXPECT_EQ(utf16Checked(strayBytes), std::u16string(37, kFFFD));
  const std::u16string loneSurrogates(37, u'\xDC00');
  // 37 units give 111 bytes. A proper pair stays below the bound, with four bytes for its two
  // units.
  EXPECT_EQ(utf8Checked(loneSurrogates).size(), maxUtf8LengthFromUtf16(loneSurrogates.size()));
}

// The ASCII blocks are 8 and 16 bytes (or units) long: a character that is
// not ASCII must be found at every position of and around them, and a block
// must never be read past the end of the input. Behind a long lead the
// string forms convert into room of exactly the text's size, where a block
// cut short by a character must not spill past the end either.
TEST(Utf, NonAsciiIsFoundAtEveryPositionAroundTheBlocks) {
  // The first row is well-formed, with two, three and four bytes; the second is a stray byte, a
  // cut-off sequence and an encoded surrogate.
  const std::string insertsUtf8[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                     "\x80",     "\xF0\x9F",     "\xED\xA0\x80"};
  const std::u16string insertsUtf16[] = {u"\u00E9", u"\u4E2D", u"\U0001F600", u"\xD800", u"\xDC00"};
  // 300 exceeds the 256 at which both string forms leave their stack buffers, while without a lead
  // the texts here stay below it. It is also 18 * 16 + 12, so the insert meets the blocks at other
  // offsets than without a lead.
  for (const std::size_t lead : {0, 300}) {
    // 40 is two blocks of 16 and one of 8, so the lengths pass through each block loop and the
    // single-character tail. The position runs up to and including length, which puts the insert
    // at the very end, where F0 9F is cut off by the end of the input.
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        for (const std::string& insert : insertsUtf8) {
          std::string text = std::string(lead, '-') + std::string(length, 'x');
          text.insert(lead + at, insert);
          SCOPED_TRACE(hexOf(text));
          EXPECT_EQ(hexOf(utf16Checked(text)), hexOf(referenceUtf16FromUtf8(text)));
        }
        for (const std::u16string& insert : insertsUtf16) {
          std::u16string text = std::u16string(lead, u'-') + std::u16string(length, u'x');
          text.insert(lead + at, insert);
          SCOPED_TRACE(hexOf(text));
          EXPECT_EQ(hexOf(utf8Checked(text)), hexOf(referenceUtf8FromUtf16(text)));
        }
      }
    }
  }
}

// --- Random inputs ----------------------------------------------------------

// Random bytes, drawn mostly from the values where UTF-8 decides something
// (range limits of leads and continuations), with runs of ASCII and of
// well-formed characters so that the fast paths get their share.
std::string randomBytes(std::mt19937& random) {
  static constexpr unsigned char kInteresting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                                   0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                                   0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
  std::string text;
  // Zero pieces are possible and give an empty text.
  const std::size_t pieces = random() % 24;
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (random() % 4) {
      case 0:
        text += static_cast<char>(kInteresting[random() % sizeof kInteresting]);
        break;
      case 1:
        text += static_cast<char>(random() % 256);
        break;
      case 2:
        // Up to 19 equal letters, enough to fill a block of 16 or to stop short of one.
        text.append(random() % 20, static_cast<char>('a' + random() % 26));
        break;
      default: {
        // Choosing the limit first gives short forms their share: drawn evenly below 0x110000,
        // about 15 of 16 code points would take four bytes.
        const char32_t limits[] = {0x80, 0x800, 0x10000, 0x110000};
        char32_t codePoint = random() % limits[random() % 4];
        // appendUtf8 would turn a surrogate into an ill-formed sequence, and this piece is meant
        // to be a good character.
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) codePoint = 0xFFFD;
        appendUtf8(text, codePoint);
      }
    }
  }
  return text;
}

// Random UTF-16 with surrogate pairs, and with unpaired surrogates if asked.
std::u16string randomUtf16(std::mt19937& random, bool withUnpaired) {
  std::u16string text;
  const std::size_t length = random() % 48;
  // The length is a minimum: a run of 19 added to 46 units gives 65. An empty run adds nothing and
  // the loop simply draws again.
  while (text.size() < length) {
    switch (random() % 4) {
      case 0:
        text.append(random() % 20, static_cast<char16_t>('a' + random() % 26));
        break;
      case 1:
        // The sum is at most 0x10FFFF, so it always becomes a pair.
        appendUtf16(text, 0x10000 + random() % 0x100000);
        break;
      case 2:
        if (withUnpaired) {
          // Any surrogate, high or low. A high one may happen to be followed by a low one and form
          // a pair, which the reference treats as such.
          text += static_cast<char16_t>(0xD800 + random() % 0x800);
          break;
        }
        [[fallthrough]];
      default: {
        const char16_t unit = static_cast<char16_t>(random() % 0x10000);
        // Keeps lone surrogates out of this branch, so that without withUnpaired the whole text is
        // well-formed and must survive a round trip.
        text += (unit >= 0xD800 && unit <= 0xDFFF) ? kFFFD : unit;
      }
    }
  }
  return text;
}

TEST(Utf, RandomBytesDecodeLikeTheReference) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(20240611);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = randomBytes(random);
    SCOPED_TRACE(hexOf(text));
    const std::u16string utf16 = utf16Checked(text);
    // ASSERT ends the test at the first mismatch, so one defect does not fill the log with
    // thousands of reports.
    ASSERT_EQ(hexOf(utf16), hexOf(referenceUtf16FromUtf8(text)));
    // The decoded text is well-formed, so it survives the way back and forth.
    ASSERT_EQ(utf16Checked(utf8Checked(utf16)), utf16);
  }
}

TEST(Utf, RandomUtf16RoundTripsAndEncodesLikeTheReference) {
  std::mt19937 random(77);
  for (int i = 0; i < 5000; ++i) {
    // Odd rounds may contain unpaired surrogates, even ones do not.
    const bool withUnpaired = i % 2 == 1;
    const std::u16string text = randomUtf16(random, withUnpaired);
    SCOPED_TRACE(hexOf(text));
    const std::string utf8 = utf8Checked(text);
    ASSERT_EQ(hexOf(utf8), hexOf(referenceUtf8FromUtf16(text)));
    // An unpaired surrogate has become U+FFFD by now, so only the even rounds can expect their own
    // text back.
    if (!withUnpaired) {
      ASSERT_EQ(hexOf(utf16Checked(utf8)), hexOf(text));
    }
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
