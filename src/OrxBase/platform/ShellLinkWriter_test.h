// A small writer of shell link files for the tests: it lays out the parts
// that the reader interprets, each optional, little-endian, so that tests
// can make links of every flag combination and then damage them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrxBase/platform/ShellLink.h"

namespace ORXBASE_NAMESPACE {

struct ShellLinkWriter {
  using Bytes = std::vector<std::uint8_t>;

  // Chooses the form of the string data only; the Unicode copies in the link info depend on their
  // own members.
  bool unicode = true;
  bool forceNoLinkInfo = false;
  std::optional<Bytes> idList;  // the item bytes, without the terminating 0
  // Link info: a local base path (with its Unicode copy when unicodeInfo),
  // a network share name, the common path suffix.
  std::optional<std::string> localBasePath;
  std::optional<std::u16string> localBasePathUnicode;
  std::optional<std::string> netName;
  // Not optional, because linkInfo() writes a suffix in any case; an empty one is just its NUL.
  std::string commonPathSuffix;
  std::optional<std::u16string> commonPathSuffixUnicode;
  std::optional<std::u16string> name, relativePath, workingDir, arguments, iconLocation;
  std::optional<std::string> environmentAnsi;
  std::optional<std::u16string> environmentUnicode;
  bool terminalBlock = true;

  // Keeps the low 16 bits; higher ones are dropped without notice, so a text or list longer than
  // 65535 would get a wrong count.
  static void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  }
  // Overwrites four bytes that must exist already. It fills in sizes and offsets that are known
  // only later, and tests use it to damage a finished link.
  static void set32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  static void putAnsi(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  static void putUnicode(Bytes& out, const std::u16string& text) {
    for (char16_t c : text) put16(out, c);
    put16(out, 0);
  }

  // A suffix alone produces no link info and is left out of the file, as it has no path to
  // complete.
  bool hasLinkInfo() const { return localBasePath.has_value() || netName.has_value(); }

  std::uint32_t flags() const {
    std::uint32_t f = 0;
    if (idList) f |= ShellLink::HasLinkTargetIDList;
    if (hasLinkInfo()) f |= ShellLink::HasLinkInfo;
    if (name) f |= ShellLink::HasName;
    if (relativePath) f |= ShellLink::HasRelativePath;
    if (workingDir) f |= ShellLink::HasWorkingDir;
    if (arguments) f |= ShellLink::HasArguments;
    if (iconLocation) f |= ShellLink::HasIconLocation;
    if (unicode) f |= ShellLink::IsUnicode;
    if (forceNoLinkInfo) f |= ShellLink::ForceNoLinkInfo;
    return f;
  }

  // Starts with a zeroed header and, just before appending a part, stores the current size as that
  // part's offset. For the path "C:\a" and an empty suffix: volume ID at 28, path at 28 + 17 = 45,
  // suffix at 45 + 5 = 50, total size 51.
  Bytes linkInfo() const {
    const bool unicodeInfo = localBasePathUnicode.has_value() || commonPathSuffixUnicode.has_value();
    // One Unicode copy is enough for the longer header. The offset of the other one then stays 0,
    // which the reader takes as absent.
    const std::uint32_t headerSize = unicodeInfo ? 0x24 : 0x1C;
    Bytes info(headerSize, 0);
    set32(info, 4, headerSize);
    std::uint32_t infoFlags = 0;
    if (localBasePath) {
      infoFlags |= 1;
      set32(info, 12, static_cast<std::uint32_t>(info.size()));  // volume ID: size, type, serial, label offset, label
      // 0x11 is the size of the volume ID: four 4-byte fields and a label that is only its NUL.
      // The label offset 0x10 points at that last byte.
      put32(info, 0x11);
      put32(info, 3);
      put32(info, 0x1234);
      put32(info, 0x10);
      info.push_back(0);
      set32(info, 16, static_cast<std::uint32_t>(info.size()));
      putAnsi(info, *localBasePath);
    }
    if (netName) {
      infoFlags |= 2;
      set32(info, 20, static_cast<std::uint32_t>(info.size()));
      // Built apart from info because its offsets count from its own start.
      Bytes network;
      put32(network, 0);
      put32(network, 0);
      // The name offset equals the size of the five fixed fields, which tells the reader that no
      // Unicode offsets follow them.
      put32(network, 0x14);
      put32(network, 0);
      put32(network, 0x20000);
      putAnsi(network, *netName);
      // The size covers the name, so it can be filled in only now.
      set32(network, 0, static_cast<std::uint32_t>(network.size()));
      info.insert(info.end(), network.begin(), network.end());
    }
    set32(info, 24, static_cast<std::uint32_t>(info.size()));
    putAnsi(info, commonPathSuffix);
    if (localBasePathUnicode) {
      set32(info, 28, static_cast<std::uint32_t>(info.size()));
      putUnicode(info, *localBasePathUnicode);
    }
    if (commonPathSuffixUnicode) {
      set32(info, 32, static_cast<std::uint32_t>(info.size()));
      putUnicode(info, *commonPathSuffixUnicode);
    }
    // Flags and total size are known once the parts are in place; until here their fields hold 0.
    set32(info, 8, infoFlags);
    set32(info, 0, static_cast<std::uint32_t>(info.size()));
    return info;
  }

  Bytes write() const {
    Bytes out;
    put32(out, 0x4C);
    const std::uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    out.insert(out.end(), clsid, clsid + 16);
    put32(out, flags());
    // 24 bytes are written so far. The remaining 52 header bytes, which the reader does not
    // interpret, become zero.
    out.resize(0x4C, 0);
    if (idList) {
      // The stated size includes the 2-byte terminator but not the size field itself: 20 item
      // bytes are announced as 22.
      put16(out, static_cast<std::uint32_t>(idList->size() + 2));
      out.insert(out.end(), idList->begin(), idList->end());
      put16(out, 0);
    }
    if (hasLinkInfo()) {
      const Bytes info = linkInfo();
      out.insert(out.end(), info.begin(), info.end());
    }
    // Must keep the same order as the reader's table. A text that is set but empty still writes a
    // count of 0, because flags() announces it.
    for (const auto* text : {&name, &relativePath, &workingDir, &arguments, &iconLocation}) {
      if (!*text) continue;
      put16(out, static_cast<std::uint32_t>((*text)->size()));
      for (char16_t c : **text) {
        if (unicode) {
          put16(out, c);
        } else {
          // Only the low byte is kept, so texts written this way must be ASCII to read back
          // unchanged.
          out.push_back(static_cast<std::uint8_t>(c));
        }
      }
    }
    if (environmentAnsi || environmentUnicode) {
      put32(out, ShellLink::ENVIRONMENT_BLOCK_SIZE);
      put32(out, ShellLink::ENVIRONMENT_BLOCK_SIGNATURE);
      // Both fields have their full length whatever was set, so one that was not given reads as an
      // empty text.
      Bytes ansi(260, 0);
      Bytes wide(520, 0);
      const std::string a = environmentAnsi.value_or("");
      const std::u16string w = environmentUnicode.value_or(u"");
      // Stops at 259 characters, which leaves the last one zero as a terminator; longer texts are
      // cut.
      for (std::size_t i = 0; i < a.size() && i < 259; ++i) ansi[i] = static_cast<std::uint8_t>(a[i]);
      for (std::size_t i = 0; i < w.size() && i < 259; ++i) {
        wide[2 * i] = static_cast<std::uint8_t>(w[i]);
        wide[2 * i + 1] = static_cast<std::uint8_t>(w[i] >> 8);
      }
      out.insert(out.end(), ansi.begin(), ansi.end());
      out.insert(out.end(), wide.begin(), wide.end());
    }
    if (terminalBlock) put32(out, 0);
    return out;
  }

  // A link to a local path, the way Windows writes most of them.
  static ShellLinkWriter toLocalPath(const std::string& path) {
    ShellLinkWriter writer;
    writer.idList = Bytes{0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A,
                          0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
    writer.localBasePath = path;
    return writer;
  }
};

}  // namespace ORXBASE_NAMESPACE
