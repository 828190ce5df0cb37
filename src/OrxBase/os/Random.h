// Random: the kernel's random source, for identifiers and keys that must not
// be guessed or repeat.
#pragma once

#include <cstddef>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Fills size bytes at buffer from the kernel's cryptographic random source.
// Blocks only until the kernel's pool is first initialised after boot.
// Returns false (the buffer's contents then undefined) when the source
// cannot be read.
[[nodiscard]] ORXBASE_API bool fillRandomBytes(void* buffer, std::size_t size) noexcept;

}  // namespace ORXBASE_NAMESPACE
