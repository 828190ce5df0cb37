/*
 * Checks the table of modes and halves through the static isHalfUsed, then the mode as stored in
 * an object: its default, a value outside the enumeration, and its transfer by copy and
 * assignment.
 */
#include "OrxBase/scan/ScanLineCodeInfo.h"

#include <gtest/gtest.h>

#include <string_view>

#include "OrxBase/core/SmartPtr.h"

namespace ORXBASE_NAMESPACE {
namespace {

using Mode = ScanLineCodeInfo::ColOperationMode;

// The mode is an int so that the table can also hold values without an enumerator.
struct HalfCase {
  int mode;
  bool firstHalf;
  bool secondHalf;
};

TEST(ScanLineCodeInfo, IsHalfUsedTellsTheHalvesOfEachMode) {
  // SecondHalfOnly fails the test for half 0 and passes the one for half 1; 5 and -1 equal neither
  // excluded mode, so both halves count.
  const HalfCase cases[] = {
      {ScanLineCodeInfo::BothHalves, true, true},
      {ScanLineCodeInfo::FirstHalfOnly, true, false},
      {ScanLineCodeInfo::SecondHalfOnly, false, true},
      // Values outside the enumeration use both halves.
      {5, true, true},
      {-1, true, true},
  };
  for (const HalfCase& c : cases) {
    // The enumeration has a fixed 32-bit underlying type, so converting 5 or -1 is well defined
    // and keeps the value.
    const Mode mode = static_cast<Mode>(c.mode);
    EXPECT_EQ(ScanLineCodeInfo::isHalfUsed(mode, 0), c.firstHalf) << c.mode;
    EXPECT_EQ(ScanLineCodeInfo::isHalfUsed(mode, 1), c.secondHalf) << c.mode;
    // Any half other than 0 counts as the second.
    EXPECT_EQ(ScanLineCodeInfo::isHalfUsed(mode, 7), c.secondHalf) << c.mode;
  }
}

TEST(ScanLineCodeInfo, StartsWithBothHalvesAndCopiesTheMode) {
  SmartPtr<ScanLineCodeInfo> info = makeNode<ScanLineCodeInfo>();
  EXPECT_EQ(info->getColOperationMode(), ScanLineCodeInfo::BothHalves);
  info->setColOperationMode(static_cast<Mode>(9));
  EXPECT_EQ(info->getColOperationMode(), 9) << "stored unchecked";
  info->setColOperationMode(ScanLineCodeInfo::SecondHalfOnly);

  SmartPtr<ScanLineCodeInfo> copy = makeNode<ScanLineCodeInfo>(*info);
  EXPECT_EQ(copy->getColOperationMode(), ScanLineCodeInfo::SecondHalfOnly);
  // The count belongs to the object, not to its contents: the copy has one owner, whatever the
  // source has.
  EXPECT_EQ(copy->getRefCounter(), 1u);
  // Starts from BothHalves, so the mode found after the assignment must have come from info.
  SmartPtr<ScanLineCodeInfo> assigned = makeNode<ScanLineCodeInfo>();
  *assigned = *info;
  EXPECT_EQ(assigned->getColOperationMode(), ScanLineCodeInfo::SecondHalfOnly);
  EXPECT_EQ(std::u16string_view(assigned->getClassName()), u"ScanLineCodeInfo");
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
