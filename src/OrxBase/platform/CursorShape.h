// CursorShape: shows another mouse cursor for the lifetime of a scope.
//
//   {
//     CursorShape wait(IDC_WAIT, thisModule());   // the hourglass
//     ...                                         // long work
//   }                                             // the earlier cursor again
//
// Construction loads a cursor and shows it, remembering the cursor that was
// showing; destruction shows that one again, so nested shapes restore in
// reverse order. The standard cursor numbers (32512 to 32516, 32642 to 32646,
// 32648 and 32649; see os/Cursor.h) give the system's cursors; any other
// number, and every name, is looked up among the module's resources, first
// in its resource module (the language module when one is loaded), then in
// the module's own file. A cursor that cannot be loaded changes nothing.
// Cursors belong to the user-interface thread.
#pragma once

#include "OrxBase/base/Export.h"
#include "OrxBase/os/WinTypes.h"

namespace ORXBASE_NAMESPACE {

class Module;
class OrxClass;

class ORXBASE_API CursorShape {
 public:
  // The standard arrow.
  CursorShape();
  CursorShape(unsigned cursorId, const Module& module);
  CursorShape(const char16_t* cursorName, const Module& module);
  // The cursor named like the class, from the class's module.
  explicit CursorShape(const OrxClass* classDescriptor);
  // Shows the cursor that showed before this one, if there was one.
  ~CursorShape();

  // Meant for a scope: a copy would restore the earlier cursor twice.
  CursorShape(const CursorShape&) = delete;
  // Takes over the other's cursors and shows its cursor, if it has one;
  // otherwise changes nothing.
  CursorShape& operator=(const CursorShape& other);

  // Shows this object's cursor again if another one shows; false when this
  // object has no cursor.
  bool updateCursor();
  // True when this object has no cursor or its cursor is the one showing.
  bool isCursorUpToDate() const;

  HCURSOR getPreviousCursor() const noexcept { return previous_; }
  HCURSOR getCurrentCursor() const noexcept { return current_; }

 private:
  void show(HCURSOR cursor);

  HCURSOR previous_ = nullptr;
  HCURSOR current_ = nullptr;
};

}  // namespace ORXBASE_NAMESPACE
