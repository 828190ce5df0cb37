// Thread names as the system and debuggers show them (ps, top, gdb, the
// kernel's /proc/<pid>/task/<tid>/comm).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// The longest name that the system keeps, in bytes of UTF-8.
inline constexpr std::size_t maxThreadNameBytes = 15;

// Names a thread of this process (by its identifier, getCurrentThreadId in
// os/MessageLoop.h). A longer name is cut to maxThreadNameBytes without
// splitting a character. False when the process has no such thread or the
// system refused.
ORXBASE_API bool setSystemThreadName(std::uint32_t threadId, std::string_view name);
// The name of a thread of this process; empty when it has none or there is
// no such thread.
ORXBASE_API std::string getSystemThreadName(std::uint32_t threadId);

}  // namespace ORXBASE_NAMESPACE
