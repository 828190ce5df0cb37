// The portable rules of the registry stores: splitting and checking paths,
// and the file names that stand for key names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::registry_detail {

// The components of a key path below a parent: empty for the parent itself,
// nothing at all when a component is not a valid key name. One '\' at the
// end is allowed.
std::optional<std::vector<std::u16string_view>> splitKeyPath(std::u16string_view path);

// A key's directory name: the UTF-8 form of its name with each '%' written
// "%25" and each '/' "%2F" (a name without either keeps its UTF-8 form, so
// stores written before '/' was allowed read as they were). No directory
// name of a key holds a '/', and "." and ".." are no key names, so a name
// never leads outside its parent's directory. The store's own files
// ("%values.reg", "%values.tmp") start with a bare '%', so no key can be
// given their names.
std::string directoryNameFromKeyName(std::u16string_view name);
// The key name of a directory name; nothing when the name is not one that
// directoryNameFromKeyName gives for a valid key name.
std::optional<std::u16string> keyNameFromDirectoryName(std::string_view name);

inline constexpr const char* valuesFileName = "%values.reg";
inline constexpr const char* temporaryValuesFileName = "%values.tmp";

// Joins a display path of a key and a component ("HKEY_CURRENT_USER\A\B").
std::u16string joinKeyPath(std::u16string_view path, std::u16string_view component);

}  // namespace ORXBASE_NAMESPACE::registry_detail
