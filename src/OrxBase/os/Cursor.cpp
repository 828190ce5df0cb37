#include "OrxBase/os/Cursor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <list>
#include <new>
#include <vector>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/os/Mutex.h"

namespace ORXBASE_NAMESPACE {

// A standard cursor is its number; a cursor made from a file has the number
// 0 and its file's bytes.
struct CursorImage {
  unsigned id;
  std::vector<unsigned char> file = {};
};

namespace {

const CursorImage systemCursors[] = {
    {IDC_ARROW},    {IDC_IBEAM},  {IDC_WAIT},   {IDC_CROSS},   {IDC_UPARROW}, {IDC_SIZENWSE},
    {IDC_SIZENESW}, {IDC_SIZEWE}, {IDC_SIZENS}, {IDC_SIZEALL}, {IDC_NO},      {IDC_HAND},
};

std::atomic<HCURSOR> showing{&systemCursors[0]};

std::uint32_t little(std::span<const unsigned char> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

// The cursors made from files; they live as long as the process.
struct FileCursors {
  Mutex mutex;
  std::list<CursorImage> cursors ORX_GUARDED_BY(mutex);
};

FileCursors& fileCursors() {
  static NoDestructor<FileCursors> cursors;
  return *cursors;
}

}  // namespace

// A cursor file: a 6-byte header (0, type 2, image count), then one 16-byte
// entry per image (size, colours, hot spot, byte count, offset) whose bytes
// lie behind the directory and inside the file.
bool isCursorFile(std::span<const unsigned char> file) noexcept {
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  if (file.size() < kHeader || little(file, 0, 2) != 0 || little(file, 2, 2) != 2) return false;
  const std::size_t count = little(file, 4, 2);
  const std::size_t directoryEnd = kHeader + count * kEntry;
  if (count == 0 || directoryEnd > file.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeader + i * kEntry;
    const std::size_t size = little(file, entry + 8, 4);
    const std::size_t offset = little(file, entry + 12, 4);
    if (size == 0 || offset < directoryEnd || offset > file.size() || size > file.size() - offset) return false;
  }
  return true;
}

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

HCURSOR createCursorFromFile(std::span<const unsigned char> file) noexcept {
  if (!isCursorFile(file)) return nullptr;
  FileCursors& all = fileCursors();
  const LockGuard lock(all.mutex);
  for (const CursorImage& cursor : all.cursors) {
    if (std::equal(cursor.file.begin(), cursor.file.end(), file.begin(), file.end())) return &cursor;
  }
  try {
    return &all.cursors.emplace_back(CursorImage{0, std::vector<unsigned char>(file.begin(), file.end())});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::span<const unsigned char> inqCursorFile(HCURSOR cursor) noexcept {
  if (cursor == nullptr) return {};
  return cursor->file;
}

HCURSOR setCursor(HCURSOR cursor) noexcept { return showing.exchange(cursor); }

HCURSOR getCursor() noexcept { return showing.load(); }

}  // namespace ORXBASE_NAMESPACE
