/*
 * Pins down the text form of a key's values from both sides: exact output for a known list, a
 * round trip through writer and reader, hand-written variants the reader has to take, and
 * malformed input it has to refuse. Two helpers supply the material: one turns text into value
 * data, the other puts a body under a fixed header and section line. The tests share no state. The
 * last one checks name comparison and name limits directly, without any file text.
 */
#include "OrxBase/os/RegistryFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ORXBASE_NAMESPACE {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Splits each UTF-16 unit low byte first and adds a two-byte zero, so u"enu" gives 65 00 6e 00 75
// 00 00 00. A view made from a plain literal ends at its first zero unit.
Bytes textBytes(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// The section line is already in place here, so a body that brings its own bracketed line makes a
// second section.
std::string file(const std::string& body) {
  return std::string(registryFileHeader) + "\n\n[HKEY_CURRENT_USER\\K]\n" + body;
}

TEST(RegistryFile, WritesTheExportSyntax) {
  // The writer expects its caller to sort, so the list stands in name order. "Short" has type 4
  // but two bytes instead of four, and "Unterminated" lacks the closing zero unit, so both fall
  // back to hex with their type number.
  const std::vector<RegistryValue> values = {
      {u"", 1, textBytes(u"default")},
      {u"Blob", 3, {0x01, 0x02, 0xff}},
      {u"Count", 4, {0x2a, 0, 0, 0}},
      {u"GUILanguage", 2, textBytes(u"enu")},
      {u"Quote \"and\" back\\slash", 1, textBytes(u"C:\\path \"x\"")},
      {u"Raw", 0xb, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Short", 4, {1, 2}},
      {u"Unterminated", 2, {'a', 0}},
      {u"Zahl \u00e4", 1, textBytes(u"\u00fc\u20ac\U0001F600")},
  };
  EXPECT_EQ(formatRegistryValues(u"HKEY_CURRENT_USER\\K", values),
            file("@=\"default\"\n"
                 "\"Blob\"=hex:01,02,ff\n"
                 "\"Count\"=dword:0000002a\n"
                 "\"GUILanguage\"=str(2):\"enu\"\n"
                 "\"Quote \\\"and\\\" back\\\\slash\"=\"C:\\\\path \\\"x\\\"\"\n"
                 "\"Raw\"=hex(b):01,02,03,04,05,06,07,08\n"
                 "\"Short\"=hex(4):01,02\n"
                 "\"Unterminated\"=hex(2):61,00\n"
                 "\"Zahl \xc3\xa4\"=\"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\"\n"));
}

TEST(RegistryFile, EveryValueReadsBackAsItWasWritten) {
  // Names must stay sorted and distinct: the reader returns sorted values, and the final
  // comparison goes element by element.
  std::vector<RegistryValue> values = {
      {u"", 2, textBytes(u"")},
      {u"a", 1, {}},
      {u"b", 1, textBytes(u"line\nbreak")},
      {u"c", 2, textBytes(u"embedded")},
      {u"d", 7, textBytes(u"one\0two")},
      {u"e", 0, {}},
      {u"f", 0xFFFFFFFF, Bytes(300, 0xAB)},
      {u"g", 1, {0x00, 0xD8, 0, 0}},  // an unpaired surrogate
      {u"h", 4, {0xff, 0xff, 0xff, 0xff}},
  };
  // Offset 2 lies just after the first letter, so the data becomes 65 00 00 00 6d 00 and so on.
  // With a zero before its end it no longer qualifies for the quoted form and has to survive as
  // hex(2).
  values[3].data.insert(values[3].data.begin() + 2, {0, 0});  // a zero inside the text
  const std::string text = formatRegistryValues(u"HKEY_USERS\\Long\\Path", values);
  std::vector<RegistryValue> read;
  ASSERT_TRUE(parseRegistryValues(text, read)) << text;
  EXPECT_EQ(read, values);
}

TEST(RegistryFile, AcceptsWhatPeopleAndExportsWrite) {
  struct Case {
    const char* body;
    std::uint32_t type;
    Bytes data;
  };
  // Short dword digits fill from the low end: dword:1 is the number 1, stored as 01 00 00 00. An
  // empty hex list is a value with no bytes, not an error.
  const Case cases[] = {
      {"\"v\"=\"x\"\r\n", 1, textBytes(u"x")},
      {"  \"v\" = dword:1\n", 4, {1, 0, 0, 0}},
      {"\"v\"=dword:FFFFFFFF\n", 4, {0xff, 0xff, 0xff, 0xff}},
      {"\"v\"=hex:01,02,\\\n  03,04\n", 3, {1, 2, 3, 4}},
      {"\"v\"=hex(7):61, 00 ,00,00\n", 7, {0x61, 0, 0, 0}},
      {"; a comment\n\n\"v\"=hex:\n", 3, {}},
      {"\"v\"=str(2):\"%PATH%\"\n", 2, textBytes(u"%PATH%")},
  };
  for (const Case& c : cases) {
    std::vector<RegistryValue> values;
    ASSERT_TRUE(parseRegistryValues(file(c.body), values)) << c.body;
    // Has to stop the test on failure, because the checks below index the first element.
    ASSERT_EQ(values.size(), 1u) << c.body;
    EXPECT_EQ(values[0].name, u"v") << c.body;
    EXPECT_EQ(values[0].type, c.type) << c.body;
    EXPECT_EQ(values[0].data, c.data) << c.body;
  }
  std::vector<RegistryValue> values;
  // A leading UTF-8 byte order mark is skipped, and a file with nothing after its header is valid
  // and empty.
  EXPECT_TRUE(parseRegistryValues("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n", values));
  EXPECT_TRUE(values.empty());
  // Values may also follow the header without a section line; "b" comes first in the text, so
  // finding "A" at the front shows that the reader sorts.
  EXPECT_TRUE(parseRegistryValues("Windows Registry Editor Version 5.00\n\"b\"=\"\"\n\"A\"=\"\"\n", values));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, u"A");
}

TEST(RegistryFile, RefusesEveryMalformedFileAsAWhole) {
  const char* const bodies[] = {
      "\"v\"=\"unterminated\n",
      "\"v\"=\"bad \\n escape\"\n",
      "\"v\"=\"x\" trailing\n",
      "\"v\"\n",
      "v=\"x\"\n",
      "\"\"=\"empty name\"\n",
      "\"v\"=dword:\n",
      "\"v\"=dword:123456789\n",
      "\"v\"=dword:12g4\n",
      "\"v\"=hex:1,02\n",
      "\"v\"=hex:01,,02\n",
      "\"v\"=hex:01,02,\n",
      "\"v\"=hex:010203\n",
      "\"v\"=hex:01,02\\\n",
      "\"v\"=hex(:01\n",
      "\"v\"=hex(zz):01\n",
      "\"v\"=hex(123456789):01\n",
      "\"v\"=-\n",
      "\"v\"=str(3):\"x\"\n",
      "\"v\"=\"x\"\n\"V\"=\"duplicate\"\n",
      "@=\"x\"\n@=\"y\"\n",
      "\"v\"=\"\xff invalid UTF-8\"\n",
      "\"v\"=\"a\tcontrol\"\n",
      "[HKEY_CURRENT_USER\\Second]\n",
      "[unclosed\n",
      "garbage\n",
  };
  for (const char* body : bodies) {
    // Starts non-empty so that a reader which fails without clearing its output is caught.
    std::vector<RegistryValue> values = {{u"left over", 1, {}}};
    // The good value ahead of the faulty line would show up if the reader handed back what it had
    // parsed before the fault.
    EXPECT_FALSE(parseRegistryValues(file(std::string("\"first\"=\"ok\"\n") + body), values)) << body;
    EXPECT_TRUE(values.empty()) << body;
  }
  std::vector<RegistryValue> values;
  EXPECT_FALSE(parseRegistryValues("", values));
  EXPECT_FALSE(parseRegistryValues("REGEDIT4\n", values));
  EXPECT_FALSE(parseRegistryValues(std::string(registryFileHeader) + "x\n", values));
  // Beyond the limits: a value of more than 1 MiB, a name of more than 16383.
  std::string big = "\"v\"=hex:00";
  // One byte is there already, so the loop ends at 1048577, one over the limit. At three
  // characters a byte the text stays near 3 MiB, far below the file limit, so the value limit is
  // what refuses it.
  for (std::size_t i = 0; i < registryMaxValueBytes; ++i) big += ",00";
  EXPECT_FALSE(parseRegistryValues(file(big + "\n"), values));
  EXPECT_FALSE(
      parseRegistryValues(file("\"" + std::string(registryMaxValueNameLength + 1, 'n') + "\"=\"\"\n"), values));
  EXPECT_TRUE(parseRegistryValues(file("\"" + std::string(registryMaxValueNameLength, 'n') + "\"=\"\"\n"), values));
}

TEST(RegistryFile, NameRules) {
  EXPECT_EQ(compareRegistryNames(u"GUILanguage", u"guilanguage"), 0);
  // By plain code units 'a' (0x61) would sort after 'B' (0x42); folding puts it before.
  EXPECT_LT(compareRegistryNames(u"a", u"B"), 0);
  EXPECT_LT(compareRegistryNames(u"ab", u"ABC"), 0);
  // Only ASCII letters fold: the same on every machine.
  EXPECT_NE(compareRegistryNames(u"\u00e4", u"\u00c4"), 0);

  struct Case {
    std::u16string name;
    bool valid;
  };
  // The byte limit applies to the escaped UTF-8 file name: 127 two-byte letters take 254 bytes and
  // 128 take 256, while 85 percent signs at three bytes each take exactly 255. "../.." is valid
  // because its slash is escaped, leaving one ordinary file name.
  const Case keyNames[] = {
      {u"Software", true},
      {u".NET", true},
      {u"a b%c", true},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"a/b", true},
      {u"a\\b", false},
      {u"/", true},
      {u"../..", true},
      {u"./", true},
      {std::u16string(u"a\0b", 3), false},
      {u"tab\there", false},
      {std::u16string(255, u'k'), true},
      {std::u16string(256, u'k'), false},
      {std::u16string(127, u'\u00e4'), true},
      {std::u16string(128, u'\u00e4'), false},
      {std::u16string(85, u'%'), true},
      {std::u16string(86, u'%'), false},
      {std::u16string(85, u'/'), true},
      {std::u16string(86, u'/'), false},
      {std::u16string(1, u'\xD800'), false},
  };
  for (const Case& c : keyNames) EXPECT_EQ(isValidRegistryKeyName(c.name), c.valid) << c.name.size();
  EXPECT_TRUE(isValidRegistryValueName(u""));
  EXPECT_TRUE(isValidRegistryValueName(u"a\\b/c"));
  // The explicit length keeps the zero in the name; from the pointer alone it would be just "a",
  // which is valid.
  EXPECT_FALSE(isValidRegistryValueName(std::u16string(u"a\0", 2)));
  EXPECT_FALSE(isValidRegistryValueName(std::u16string(registryMaxValueNameLength + 1, u'n')));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
