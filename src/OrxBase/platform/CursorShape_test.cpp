/*
 * Checks that a scoped cursor object shows its cursor when constructed and puts the earlier one
 * back when destroyed, and that a shape whose cursor cannot be loaded leaves the shown one alone.
 * The tests open shapes in inner scopes and compare getCursor() with the expected system cursor
 * inside and after them. The shown cursor outlives a test, so the fixture sets it to the arrow
 * before each one.
 */
#include "OrxBase/platform/CursorShape.h"

#include <gtest/gtest.h>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/os/Cursor.h"

namespace ORXBASE_NAMESPACE {
namespace {

class CursorShapes : public ::testing::Test {
 protected:
  void SetUp() override { setCursor(loadSystemCursor(IDC_ARROW)); }
};

TEST_F(CursorShapes, EveryStandardIdShowsItsSystemCursorUntilTheScopeEnds) {
  // The ids have gaps: 32517 to 32641 and 32647 are left out, and the next test takes values from
  // those gaps as ids that do not load.
  for (unsigned id : {32512u, 32513u, 32514u, 32515u, 32516u, 32642u, 32643u, 32644u, 32645u, 32646u, 32648u, 32649u}) {
    {
      CursorShape shape(id, thisModule());
      ASSERT_NE(shape.getCurrentCursor(), nullptr) << id;
      EXPECT_EQ(inqSystemCursorId(getCursor()), id);
      EXPECT_EQ(shape.getPreviousCursor(), loadSystemCursor(IDC_ARROW));
      EXPECT_TRUE(shape.isCursorUpToDate());
    }
    EXPECT_EQ(getCursor(), loadSystemCursor(IDC_ARROW)) << id;
  }
}

TEST_F(CursorShapes, ACursorThatCannotBeLoadedChangesNothing) {
  // The cross instead of the fixture's arrow: a failed shape that fell back to the default arrow
  // would otherwise go unnoticed.
  setCursor(loadSystemCursor(IDC_CROSS));
  for (unsigned id : {0u, 100u, 32511u, 32517u, 32641u, 32647u, 32650u}) {
    {
      CursorShape shape(id, thisModule());
      EXPECT_EQ(shape.getCurrentCursor(), nullptr) << id;
      EXPECT_EQ(shape.getPreviousCursor(), nullptr) << id;
      // A shape without a cursor has nothing to show, so it counts as up to date, yet
      // updateCursor() still returns false.
      EXPECT_TRUE(shape.isCursorUpToDate());
      EXPECT_FALSE(shape.updateCursor());
      EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_CROSS);
    }
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_CROSS);
  }
  CursorShape byName(u"NoSuchCursor", thisModule());
  CursorShape byClass(BaseNode::Class());
  CursorShape byNothing(static_cast<const OrxClass*>(nullptr));
  for (const CursorShape* shape : {&byName, &byClass, &byNothing}) EXPECT_EQ(shape->getCurrentCursor(), nullptr);
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_CROSS);
}

TEST_F(CursorShapes, NestedShapesRestoreInReverseOrder) {
  {
    CursorShape wait(IDC_WAIT, thisModule());
    {
      CursorShape beam(IDC_IBEAM, thisModule());
      EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_IBEAM);
      EXPECT_FALSE(wait.isCursorUpToDate());
    }
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_WAIT);
  }
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_ARROW);
}

TEST_F(CursorShapes, TheDefaultIsTheArrow) {
  setCursor(loadSystemCursor(IDC_HAND));
  {
    CursorShape arrow;
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_ARROW);
  }
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_HAND);
}

TEST_F(CursorShapes, UpdateCursorShowsItsCursorAgain) {
  CursorShape wait(IDC_WAIT, thisModule());
  setCursor(loadSystemCursor(IDC_NO));
  EXPECT_FALSE(wait.isCursorUpToDate());
  EXPECT_TRUE(wait.updateCursor());
  EXPECT_TRUE(wait.isCursorUpToDate());
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_WAIT);
  // The result tells that the cursor is shown, not that it changed: a repeated call returns true
  // as well.
  EXPECT_TRUE(wait.updateCursor());
}

TEST_F(CursorShapes, AssignmentTakesOverALoadedCursorOnly) {
  CursorShape target(IDC_WAIT, thisModule());
  {
    CursorShape missing(32517, thisModule());
    target = missing;
    EXPECT_EQ(inqSystemCursorId(target.getCurrentCursor()), IDC_WAIT);
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_WAIT);
  }
  setCursor(loadSystemCursor(IDC_NO));
  CursorShape hand(IDC_HAND, thisModule());  // previous: the no-entry sign
  setCursor(loadSystemCursor(IDC_CROSS));
  target = hand;
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_HAND);
  EXPECT_EQ(target.getCurrentCursor(), hand.getCurrentCursor());
  // The previous cursor comes from the assigned shape (the no-entry sign), not from what was shown
  // at the assignment (the cross) or what target had saved before.
  EXPECT_EQ(inqSystemCursorId(target.getPreviousCursor()), IDC_NO);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
