// ShellLink: a reader of Windows shell link files (".lnk" shortcuts), so that
// paths stored by Windows programs, which may pass through shortcuts, can be
// followed on any platform. It reads the published binary layout directly
// (little-endian throughout) and needs nothing from the system.
//
// Every offset and size in the file is checked against the bytes given: a
// file that is cut short, whose sizes or offsets point outside it or
// disagree with each other, or whose header is not a shell link's, fails to
// parse. No input makes the reader read outside the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ShellLink {
 public:
  // The link flags of the header.
  enum Flags : std::uint32_t {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
    ForceNoLinkInfo = 0x100,
  };

  // The size of the header and of one extra data block that the reader
  // interprets.
  static constexpr std::size_t HEADER_SIZE = 0x4C;
  static constexpr std::uint32_t ENVIRONMENT_BLOCK_SIGNATURE = 0xA0000001;
  static constexpr std::size_t ENVIRONMENT_BLOCK_SIZE = 0x314;

  // Parses a whole link file; false (and this object emptied) when the bytes
  // are not a well-formed shell link. Texts stored in the code page are taken
  // as UTF-8, the library's narrow text; invalid bytes become U+FFFD.
  [[nodiscard]] bool parse(const std::uint8_t* data, std::size_t size);

  std::uint32_t getFlags() const noexcept { return flags_; }
  // The string data, empty when its flag is not set.
  const std::u16string& getName() const noexcept { return name_; }
  const std::u16string& getRelativePath() const noexcept { return relativePath_; }
  const std::u16string& getWorkingDir() const noexcept { return workingDir_; }
  const std::u16string& getArguments() const noexcept { return arguments_; }
  const std::u16string& getIconLocation() const noexcept { return iconLocation_; }
  // From the link info: the local base path (the Unicode form when the file
  // has one), the network share name and the common path suffix.
  const std::u16string& getLocalBasePath() const noexcept { return localBasePath_; }
  const std::u16string& getNetName() const noexcept { return netName_; }
  const std::u16string& getCommonPathSuffix() const noexcept { return commonPathSuffix_; }
  // The target of the environment-variable block, variables unexpanded (its
  // Unicode form, or the code-page form when that one is empty).
  const std::u16string& getEnvironmentTarget() const noexcept { return environmentTarget_; }

  // The target as stored, environment variables not expanded: the
  // environment-variable block's target; else the local base path plus the
  // common path suffix; else the share name, "\" and the suffix. Empty when
  // the link has none of these (a link with only an item ID list is not
  // resolved).
  std::u16string getRawTarget() const;

 private:
  void clear();
  [[nodiscard]] bool read(const std::uint8_t* data, std::size_t size);

  std::uint32_t flags_ = 0;
  std::u16string name_;
  std::u16string relativePath_;
  std::u16string workingDir_;
  std::u16string arguments_;
  std::u16string iconLocation_;
  std::u16string localBasePath_;
  std::u16string netName_;
  std::u16string commonPathSuffix_;
  std::u16string environmentTarget_;
};

}  // namespace ORXBASE_NAMESPACE
