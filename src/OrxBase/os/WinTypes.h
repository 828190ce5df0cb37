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

// A window of the library's event loop (os/MessageLoop.h): a number that
// names the window, never dereferenced and never reused, null for "no
// window". A cursor (os/Cursor.h): the address of a cursor image.
struct WindowTag;
using HWND = WindowTag*;
struct CursorImage;
using HCURSOR = const CursorImage*;

// A window object of the application framework. The library only hands it
// on; what it needs of one is the window that it stands for.
class CWnd {
 public:
  CWnd() noexcept = default;
  explicit CWnd(HWND window) noexcept : window_(window) {}
  HWND getSafeHwnd() const noexcept { return window_; }
  void setHwnd(HWND window) noexcept { window_ = window; }

 private:
  HWND window_ = nullptr;
};

}  // namespace Orxv4m8p0i23502t0
