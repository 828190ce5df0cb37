// Mouse cursors: the cursor showing, as state of the seam, and the cursors
// that can be loaded. No display is needed: showing a cursor records it, and
// a program that draws one asks which it is.
//
// The standard cursors are those of the system's numbers (the arrow 32512,
// the text beam 32513, the hourglass 32514, ...); each has one handle for
// the life of the process. When the process starts, the arrow shows.
//
// Other cursors are made from the bytes of a cursor file (the .cur format:
// a directory of images with their hot spots), as modules carry them among
// their resources (platform/CursorShape.h finds them). The cursor keeps its
// own copy of the bytes, which a program that draws cursors reads with
// inqCursorFile. The same bytes give the same handle, which stays valid for
// the life of the process, as shared cursors do.
#pragma once

#include <span>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/WinTypes.h"

namespace ORXBASE_NAMESPACE {

inline constexpr unsigned IDC_ARROW = 32512;
inline constexpr unsigned IDC_IBEAM = 32513;
inline constexpr unsigned IDC_WAIT = 32514;
inline constexpr unsigned IDC_CROSS = 32515;
inline constexpr unsigned IDC_UPARROW = 32516;
inline constexpr unsigned IDC_SIZENWSE = 32642;
inline constexpr unsigned IDC_SIZENESW = 32643;
inline constexpr unsigned IDC_SIZEWE = 32644;
inline constexpr unsigned IDC_SIZENS = 32645;
inline constexpr unsigned IDC_SIZEALL = 32646;
inline constexpr unsigned IDC_NO = 32648;
inline constexpr unsigned IDC_HAND = 32649;

// The standard cursor of a number, null when the number names none.
ORXBASE_API HCURSOR loadSystemCursor(unsigned id) noexcept;
// The number of a standard cursor, 0 for any other handle.
ORXBASE_API unsigned inqSystemCursorId(HCURSOR cursor) noexcept;

// Whether the bytes are a cursor file: a header with type 2 and at least one
// image, every image's bytes inside the file.
ORXBASE_API bool isCursorFile(std::span<const unsigned char> file) noexcept;
// The cursor of a cursor file's bytes, null when they are not a cursor file
// (a header with type 2 and at least one image, every image's bytes inside
// the file) or memory runs out.
ORXBASE_API HCURSOR createCursorFromFile(std::span<const unsigned char> file) noexcept;
// The cursor file of a cursor made by createCursorFromFile; empty for the
// standard cursors and null.
ORXBASE_API std::span<const unsigned char> inqCursorFile(HCURSOR cursor) noexcept;

// Shows a cursor (null: none) and returns the one that showed before.
ORXBASE_API HCURSOR setCursor(HCURSOR cursor) noexcept;
// The cursor showing now, null for none.
ORXBASE_API HCURSOR getCursor() noexcept;

}  // namespace ORXBASE_NAMESPACE
