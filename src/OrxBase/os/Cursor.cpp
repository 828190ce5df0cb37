#include "OrxBase/os/Cursor.h"

#include <atomic>
#include <iterator>

namespace ORXBASE_NAMESPACE {

// A standard cursor: its number is all there is to it here.
struct CursorImage {
  unsigned id;
};

namespace {

constexpr CursorImage systemCursors[] = {
    {IDC_ARROW},    {IDC_IBEAM},  {IDC_WAIT},   {IDC_CROSS},   {IDC_UPARROW}, {IDC_SIZENWSE},
    {IDC_SIZENESW}, {IDC_SIZEWE}, {IDC_SIZENS}, {IDC_SIZEALL}, {IDC_NO},      {IDC_HAND},
};

std::atomic<HCURSOR> showing{&systemCursors[0]};

}  // namespace

HCURSOR loadSystemCursor(unsigned id) noexcept {
  for (const CursorImage& cursor : systemCursors) {
    if (cursor.id == id) return &cursor;
  }
  return nullptr;
}

unsigned inqSystemCursorId(HCURSOR cursor) noexcept {
  const CursorImage* first = std::begin(systemCursors);
  const CursorImage* last = std::end(systemCursors);
  for (const CursorImage* it = first; it != last; ++it) {
    if (it == cursor) return it->id;
  }
  return 0;
}

HCURSOR loadModuleCursor(HINSTANCE, unsigned) noexcept { return nullptr; }

HCURSOR loadModuleCursor(HINSTANCE, std::u16string_view) noexcept { return nullptr; }

HCURSOR setCursor(HCURSOR cursor) noexcept { return showing.exchange(cursor); }

HCURSOR getCursor() noexcept { return showing.load(); }

}  // namespace ORXBASE_NAMESPACE
