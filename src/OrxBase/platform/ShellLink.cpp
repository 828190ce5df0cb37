#include "OrxBase/platform/ShellLink.h"

#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {

namespace {

// The class identifier of a shell link in its stored byte order.
constexpr std::array<std::uint8_t, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

constexpr std::uint32_t kVolumeIDAndLocalBasePath = 0x1;
constexpr std::uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
// A link info header has either this size or at least the Unicode size below, which adds two
// 4-byte offsets at 28 and 32. Sizes in between, such as 0x20, are refused.
constexpr std::size_t kLinkInfoHeaderSizeShort = 0x1C;
constexpr std::size_t kLinkInfoHeaderSizeUnicode = 0x24;
// Five 4-byte fields; the name may start right after them, at 0x14.
constexpr std::size_t kNetworkLinkMinSize = 0x14;
// The two fixed fields of the environment block. With the 8 bytes of size and signature before
// them they make 8 + 260 + 520 = 788 = 0x314, the block size that read() insists on.
constexpr std::size_t kEnvironmentAnsiBytes = 260;
constexpr std::size_t kEnvironmentUnicodeBytes = 520;

// A bounded view of bytes: every read says whether it fits, so that no
// offset from the file can lead outside them.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t size() const { return size_; }
  // Compares by subtraction, as offset + count could wrap around for huge values. The first test
  // keeps size_ - offset from wrapping. With 10 bytes, (8, 2) fits, (8, 3) does not, and (10, 0)
  // does.
  bool fits(std::size_t offset, std::size_t count) const { return offset <= size_ && count <= size_ - offset; }

  bool u16(std::size_t offset, std::uint32_t& value) const {
    if (!fits(offset, 2)) return false;
    value = static_cast<std::uint32_t>(data_[offset] | (data_[offset + 1] << 8));
    return true;
  }
  bool u32(std::size_t offset, std::uint32_t& value) const {
    if (!fits(offset, 4)) return false;
    // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would not fit a signed int.
    value = static_cast<std::uint32_t>(data_[offset]) | (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
            (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
            (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
    return true;
  }
  // The bytes from offset on, cut to count.
  Bytes sub(std::size_t offset, std::size_t count) const { return Bytes(data_ + offset, count); }
  // Checks nothing, and neither does sub(): the caller must have asked fits() about the range
  // first.
  const std::uint8_t* at(std::size_t offset) const { return data_ + offset; }

  // A NUL-terminated code-page text at offset that must end within the
  // bytes (or, with untilEnd, may also run to their end).
  bool ansiText(std::size_t offset, std::u16string& text, bool untilEnd = false) const {
    // An offset equal to the size is refused even with untilEnd: at least one byte must be there
    // to read.
    if (offset >= size_) return false;
    const auto* start = reinterpret_cast<const char*>(data_ + offset);
    const std::size_t room = size_ - offset;
    const void* nul = std::memchr(start, 0, room);
    if (nul == nullptr && !untilEnd) return false;
    const std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : room;
    text = utf16FromUtf8(std::string_view(start, length));
    return true;
  }
  // The same for UTF-16LE text.
  bool unicodeText(std::size_t offset, std::u16string& text, bool untilEnd = false) const {
    if (offset >= size_) return false;
    // Collected apart, so that text keeps its earlier value when the terminator is missing.
    std::u16string result;
    for (std::size_t at = offset;; at += 2) {
      std::uint32_t unit = 0;
      // Fails when fewer than two bytes are left. With untilEnd that ends the text, and an odd
      // last byte is dropped.
      if (!u16(at, unit)) {
        if (!untilEnd) return false;
        break;
      }
      if (unit == 0) break;
      result.push_back(static_cast<char16_t>(unit));
    }
    text = std::move(result);
    return true;
  }
  // count characters at offset (two bytes each when unicode).
  bool countedText(std::size_t offset, std::size_t count, bool unicode, std::u16string& text) const {
    // Callers take count from a 16-bit field, so doubling it gives at most 131070 and cannot
    // overflow. No terminator is expected: a zero character within the count becomes part of the
    // text.
    const std::size_t bytes = unicode ? 2 * count : count;
    if (!fits(offset, bytes)) return false;
    if (!unicode) {
      text = utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data_ + offset), count));
      return true;
    }
    text.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      text[i] = static_cast<char16_t>(data_[offset + 2 * i] | (data_[offset + 2 * i + 1] << 8));
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// The item ID list: a 2-byte size, then items (2-byte size and data) that a
// 2-byte 0 ends, all within that size. Only checked, then skipped.
bool skipIdList(const Bytes& file, std::size_t& offset) {
  std::uint32_t listSize = 0;
  // listSize counts the items and their terminator but not its own two bytes, hence the check from
  // offset + 2.
  if (!file.u16(offset, listSize) || !file.fits(offset + 2, listSize)) return false;
  const Bytes list = file.sub(offset + 2, listSize);
  std::size_t at = 0;
  for (;;) {
    std::uint32_t itemSize = 0;
    // Running out of list before a zero size is met means the terminator is missing, which is an
    // error. An empty list (size 0) fails here too.
    if (!list.u16(at, itemSize)) return false;
    if (itemSize == 0) break;
    // An item's size includes its own 2-byte size field, so 1 is impossible. Because it is at
    // least 2, the loop moves forward on each pass and must end.
    if (itemSize < 2 || !list.fits(at, itemSize)) return false;
    at += itemSize;
  }
  // Moves by the stated list size, not by the place of the terminator. A list of one 4-byte item
  // has size 6, so offset goes from 0x4C to 0x54.
  offset += 2 + listSize;
  return true;
}

// An offset inside a structure of size bytes that the header of headerSize
// bytes does not cover.
bool isInside(std::uint32_t offset, std::size_t headerSize, std::size_t size) {
  // Used for link info and for the network part alike, with offsets counted from the start of that
  // structure. An offset of 0 fails because it lies in the header.
  return offset >= headerSize && offset < size;
}

// The header: its size, the class identifier and the flags; then the item ID
// list when the flags have one. offset moves behind both.
bool readHeader(const Bytes& file, std::uint32_t& flags, std::size_t& offset) {
  std::uint32_t headerSize = 0;
  if (!file.u32(0, headerSize) || headerSize != ShellLink::HEADER_SIZE || !file.fits(0, ShellLink::HEADER_SIZE)) {
    return false;
  }
  if (std::memcmp(file.at(4), kLinkClsid.data(), kLinkClsid.size()) != 0) return false;
  file.u32(20, flags);
  offset = ShellLink::HEADER_SIZE;
  return (flags & ShellLink::HasLinkTargetIDList) == 0 || skipIdList(file, offset);
}

// The fixed part of the link info: its size, the size of its header, its
// flags and the offsets of its parts (the Unicode ones 0 when the header is
// the short one).
struct LinkInfoHeader {
  std::uint32_t headerSize = 0;
  std::uint32_t flags = 0;
  std::uint32_t volumeOffset = 0;
  std::uint32_t localOffset = 0;
  std::uint32_t networkOffset = 0;
  std::uint32_t suffixOffset = 0;
  std::uint32_t localUnicodeOffset = 0;
  std::uint32_t suffixUnicodeOffset = 0;
};

bool readLinkInfoHeader(const Bytes& info, LinkInfoHeader& h) {
  if (!info.u32(4, h.headerSize) || !info.u32(8, h.flags) || !info.u32(12, h.volumeOffset) ||
      !info.u32(16, h.localOffset) || !info.u32(20, h.networkOffset) || !info.u32(24, h.suffixOffset)) {
    return false;
  }
  if (h.headerSize != kLinkInfoHeaderSizeShort && h.headerSize < kLinkInfoHeaderSizeUnicode) return false;
  if (h.headerSize > info.size()) return false;
  return h.headerSize < kLinkInfoHeaderSizeUnicode ||
         (info.u32(28, h.localUnicodeOffset) && info.u32(32, h.suffixUnicodeOffset));
}

// A text of the link info at offset, replaced by its Unicode form at
// unicodeOffset when that is not 0; both must lie behind the header.
bool readInfoText(const Bytes& info, std::size_t headerSize, std::uint32_t offset, std::uint32_t unicodeOffset,
                  std::u16string& text) {
  if (!isInside(offset, headerSize, info.size()) || !info.ansiText(offset, text)) return false;
  return unicodeOffset == 0 ||
         (isInside(unicodeOffset, headerSize, info.size()) && info.unicodeText(unicodeOffset, text));
}

// The volume ID (checked, then skipped) and the local base path.
bool readLocalBasePath(const Bytes& info, const LinkInfoHeader& h, std::u16string& local) {
  std::uint32_t volumeSize = 0;
  if (!isInside(h.volumeOffset, h.headerSize, info.size()) || !info.u32(h.volumeOffset, volumeSize) ||
      volumeSize < 0x10 || !info.fits(h.volumeOffset, volumeSize)) {
    return false;
  }
  return readInfoText(info, h.headerSize, h.localOffset, h.localUnicodeOffset, local);
}

// The net name of the common network relative link.
bool readNetName(const Bytes& info, const LinkInfoHeader& h, std::u16string& netName) {
  std::uint32_t linkSize = 0;
  if (!isInside(h.networkOffset, h.headerSize, info.size()) || !info.u32(h.networkOffset, linkSize) ||
      linkSize < kNetworkLinkMinSize || !info.fits(h.networkOffset, linkSize)) {
    return false;
  }
  const Bytes network = info.sub(h.networkOffset, linkSize);
  std::uint32_t netNameOffset = 0;
  network.u32(8, netNameOffset);
  // The Unicode offsets follow the fixed part when the name starts later.
  std::uint32_t netNameUnicodeOffset = 0;
  const std::size_t networkHeader = netNameOffset > kNetworkLinkMinSize ? kNetworkLinkMinSize + 8 : kNetworkLinkMinSize;
  if (networkHeader > linkSize) return false;
  if (netNameOffset > kNetworkLinkMinSize && !network.u32(kNetworkLinkMinSize, netNameUnicodeOffset)) return false;
  return readInfoText(network, networkHeader, netNameOffset, netNameUnicodeOffset, netName);
}

// What the link info says of the target.
struct LinkInfo {
  std::u16string localBasePath;
  std::u16string netName;
  std::u16string commonPathSuffix;
};

// The link info at offset, which moves behind it.
bool readLinkInfo(const Bytes& file, std::size_t& offset, LinkInfo& result) {
  std::uint32_t infoSize = 0;
  if (!file.u32(offset, infoSize) || !file.fits(offset, infoSize)) return false;
  const Bytes info = file.sub(offset, infoSize);
  LinkInfoHeader h;
  if (!readLinkInfoHeader(info, h)) return false;
  if ((h.flags & kVolumeIDAndLocalBasePath) != 0 && !readLocalBasePath(info, h, result.localBasePath)) return false;
  if ((h.flags & kCommonNetworkRelativeLinkAndPathSuffix) != 0 && !readNetName(info, h, result.netName)) return false;
  if ((h.flags & (kVolumeIDAndLocalBasePath | kCommonNetworkRelativeLinkAndPathSuffix)) != 0 &&
      !readInfoText(info, h.headerSize, h.suffixOffset, h.suffixUnicodeOffset, result.commonPathSuffix)) {
    return false;
  }
  offset += infoSize;
  return true;
}

// The string data: each text whose flag is set, a 2-byte count of characters
// and the characters, in the order of the targets. offset moves behind them.
bool readStringData(const Bytes& file, std::uint32_t flags, std::size_t& offset,
                    std::span<const std::pair<std::uint32_t, std::u16string*>> targets) {
  const bool unicode = (flags & ShellLink::IsUnicode) != 0;
  for (const auto& [flag, target] : targets) {
    if ((flags & flag) == 0) continue;
    std::uint32_t count = 0;
    if (!file.u16(offset, count) || !file.countedText(offset + 2, count, unicode, *target)) return false;
    offset += 2 + (unicode ? 2 * std::size_t{count} : std::size_t{count});
  }
  return true;
}

// The extra data blocks from offset up to the terminal block (a size below 4)
// or the end of the file, which must then come right after a block. Only the
// environment variables block is read: its target (the Unicode one when it
// has one).
bool readExtraData(const Bytes& file, std::size_t offset, std::u16string& environmentTarget) {
  while (offset != file.size()) {
    std::uint32_t blockSize = 0;
    if (!file.u32(offset, blockSize)) return false;
    if (blockSize < 4) break;
    std::uint32_t signature = 0;
    if (blockSize < 8 || !file.fits(offset, blockSize) || !file.u32(offset + 4, signature)) return false;
    if (signature == ShellLink::ENVIRONMENT_BLOCK_SIGNATURE) {
      if (blockSize != ShellLink::ENVIRONMENT_BLOCK_SIZE) return false;
      const Bytes block = file.sub(offset + 8, kEnvironmentAnsiBytes + kEnvironmentUnicodeBytes);
      std::u16string ansiTarget;
      std::u16string unicodeTarget;
      block.sub(0, kEnvironmentAnsiBytes).ansiText(0, ansiTarget, true);
      block.sub(kEnvironmentAnsiBytes, kEnvironmentUnicodeBytes).unicodeText(0, unicodeTarget, true);
      environmentTarget = unicodeTarget.empty() ? std::move(ansiTarget) : std::move(unicodeTarget);
    }
    offset += blockSize;
  }
  return true;
}

}  // namespace

void ShellLink::clear() { *this = ShellLink(); }

bool ShellLink::parse(const std::uint8_t* data, std::size_t size) {
  clear();
  if (data != nullptr && read(data, size)) return true;
  // read() may have stored link info and strings before it met the error; nothing of a rejected
  // file may remain visible.
  clear();
  return false;
}

bool ShellLink::read(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, size);
  std::uint32_t flags = 0;
  std::size_t offset = 0;
  if (!readHeader(file, flags, offset)) return false;
  if ((flags & HasLinkInfo) != 0) {
    LinkInfo info;
    if (!readLinkInfo(file, offset, info)) return false;
    // A link that forces no link info carries one that must be ignored.
    if ((flags & ForceNoLinkInfo) == 0) {
      localBasePath_ = std::move(info.localBasePath);
      netName_ = std::move(info.netName);
      commonPathSuffix_ = std::move(info.commonPathSuffix);
    }
  }
  const std::pair<std::uint32_t, std::u16string*> strings[] = {
      {HasName, &name_},           {HasRelativePath, &relativePath_}, {HasWorkingDir, &workingDir_},
      {HasArguments, &arguments_}, {HasIconLocation, &iconLocation_},
  };
  if (!readStringData(file, flags, offset, strings)) return false;
  if (!readExtraData(file, offset, environmentTarget_)) return false;
  flags_ = flags;
  return true;
}

// The base path and the suffix are joined as they stand: "C:\base" and "sub" give "C:\basesub".
// Only the share name gets a backslash in between, and none when the suffix is empty.
std::u16string ShellLink::getRawTarget() const {
  if (!environmentTarget_.empty()) return environmentTarget_;
  if (!localBasePath_.empty()) return localBasePath_ + commonPathSuffix_;
  if (!netName_.empty()) return commonPathSuffix_.empty() ? netName_ : netName_ + u"\\" + commonPathSuffix_;
  return {};
}

}  // namespace ORXBASE_NAMESPACE
