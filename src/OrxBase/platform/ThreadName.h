// setThreadName: gives a thread of the process the name under which the
// system and debuggers show it.
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// The thread id as getCurrentThreadId gives it; 0xFFFFFFFF names the calling
// thread. Waits 10 ms first (time for a thread that was just started to be
// known to the system), then names the thread; the name is cut to the
// system's limit (15 bytes of UTF-8 on Linux). A null name, or an id that
// names no thread of the process, changes nothing. Any thread may call it.
ORXBASE_API void setThreadName(std::uint32_t threadId, const char* name);

}  // namespace ORXBASE_NAMESPACE
