// Module images: the executable and shared objects loaded into the process.
// A module is known by its instance handle, the load address of its image.
#pragma once

#include <string>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/WinTypes.h"

namespace ORXBASE_NAMESPACE {

// The handle of the module whose image contains the given code or data
// address, or null when no loaded module contains it.
ORXBASE_API HINSTANCE moduleHandleFromAddress(const void* address);

// The native file path of a loaded module (UTF-8), or an empty text when the
// handle is null or names no loaded module. The main executable's path comes
// from the kernel, since the loader knows it only by an empty name.
ORXBASE_API std::string modulePathFromHandle(HINSTANCE module);

// The handle of the program's own executable module.
ORXBASE_API HINSTANCE programModuleHandle();

}  // namespace ORXBASE_NAMESPACE
