/*
 * Loads a cursor from the system or a module and swaps it in for the object's lifetime. The
 * constructors find a handle and pass it to show(), which alone records the earlier and the
 * current cursor for them; the destructor and the update methods work from these two handles.
 */
#include "OrxBase/platform/CursorShape.h"

#include <string_view>

#include "OrxBase/core/Module.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/os/Cursor.h"

namespace ORXBASE_NAMESPACE {
namespace {

bool isStandardCursorId(unsigned id) {
  return (id >= 32512 && id <= 32516) || (id >= 32642 && id <= 32646) || id == 32648 || id == 32649;
}

// The module's localised resources first, then its own file.
template <typename Key>
HCURSOR loadFromModule(const Module& module, Key key) {
  HCURSOR cursor = nullptr;
  if (HINSTANCE resources = module.getResourceModuleHandle()) cursor = loadModuleCursor(resources, key);
  if (!cursor && module.getModuleHandle()) cursor = loadModuleCursor(module.getModuleHandle(), key);
  return cursor;
}

}  // namespace

CursorShape::CursorShape() { show(loadSystemCursor(IDC_ARROW)); }

CursorShape::CursorShape(unsigned cursorId, const Module& module) {
  // A standard number goes to the system and is not looked up in the module, even if the load
  // fails.
  show(isStandardCursorId(cursorId) ? loadSystemCursor(cursorId) : loadFromModule(module, cursorId));
}

CursorShape::CursorShape(const char16_t* cursorName, const Module& module) {
  if (cursorName) show(loadFromModule(module, std::u16string_view(cursorName)));
}

CursorShape::CursorShape(const OrxClass* classDescriptor) {
  if (classDescriptor) {
    show(loadFromModule(classDescriptor->getModule(), std::u16string_view(classDescriptor->getClassName())));
  }
}

CursorShape::~CursorShape() {
  if (previous_) setCursor(previous_);
}

CursorShape& CursorShape::operator=(const CursorShape& other) {
  if (!other.current_) return *this;
  if (this != &other) {
    previous_ = other.previous_;
    current_ = other.current_;
  }
  setCursor(current_);
  return *this;
}

bool CursorShape::updateCursor() {
  if (!current_) return false;
  // Sets the cursor only when another one shows.
  if (getCursor() != current_) setCursor(current_);
  return true;
}

bool CursorShape::isCursorUpToDate() const { return !current_ || getCursor() == current_; }

void CursorShape::show(HCURSOR cursor) {
  // Leaves both handles null after a failed load, so the destructor restores nothing and
  // updateCursor returns false.
  if (!cursor) return;
  // The value returned by setCursor is kept as the cursor to restore.
  previous_ = setCursor(cursor);
  current_ = cursor;
}

}  // namespace ORXBASE_NAMESPACE
