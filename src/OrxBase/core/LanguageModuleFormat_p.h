// The numbers of the language module container (see LanguageModule.h), and
// its reader: the records of a valid image, or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "OrxBase/core/ResourceSource_p.h"

namespace ORXBASE_NAMESPACE::detail {

inline constexpr unsigned char kLanguageModuleMagic[8] = {'O', 'R', 'X', 'L', 'A', 'N', 'G', 0};
inline constexpr std::uint32_t kLanguageModuleVersion = 1;
inline constexpr std::size_t kLanguageModuleHeaderSize = 24;
inline constexpr std::size_t kLanguageModuleEntrySize = 20;
inline constexpr std::uint32_t kLanguageModuleTextFlag = 0x80000000u;
inline constexpr std::size_t kLanguageModuleMaxNameUnits = 255;

// The numbers of a valid header (its table and name area inside an image of
// `size` bytes); nothing for an invalid one. The header is
// kLanguageModuleHeaderSize bytes.
struct LanguageModuleLayout {
  std::uint32_t count;
  std::uint32_t namesOffset;
  std::uint32_t namesSize;
};
std::optional<LanguageModuleLayout> readLanguageModuleHeader(const unsigned char* header, std::size_t size);

// The records of a valid image, their texts kept in names (which must stay
// where it is while the records are used); nothing for an invalid image.
std::optional<std::vector<ResourceRecord>> readLanguageModule(const unsigned char* data, std::size_t size,
                                                               std::deque<std::u16string>& names);

}  // namespace ORXBASE_NAMESPACE::detail
