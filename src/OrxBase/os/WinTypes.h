// Small stand-ins for the platform handle types that the library's
// interfaces carry. They keep the interfaces' shapes; on this platform they
// hold what the library needs of them and nothing more.
#pragma once

namespace Orxv4m8p0i23502t0 {

// Opaque tag type: an instance handle is never dereferenced.
struct ModuleImage;

// A module's instance handle: the load address of its image (executable or
// shared object), or null for "no module".
using HINSTANCE = const ModuleImage*;

// The host framework's per-module state; the library only stores a pointer.
struct AFX_MODULE_STATE;

}  // namespace Orxv4m8p0i23502t0
