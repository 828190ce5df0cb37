// The library's load and unload steps that the start-up takes for the
// module registry: the attach marker and the thread-exit callbacks' lock.
#pragma once

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {

// First of the load: from here on atexit_thread accepts registrations.
void beginLibraryAttach() noexcept;
// Last of the load: the callbacks' lock exists and thread exits run them.
void endLibraryAttach();
// First of the unload: the lock goes; later thread exits run nothing.
void beginLibraryDetach() noexcept;

}  // namespace ORXBASE_NAMESPACE
