// Resource names and types: a text, or a number in the integer-resource
// form (a pointer value below 0x10000).
#pragma once

#include <cstdint>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {

using ResourceName = const char16_t*;

inline ResourceName makeIntResource(unsigned id) noexcept {
  // The integer-resource form is a number in a pointer's place.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<ResourceName>(static_cast<std::uintptr_t>(id & 0xFFFFu));
}
// Whether a name is a number (null counts as the number 0, which names no
// resource).
inline bool isIntResource(ResourceName name) noexcept { return reinterpret_cast<std::uintptr_t>(name) < 0x10000u; }
inline unsigned intResourceId(ResourceName name) noexcept {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name));
}

// The numbered resource types that the library knows.
inline constexpr unsigned RT_STRING = 6;         // one text of a string table, named by its id (UTF-8)
inline constexpr unsigned RT_RCDATA = 10;        // bytes without a meaning of their own
inline constexpr unsigned RT_GROUP_CURSOR = 12;  // a cursor: the bytes of a .cur file (platform/CursorShape.h)
inline constexpr unsigned RT_VERSION = 16;       // the version resource (platform/VersionInfo.h)

// A resource type as the lookups take it: a text (u"METADATA") or a number
// (RT_STRING).
class ResourceType {
 public:
  ResourceType(const char16_t* name) noexcept : value_(name) {}
  ResourceType(unsigned id) noexcept : value_(makeIntResource(id)) {}
  ResourceName get() const noexcept { return value_; }

 private:
  ResourceName value_;
};

}  // namespace ORXBASE_NAMESPACE
