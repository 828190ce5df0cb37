// The reader of the language module container (see LanguageModule.h, and
// its byte layout in LanguageModuleLayout_p.h): the records of a valid
// image, or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "OrxBase/core/LanguageModuleLayout_p.h"
#include "OrxBase/core/ResourceSource_p.h"

namespace ORXBASE_NAMESPACE::detail {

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
