/*
 * Feeds short header texts to SymbolTable and checks the parse result together with both
 * directions of lookup, name to value and value to names. Each test builds its own table, and the
 * parse helper adds to whatever that table already holds, so a text can refer to names from an
 * earlier parse. The comparison of names is tested by itself first, because the lookups and the
 * order of the returned names rest on it.
 */
#include "OrxBase/core/SymbolTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

// Copies the names out in the set's order. Comparing the resulting vectors then checks the order
// and the exact spelling too, which the set's own comparison would ignore.
std::vector<std::u16string> namesOf(const SymbolTable::SymbolSet& set) {
  std::vector<std::u16string> names;
  for (const String& s : set) names.emplace_back(s.view());
  return names;
}

bool parse(SymbolTable& table, const std::string& text) {
  std::istringstream in(text);
  return table.parseHeaderFile(in);
}

TEST(StringLess2, NilFirstThenWithoutLetterCase) {
  const StringLess2 less;
  const String a(u"abc");
  EXPECT_TRUE(less(String(), a));
  EXPECT_FALSE(less(a, String()));
  // A strict ordering must never put a value before its equal, or the set and map that use it
  // would misbehave.
  EXPECT_FALSE(less(String(), String()));
  EXPECT_FALSE(less(a, a)) << "one block";
  // Neither this nor the reverse is less, so the two spellings count as one key.
  EXPECT_FALSE(less(String(u"ABC"), a));
  EXPECT_FALSE(less(a, String(u"ABC")));
  // Folded, the third letters decide: c comes before d. By plain character codes the result would
  // be false, as a (97) is greater than A (65).
  EXPECT_TRUE(less(String(u"abc"), String(u"ABD")));
}

// One line each: whether it is accepted, and the name it mentions with the
// value that the name has afterwards (UNKNOWN: not defined). Earlier lines
// of the text define FIRST = 1 and ID_LAST = 57343.
TEST(SymbolTable, TheLineRule) {
  constexpr std::uint32_t none = SymbolTable::UNKNOWN;
  struct Case {
    std::string line;
    bool accepted;
    // Left empty where the line mentions no name; the lookup is then skipped.
    std::u16string name;
    std::uint32_t value;
  } const cases[] = {
      {"", true, u"", none},
      {"// a comment", true, u"", none},
      {"#pragma once", true, u"", none},
      {"#define IDR_X\t7\t// trailing comment", true, u"IDR_X", 7},
      {"  #define  IDR_Y   8", true, u"IDR_Y", 8},
      {"#define IDR_HEX 0x10", true, u"IDR_HEX", 0},    // decimal only: stops at the x
      {"#define IDR_NEG -1", false, u"IDR_NEG", none},  // not a number, not a symbol
      {"#define IDR_REF ID_LAST", true, u"IDR_REF", 57343},
      {"#define IDR_REF2 id_last", true, u"IDR_REF2", 57343},  // symbols ignore the letter case
      {"#define IDR_UNKNOWN NOT_DEFINED", false, u"IDR_UNKNOWN", none},
      {"#define first 5", false, u"first", 1},  // FIRST again, in another case
      {"#define", false, u"", none},
      {"#define   ", false, u"", none},
      {"#defineIDR_Z 3", false, u"IDR_Z", none},
      {"#define _APS_NEXT_RESOURCE_VALUE 101", true, u"_APS_NEXT_RESOURCE_VALUE", none},
      {"#define _aps_lower 3", true, u"_aps_lower", 3},  // the prefix is exact
      {"#define IDR_GUARD", true, u"IDR_GUARD", 0},      // no value: 0
      {"// #define IDR_COMMENTED 9", true, u"IDR_COMMENTED", 9},
      {"#define IDR_PAREN (12)", true, u"IDR_PAREN", 12},
  };
  for (const Case& c : cases) {
    // A fresh table for each case keeps one line's definitions from affecting the next.
    SymbolTable table;
    ASSERT_TRUE(parse(table, "#define FIRST 1\n#define ID_LAST 57343 // the last\n"));
    // The second parse adds to the same table. That is how ID_LAST resolves to 57343 and how
    // "first" collides with FIRST.
    EXPECT_EQ(parse(table, c.line + "\n"), c.accepted) << c.line;
    if (!c.name.empty()) {
      EXPECT_EQ(table.lookupSymbol(String(c.name.c_str())), c.value) << c.line;
    }
    // Catches a refused or skipped line that still leaves an entry on the value side: after
    // "#define first 5" the value 1 must have exactly one name.
    EXPECT_EQ(table.lookupValue(1).size(), 1u) << c.line << ": FIRST alone keeps the value 1";
  }
}

TEST(SymbolTable, AWholeHeader) {
  SymbolTable table;
  // Mixes tabs, both kinds of line end, three names for one value and a last line without a value.
  EXPECT_TRUE(parse(table,
                    "#define IDR_FIRST\t1\t// first\n"
                    "#define IDS_SECOND\t4096\t// second\r\n"
                    "#define IDS_ALIAS 4096\n"
                    "#define ids_beta 4096\n"
                    "#define _APS_NEXT_SYMED_VALUE 5\n"
                    "#define IDS_LAST"));  // the last line without a line end
  EXPECT_EQ(table.lookupSymbol(String(u"idr_first")), 1u);
  EXPECT_EQ(table[String(u"IDS_SECOND")], 4096u);
  // Without folding, ids_beta would come last, since lower-case letters have higher codes. The
  // names come back as they were spelled in the text.
  EXPECT_EQ(namesOf(table.lookupValue(4096)), (std::vector<std::u16string>{u"IDS_ALIAS", u"ids_beta", u"IDS_SECOND"}));
  // The unsigned literal selects the operator[] that takes a value, not the one that takes a name.
  EXPECT_EQ(namesOf(table[1u]), std::vector<std::u16string>{u"IDR_FIRST"});
  EXPECT_EQ(table.lookupSymbol(String(u"_APS_NEXT_SYMED_VALUE")), SymbolTable::UNKNOWN);
  // A name defined without a value gives 0, which is distinct from UNKNOWN for a name that is not
  // defined.
  EXPECT_EQ(table.lookupSymbol(String(u"IDS_LAST")), 0u);

  // The copy has to answer in both directions, so names and values are each looked up in it.
  const SymbolTable copy = table;
  EXPECT_EQ(copy.lookupSymbol(String(u"IDS_ALIAS")), 4096u);
  EXPECT_EQ(copy.lookupValue(4096).size(), 3u);
}

TEST(SymbolTable, RefusedLinesKeepTheOthers) {
  SymbolTable table;
  // The result covers the whole text: three refused lines make it false although the first and
  // last are accepted.
  EXPECT_FALSE(parse(table,
                     "#define A 1\n"
                     "#define B UNKNOWN\n"
                     "#define A 2\n"
                     "#define\n"
                     "#define C 3\n"));
  // The first definition wins; the later value 2 is not stored.
  EXPECT_EQ(table.lookupSymbol(String(u"A")), 1u);
  EXPECT_EQ(table.lookupSymbol(String(u"B")), SymbolTable::UNKNOWN);
  EXPECT_EQ(table.lookupSymbol(String(u"C")), 3u);
}

TEST(SymbolTable, ALineOverTheReadersLimitStopsTheParse) {
  struct Case {
    std::size_t padding;
    // Paddings of 243 and 244 give lines of 254 and 255 bytes, just at the limit and one over it.
    // The line end is not counted.
    bool accepted;
  } const cases[] = {{SymbolTable::MAX_LINE_BYTES - 11, true}, {SymbolTable::MAX_LINE_BYTES - 10, false}};
  for (const Case& c : cases) {
    SymbolTable table;
    // "#define X 1" is 11 bytes; the padding makes the line that long.
    const std::string line = "#define X 1" + std::string(c.padding, ' ');
    EXPECT_EQ(parse(table, line + "\n#define Y 2\n"), c.accepted) << line.size();
    // Y stands on the following line, so its presence shows whether the parse went on past the
    // long one.
    EXPECT_EQ(table.lookupSymbol(String(u"Y")), c.accepted ? 2u : SymbolTable::UNKNOWN);
  }
}

TEST(SymbolTable, EmptyTablesAndStreams) {
  EXPECT_EQ(SymbolTable::EMPTY.lookupSymbol(String(u"ANY")), SymbolTable::UNKNOWN);
  EXPECT_TRUE(SymbolTable::EMPTY.lookupValue(0).empty());
  SymbolTable table;
  EXPECT_TRUE(parse(table, ""));
  EXPECT_EQ(table.lookupSymbol(String()), SymbolTable::UNKNOWN);
  std::istringstream bad("#define A 1\n");
  // The text itself would be accepted; the bad state set beforehand is what makes the parse return
  // false.
  bad.setstate(std::ios::badbit);
  EXPECT_FALSE(table.parseHeaderFile(bad));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
