// The hash index of a module's resources, through Module lookups in a
// language module made here: names of every length from 1 to 40 code units
// (the index reads texts four units at a time, with overlapping last words),
// found in any letter case and never by a name that differs in one unit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OrxBase/core/LanguageModule.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/core/ResourceName.h"
#include "OrxBase/os/ModuleImage.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr std::size_t kLongest = 40;
const std::u16string kTextType = u"SOMETYPE2";

// Name n: n code units mixing letters of both cases, digits and signs.
std::u16string nameOfLength(std::size_t n) {
  static const std::u16string units = u"aB3.xY_z9Q-kLm0nOp";
  std::u16string name;
  for (std::size_t i = 0; i < n; ++i) name.push_back(units[(i * 7 + n) % units.size()]);
  return name;
}

std::u16string upper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

std::u16string swappedCase(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 32);
    } else if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + 32);
    }
  }
  return text;
}

struct Entry {
  bool textType;
  std::u16string name;
  std::string data;
};

// A language module with every entry in the language 0x0409.
std::vector<unsigned char> imageOf(std::vector<Entry> entries) {
  // Numbers before texts; texts by their units with a-z as A-Z, a prefix first.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.textType != b.textType) return !a.textType;
    return upper(a.name) < upper(b.name);
  });
  std::vector<unsigned char> bytes(24 + 20 * entries.size());
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  std::u16string area = kTextType + u'\0';
  std::memcpy(bytes.data(), "ORXLANG", 8);
  put32(8, 1);
  put32(12, static_cast<std::uint32_t>(entries.size()));
  std::vector<std::uint32_t> nameOffsets;
  for (const Entry& e : entries) {
    nameOffsets.push_back(static_cast<std::uint32_t>(area.size() * 2));
    area += e.name + u'\0';
  }
  put32(16, static_cast<std::uint32_t>(bytes.size()));
  put32(20, static_cast<std::uint32_t>(area.size() * 2));
  for (char16_t unit : area) {
    bytes.push_back(static_cast<unsigned char>(unit));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 24 + 20 * i;
    put32(at, entries[i].textType ? 0x80000000u : RT_RCDATA);
    put32(at + 4, 0x80000000u | nameOffsets[i]);
    put32(at + 8, 0x0409);
    put32(at + 12, static_cast<std::uint32_t>(bytes.size()));
    put32(at + 16, static_cast<std::uint32_t>(entries[i].data.size()));
    bytes.insert(bytes.end(), entries[i].data.begin(), entries[i].data.end());
  }
  return bytes;
}

std::string languageModulePath;

HINSTANCE openLanguageModule(HINSTANCE, unsigned short) { return loadLanguageModule(languageModulePath); }

String stringOf(const std::u16string& text) { return String(text.data(), static_cast<int>(text.size())); }

std::string textOf(std::pair<const unsigned char*, std::uint32_t> resource) {
  if (resource.first == nullptr) return "<none>";
  return std::string(reinterpret_cast<const char*>(resource.first), resource.second);
}

TEST(ResourceLookup, NamesOfEveryLengthInAnyLetterCase) {
  std::vector<Entry> entries;
  for (std::size_t n = 1; n <= kLongest; ++n) {
    entries.push_back({false, nameOfLength(n), "number " + std::to_string(n)});
    entries.push_back({true, nameOfLength(n), "text " + std::to_string(n)});
  }
  const std::vector<unsigned char> image = imageOf(entries);
  ASSERT_TRUE(isValidLanguageModuleImage(image.data(), image.size()));
  char path[] = "/tmp/orx-lookup-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(fd);
  languageModulePath = path;

  const SatelliteLoader previous = setSatelliteLoader(&openLanguageModule);
  {
    const ModuleEntry entry(thisModule(), programModuleHandle());
    setSatelliteLoader(previous);
    const Module& module = thisModule();
    ASSERT_NE(module.getResourceModuleHandle(), module.getModuleHandle()) << "the language module is open";

    for (std::size_t n = 1; n <= kLongest; ++n) {
      const std::u16string name = nameOfLength(n);
      for (const std::u16string& spelling : {name, swappedCase(name), upper(name)}) {
        EXPECT_EQ(textOf(module.getResource(stringOf(spelling), RT_RCDATA)), "number " + std::to_string(n))
            << n << " units";
        EXPECT_EQ(textOf(module.getResource(stringOf(spelling), kTextType.c_str())), "text " + std::to_string(n))
            << n << " units";
      }
      EXPECT_EQ(module.findResource(stringOf(name), u"SOMETYPE"), nullptr) << "another type";
      EXPECT_EQ(module.findResource(stringOf(name), RT_STRING), nullptr) << "another type";
      // One unit changed, to another unit or to the one that differs in
      // the bit that tells a-z from A-Z (the same hash: for a sign, the
      // comparison must tell them apart); a unit more or less.
      for (std::size_t at = 0; at < n; ++at) {
        std::u16string changed = name;
        changed[at] = u'@';
        EXPECT_EQ(module.findResource(stringOf(changed), RT_RCDATA), nullptr) << n << " units, unit " << at;
        changed[at] = static_cast<char16_t>(name[at] ^ 0x20);
        const bool letter = (name[at] | 0x20) >= u'a' && (name[at] | 0x20) <= u'z';
        EXPECT_EQ(module.findResource(stringOf(changed), RT_RCDATA) != nullptr, letter) << n << " units, unit " << at;
      }
      EXPECT_EQ(module.findResource(stringOf(name + u"x"), RT_RCDATA), nullptr) << n;
      EXPECT_EQ(module.findResource(stringOf(name.substr(0, n - 1)), RT_RCDATA), nullptr) << n;
    }
  }
  std::remove(path);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
