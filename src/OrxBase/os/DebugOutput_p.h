// The system part of the debugger output channel, behind the portable code
// of DebugOutput.cpp.
#pragma once

#include <cstddef>
#include <string_view>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::detail {

// The lock of the process-wide sink: shared while a message is sent,
// exclusive while a sink is installed. Usable at any time, also while
// statics are constructed and destroyed.
void lockDebugOutputSinkShared() noexcept;
void lockDebugOutputSinkExclusive() noexcept;
void unlockDebugOutputSink() noexcept;

int standardErrorDescriptor() noexcept;
// A descriptor appending to the file at path (made if missing), or -1.
// Allocates nothing.
int openForAppending(std::string_view path) noexcept;
// The first bytes of this process's status text (/proc/self/status) in
// buffer, up to capacity; their number, 0 when it cannot be read.
std::size_t readProcessStatus(char* buffer, std::size_t capacity) noexcept;

}  // namespace ORXBASE_NAMESPACE::detail
