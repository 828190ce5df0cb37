// The system part of the character classes, behind the portable ASCII table
// of CharClass.cpp.
#pragma once

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::detail {

enum class UnicodeClass { Alnum, Alpha, Graph, Space };

// Whether the system's Unicode classes put the code unit (not ASCII, not a
// surrogate) into the class; false when the system has no such classes.
bool hasUnicodeClass(char16_t c, UnicodeClass kind) noexcept;
// Whether the system has Unicode character classes at all.
bool hasUnicodeCharClassSource() noexcept;

}  // namespace ORXBASE_NAMESPACE::detail
