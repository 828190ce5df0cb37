// The version resource of a module: who made it, what product it belongs to
// and which version it is. It is compiled into the module as the resource
// of type RT_VERSION with the number 1, a UTF-8 text of "key=value" lines:
//
//   Translation=0409 04b0
//   \StringFileInfo\040904b0\CompanyName=Vandrel
//   \StringFileInfo\040904b0\ProductName=Scanner Suite
//   \StringFileInfo\040904b0\ProductVersion=4.8
//
// "Translation" lists language/code-page pairs (four hexadecimal digits
// each) for which string items exist; an item's key is its query path,
// "\StringFileInfo\" + language and code page + "\" + item name. Lines
// without "=" are ignored; keys are matched exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

struct VersionTranslation {
  std::uint16_t language;
  std::uint16_t codePage;
};

// The pairs of the "Translation" line, in their order; empty without one.
ORXBASE_API std::vector<VersionTranslation> versionTranslations(std::string_view resource);
// The value of the item with this query path, or nothing.
ORXBASE_API std::optional<std::u16string> versionQueryValue(std::string_view resource, std::u16string_view path);

}  // namespace ORXBASE_NAMESPACE
