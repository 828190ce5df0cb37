#include "OrxBase/platform/CursorShape.h"

#include <cstdint>
#include <span>

#include "OrxBase/core/Module.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/ResourceName.h"
#include "OrxBase/os/Cursor.h"

namespace ORXBASE_NAMESPACE {
namespace {

bool isStandardCursorId(unsigned id) {
  return (id >= 32512 && id <= 32516) || (id >= 32642 && id <= 32646) || id == 32648 || id == 32649;
}

// The module's localised resources first, then its own: a language module
// whose resource is no cursor file does not hide the module's own.
template <typename Key>
HCURSOR loadFromModule(const Module& module, const Key& key) {
  for (bool useSatellite : {true, false}) {
    std::uint32_t language = 0;  // the thread's
    const auto [data, size] = module.getResource(key, RT_GROUP_CURSOR, useSatellite, &language);
    if (data == nullptr) continue;
    if (HCURSOR cursor = createCursorFromFile(std::span<const unsigned char>(data, size))) return cursor;
  }
  return nullptr;
}

}  // namespace

HCURSOR loadModuleCursor(const Module& module, unsigned id) { return loadFromModule(module, id); }

HCURSOR loadModuleCursor(const Module& module, const char16_t* name) {
  return name ? loadFromModule(module, String(name)) : nullptr;
}

CursorShape::CursorShape() { show(loadSystemCursor(IDC_ARROW)); }

CursorShape::CursorShape(unsigned cursorId, const Module& module) {
  show(isStandardCursorId(cursorId) ? loadSystemCursor(cursorId) : loadModuleCursor(module, cursorId));
}

CursorShape::CursorShape(const char16_t* cursorName, const Module& module) {
  show(loadModuleCursor(module, cursorName));
}

CursorShape::CursorShape(const OrxClass* classDescriptor) {
  if (classDescriptor) {
    show(loadModuleCursor(classDescriptor->getModule(), classDescriptor->getClassName()));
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
  if (getCursor() != current_) setCursor(current_);
  return true;
}

bool CursorShape::isCursorUpToDate() const { return !current_ || getCursor() == current_; }

void CursorShape::show(HCURSOR cursor) {
  if (!cursor) return;
  previous_ = setCursor(cursor);
  current_ = cursor;
}

}  // namespace ORXBASE_NAMESPACE
