// Small stand-ins for the platform handle types that the library's
// interfaces carry. They keep the interfaces' shapes; on this platform they
// hold what the library needs of them and nothing more.
#pragma once

#include <cstdint>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {

// Opaque tag type: an instance handle is never dereferenced.
struct ModuleImage;

// A module's instance handle: the load address of its image (executable or
// shared object), or null for "no module".
using HINSTANCE = const ModuleImage*;

// A registry key handle: one of the predefined roots, which keep their
// handle values, or a key that the registry store opened (RegistryStore.h).
// The null handle is no key.
struct HKEY {
  std::uintptr_t value = 0;
  friend constexpr bool operator==(HKEY a, HKEY b) noexcept = default;
};
inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};
inline constexpr HKEY HKEY_USERS{0x80000003u};

// A window of the library's event loop (os/MessageLoop.h): a number that
// names the window, never dereferenced and never reused, null for "no
// window". A cursor (os/Cursor.h): the address of a cursor image.
struct WindowTag;
using HWND = WindowTag*;
struct CursorImage;
using HCURSOR = const CursorImage*;

// A window object of the application framework (such as the application's
// main window); opaque: the library only hands it on.
class CWnd;

// The host framework's per-module state; the library only stores a pointer.
struct AFX_MODULE_STATE;

}  // namespace ORXBASE_NAMESPACE
