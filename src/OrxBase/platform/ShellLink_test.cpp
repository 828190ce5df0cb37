#include "OrxBase/platform/ShellLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OrxBase/platform/ShellLinkWriter_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

using Bytes = ShellLinkWriter::Bytes;

// Copies the link out on failure too, so a caller can look at the emptied object. An empty vector
// may hand over a null pointer, which parse() rejects as well.
bool parses(const Bytes& bytes, ShellLink* out = nullptr) {
  ShellLink link;
  const bool ok = link.parse(bytes.data(), bytes.size());
  if (out != nullptr) *out = link;
  return ok;
}

// Every combination of the optional parts: the parsed fields are the ones
// written, and the raw target follows the order of preference.
TEST(ShellLink, EveryFlagCombinationReadsBack) {
  // One bit of the mask for each choice, which makes 4096 links.
  constexpr int kParts = 12;
  for (int mask = 0; mask < (1 << kParts); ++mask) {
    const auto has = [mask](int part) { return (mask & (1 << part)) != 0; };
    ShellLinkWriter w;
    // The first two bytes are the item's size, 4, which counts them as well as the two data bytes.
    if (has(0)) w.idList = Bytes{0x04, 0x00, 0xAA, 0xBB};
    if (has(1)) w.localBasePath = "C:\\base";
    if (has(2)) w.netName = "\\\\srv\\share";
    // The suffix is set only together with a path or a share, since the writer drops it otherwise.
    if (has(1) || has(2)) w.commonPathSuffix = "sub\\file.txt";
    // Bit 3 has no effect without bit 1: the Unicode path is a copy beside the narrow one, not a
    // replacement for it.
    if (has(3) && has(1)) w.localBasePathUnicode = u"C:\\bäse";
    if (has(4)) w.name = u"a name";
    if (has(5)) w.relativePath = u"..\\rel";
    if (has(6)) w.workingDir = u"C:\\work";
    if (has(7)) w.arguments = u"-x \"y\"";
    if (has(8)) w.iconLocation = u"icon.ico";
    // The string data here is pure ASCII, so both forms must read back as the same text.
    w.unicode = has(9);
    if (has(10)) w.environmentUnicode = u"%HOME%\\env";
    w.forceNoLinkInfo = has(11);
    ShellLink link;
    ASSERT_TRUE(parses(w.write(), &link)) << "mask " << mask;
    EXPECT_EQ(link.getFlags(), w.flags()) << mask;
    EXPECT_EQ(link.getName(), w.name.value_or(u"")) << mask;
    EXPECT_EQ(link.getRelativePath(), w.relativePath.value_or(u"")) << mask;
    EXPECT_EQ(link.getWorkingDir(), w.workingDir.value_or(u"")) << mask;
    EXPECT_EQ(link.getArguments(), w.arguments.value_or(u"")) << mask;
    EXPECT_EQ(link.getIconLocation(), w.iconLocation.value_or(u"")) << mask;
    // With ForceNoLinkInfo the file still contains the link info and has to parse, but its fields
    // must stay empty.
    const bool info = w.hasLinkInfo() && !w.forceNoLinkInfo;
    const std::u16string local = !info || !has(1) ? u"" : has(3) ? u"C:\\bäse" : u"C:\\base";
    EXPECT_EQ(link.getLocalBasePath(), local) << mask;
    EXPECT_EQ(link.getNetName(), info && has(2) ? u"\\\\srv\\share" : u"") << mask;
    std::u16string target;
    // Mirrors the order in getRawTarget(). With bits 1 and 2 set (mask 6) the local path wins and
    // the target is "C:\basesub\file.txt"; with bit 2 alone (mask 4) it is the share, a backslash
    // and the suffix.
    if (has(10)) {
      target = u"%HOME%\\env";
    } else if (!local.empty()) {
      target = local + u"sub\\file.txt";
    } else if (info && has(2)) {
      target = u"\\\\srv\\share\\sub\\file.txt";
    }
    EXPECT_EQ(link.getRawTarget(), target) << mask;
  }
}

// The link has a local path as well, so both steps show that the environment target outranks it.
// In the second step both forms are present and the Unicode one must win.
TEST(ShellLink, EnvironmentBlockFallsBackToItsCodePageTarget) {
  ShellLinkWriter w = ShellLinkWriter::toLocalPath("C:\\local");
  w.environmentAnsi = "%TEMP%\\ansi";
  ShellLink link;
  ASSERT_TRUE(parses(w.write(), &link));
  EXPECT_EQ(link.getRawTarget(), u"%TEMP%\\ansi");
  w.environmentUnicode = u"%TEMP%\\wide";
  ASSERT_TRUE(parses(w.write(), &link));
  EXPECT_EQ(link.getRawTarget(), u"%TEMP%\\wide");
}

TEST(ShellLink, OnlyAnIdListGivesNoTarget) {
  ShellLinkWriter w;
  // An item of odd size: nothing requires items to be aligned, so the terminator starts at an odd
  // position in the list.
  w.idList = Bytes{0x03, 0x00, 0x01};
  ShellLink link;
  ASSERT_TRUE(parses(w.write(), &link));
  EXPECT_EQ(link.getRawTarget(), u"");
}

TEST(ShellLink, CodePageStringDataAndMissingTerminalBlock) {
  ShellLinkWriter w = ShellLinkWriter::toLocalPath("C:\\x");
  w.unicode = false;
  w.arguments = u"--ansi";
  // Without a terminal block the file ends right after the strings, which the reader accepts
  // because its offset then equals the file size.
  w.terminalBlock = false;
  ShellLink link;
  ASSERT_TRUE(parses(w.write(), &link));
  EXPECT_EQ(link.getArguments(), u"--ansi");
  EXPECT_EQ(link.getRawTarget(), u"C:\\x");
}

// A file cut anywhere before the end of its string data is not a link.
TEST(ShellLink, TruncatedFilesFail) {
  ShellLinkWriter w = ShellLinkWriter::toLocalPath("C:\\dir");
  w.netName = "\\\\srv\\s";
  w.localBasePathUnicode = u"C:\\dir";
  w.commonPathSuffixUnicode = u"x";
  w.name = u"n";
  w.iconLocation = u"i";
  // Needed for the loop below: with a terminal block, a cut that removed exactly its four bytes
  // would leave a complete link and parse.
  w.terminalBlock = false;
  const Bytes full = w.write();
  ASSERT_TRUE(parses(full));
  // The header flags survive a cut behind them and still announce the later parts, so each missing
  // byte must be noticed.
  for (std::size_t size = 0; size < full.size(); ++size) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(parses(cut)) << "cut at " << size << " of " << full.size();
  }
  // With an environment block, a cut inside the block fails too.
  w.environmentUnicode = u"%X%";
  const Bytes withBlock = w.write();
  // Starts one byte late, because a cut at full.size() is the complete link without its block,
  // which parsed above.
  for (std::size_t size = full.size() + 1; size < withBlock.size(); ++size) {
    const Bytes cut(withBlock.begin(), withBlock.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(parses(cut)) << "cut at " << size;
  }
  EXPECT_FALSE(parses(Bytes{}));
  ShellLink link;
  // The null pointer must be refused before the size of 10 is believed.
  EXPECT_FALSE(link.parse(nullptr, 10));
}

// Files whose sizes and offsets lie: each one damaged in one place.
TEST(ShellLink, LyingFilesFail) {
  const ShellLinkWriter base = [] {
    ShellLinkWriter w = ShellLinkWriter::toLocalPath("C:\\a");
    w.commonPathSuffix = "b";
    w.name = u"nm";
    w.environmentUnicode = u"%E%";
    return w;
  }();
  const Bytes good = base.write();
  ASSERT_TRUE(parses(good));
  const std::size_t idList = 0x4C;
  const std::size_t info = idList + 2 + base.idList->size() + 2;
  const std::size_t strings = info + base.linkInfo().size();
  const std::size_t block = strings + 2 + 2 * base.name->size();
  struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
  };
  const auto set16 = [](Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const Damage damages[] = {
      {"header size", [](Bytes& b) { b[0] = 0x4D; }},
      {"class identifier", [](Bytes& b) { b[4] ^= 1; }},
      {"ID list size past the end", [&](Bytes& b) { set16(b, idList, 0xFFFF); }},
      {"ID list item of size 1", [&](Bytes& b) { set16(b, idList + 2, 1); }},
      {"ID list item past its list", [&](Bytes& b) { set16(b, idList + 2, 0x40); }},
      {"link info size past the end", [&](Bytes& b) { ShellLinkWriter::set32(b, info, 0x7FFFFFFF); }},
      {"link info size below its header", [&](Bytes& b) { ShellLinkWriter::set32(b, info, 0x10); }},
      {"link info header size 0x20", [&](Bytes& b) { ShellLinkWriter::set32(b, info + 4, 0x20); }},
      {"link info header larger than the info", [&](Bytes& b) { ShellLinkWriter::set32(b, info + 4, 0x400); }},
      {"volume ID offset past the info", [&](Bytes& b) { ShellLinkWriter::set32(b, info + 12, 0x1000); }},
      {"volume ID size too small", [&](Bytes& b) { ShellLinkWriter::set32(b, info + 0x1C, 4); }},
      {"local path offset into the header", [&](Bytes& b) { ShellLinkWriter::set32(b, info + 16, 4); }},
      {"local path offset past the info", [&](Bytes& b) { ShellLinkWriter::set32(b, info + 16, 0xFFFFFFF0); }},
      {"suffix offset past the info", [&](Bytes& b) { ShellLinkWriter::set32(b, info + 24, 0x800); }},
      {"suffix without its NUL", [&](Bytes& b) { b[strings - 1] = 'x'; }},
      {"network flag without a network link", [&](Bytes& b) { b[info + 8] |= 2; }},
      {"name count past the end", [&](Bytes& b) { set16(b, strings, 0xFFFF); }},
      {"environment block of the wrong size", [&](Bytes& b) { ShellLinkWriter::set32(b, block, 0x300); }},
      {"extra block past the end", [&](Bytes& b) { ShellLinkWriter::set32(b, block, 0x10000); }},
      {"extra block without room for its signature", [&](Bytes& b) { ShellLinkWriter::set32(b, block, 6); }},
  };
  for (const Damage& damage : damages) {
    Bytes bad = good;
    damage.apply(bad);
    ShellLink link;
    EXPECT_FALSE(link.parse(bad.data(), bad.size())) << damage.what;
    EXPECT_EQ(link.getRawTarget(), u"") << damage.what;
    EXPECT_EQ(link.getName(), u"") << damage.what;
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
