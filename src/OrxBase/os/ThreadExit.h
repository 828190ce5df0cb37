// Thread exit notification: a function that runs on every thread that ends
// after having used the library.
//
// A thread has used the library once it has allocated a String (or any
// other C-heap memory of the library), asked for its thread locale, or
// called noteThreadUsesLibrary itself; a module whose threads keep state of
// their own calls noteThreadUsesLibrary when it makes that state. The main
// thread's end is the process's end, which runs no thread-exit function.
#pragma once

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

using ThreadExitFunction = void (*)();

// Starts calling `function` on the exit of every thread that has used the
// library; null stops it. Once stopped, no later thread exit calls anything,
// so the library may unload.
ORXBASE_API void setThreadExitFunction(ThreadExitFunction function) noexcept;

// Marks the calling thread as one that uses the library. Cheap after the
// first call on a thread.
ORXBASE_API void noteThreadUsesLibrary() noexcept;

}  // namespace ORXBASE_NAMESPACE
