// The system part of the library's lock, behind the portable logic of
// CriticalSection.cpp.
#pragma once

#include <cstdint>

namespace Orxv4m8p0i23502t0::detail {

// A value that identifies the calling thread among the live threads of the
// process; never 0.
std::uintptr_t currentThreadToken() noexcept;

}  // namespace Orxv4m8p0i23502t0::detail
