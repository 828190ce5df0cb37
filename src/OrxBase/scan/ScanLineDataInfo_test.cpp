/*
 * Checks which parts of a line's side information survive a copy, an assignment and destruction.
 * One helper builds an object with its values set, and two comparison helpers split the state as
 * the class does, into what travels with a copy and what stays with the object. Reference counts
 * read between the steps show when the snapshots gain or lose a holder, and a subclass that counts
 * its destructions shows when the last one lets go.
 */
#include "OrxBase/scan/ScanLineDataInfo.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ORXBASE_NAMESPACE {
namespace {

using SnapShots = ScanLineDataInfo::EncoderSnapShots;

// Every value away from its default, with the given snapshots.
ScanLineDataInfo filled(SmartPtr<SnapShots> snapShots) {
  ScanLineDataInfo info;
  for (int i = 0; i < ScanLineDataInfo::NUM_CARRIED64; ++i) info.setCarried64(i, 0x1000 + i);
  info.setCarried32(77);
  for (int p = 0; p < ScanLineDataInfo::NUM_PAIRS; ++p) {
    info.setPairValue(p, 0, static_cast<unsigned short>(10 + p));
    info.setPairValue(p, 1, static_cast<unsigned short>(20 + p));
  }
  info.setFloatValue(2.5f);
  info.setEncoderSnapShots(std::move(snapShots));
  return info;
}

void expectCarriedOf(const ScanLineDataInfo& a, const ScanLineDataInfo& b) {
  for (int i = 0; i < ScanLineDataInfo::NUM_CARRIED64; ++i) EXPECT_EQ(a.getCarried64(i), b.getCarried64(i)) << i;
  EXPECT_EQ(a.getCarried32(), b.getCarried32());
  EXPECT_EQ(a.getEncoderSnapShots(), b.getEncoderSnapShots());
}

// first and second are the values expected in pair 0, and pair p must hold p more: 10 and 20
// require 12 and 22 in pair 2. A 0 instead requires 0 in every pair.
void expectPairsAndFloat(const ScanLineDataInfo& info, unsigned short first, unsigned short second, float value) {
  for (int p = 0; p < ScanLineDataInfo::NUM_PAIRS; ++p) {
    EXPECT_EQ(info.getPairValue(p, 0), first ? first + p : 0) << p;
    EXPECT_EQ(info.getPairValue(p, 1), second ? second + p : 0) << p;
  }
  EXPECT_EQ(info.getFloatValue(), value);
}

TEST(ScanLineDataInfo, NullValIsTheDefaultState) {
  const ScanLineDataInfo& info = ScanLineDataInfo::nullVal;
  for (int i = 0; i < ScanLineDataInfo::NUM_CARRIED64; ++i) EXPECT_EQ(info.getCarried64(i), 0u);
  EXPECT_EQ(info.getCarried32(), 0u);
  expectPairsAndFloat(info, 0, 0, -1.0f);
  EXPECT_EQ(info.getEncoderSnapShots(), nullptr);
}

TEST(ScanLineDataInfo, ACopyTakesTheCarriedValuesButStartsItsOwnPairsAndFloat) {
  SmartPtr<SnapShots> a = makeNode<SnapShots>();
  const ScanLineDataInfo source = filled(a);
  // The two holders are a and source: filled moves its parameter's reference on into the object.
  EXPECT_EQ(a->getRefCounter(), 2u);
  const ScanLineDataInfo copy(source);
  expectCarriedOf(copy, source);
  expectPairsAndFloat(copy, 0, 0, -1.0f);
  EXPECT_EQ(a->getRefCounter(), 3u);
}

TEST(ScanLineDataInfo, AssignmentKeepsTheTargetsPairsAndFloatAndMovesTheReference) {
  SmartPtr<SnapShots> a = makeNode<SnapShots>();
  SmartPtr<SnapShots> b = makeNode<SnapShots>();
  ScanLineDataInfo source = filled(a);
  // Both objects are filled alike, so without this difference an assignment that copied the pairs
  // would go unnoticed. The target must still read 10 here, not 500.
  source.setPairValue(0, 0, 500);
  ScanLineDataInfo target = filled(b);
  ASSERT_EQ(b->getRefCounter(), 2u);
  target = source;
  expectCarriedOf(target, source);
  expectPairsAndFloat(target, 10, 20, 2.5f);
  EXPECT_EQ(b->getRefCounter(), 1u) << "the previous snapshots are released";
  // Held by a, source and target.
  EXPECT_EQ(a->getRefCounter(), 3u);

  const ScanLineDataInfo& alias = target;
  target = alias;
  EXPECT_EQ(a->getRefCounter(), 3u) << "assigning to itself keeps the reference";
  EXPECT_EQ(target.getEncoderSnapShots(), a);
}

// Counts its destructions.
class CountedSnapShots : public SnapShots {
 public:
  explicit CountedSnapShots(int& destroyed) : destroyed_(destroyed) {}

 protected:
  ~CountedSnapShots() override { ++destroyed_; }

 private:
  // Refers to the test's own counter, which must outlive the last holder.
  int& destroyed_;
};

TEST(ScanLineDataInfo, TheLastHolderReleasesTheSnapshots) {
  int destroyed = 0;
  {
    ScanLineDataInfo info;
    info.setEncoderSnapShots(makeNode<CountedSnapShots>(destroyed));
    info.getEncoderSnapShots()->getSequence().push_back({1, 2, 3});
    info.getEncoderSnapShots()->getList().push_back({4, 5, 6});
    {
      const ScanLineDataInfo copy(info);
      // Leaves the copy as the only holder, so the end of the inner block takes destroyed from 0
      // to 1.
      info.setEncoderSnapShots(nullptr);
      EXPECT_EQ(info.getEncoderSnapShots(), nullptr);
      EXPECT_EQ(destroyed, 0) << "the copy still holds them";
    }
    EXPECT_EQ(destroyed, 1);
    // Gives info something to release again when its own block ends.
    info.setEncoderSnapShots(makeNode<CountedSnapShots>(destroyed));
  }
  EXPECT_EQ(destroyed, 2) << "the destructor releases the reference";
}

TEST(ScanLineDataInfo, SnapshotsAreDescribedWithTheirOwnersName) {
  // Held through the base type, so the name has to come from the object itself.
  SmartPtr<BaseNode> node = makeNode<SnapShots>();
  EXPECT_EQ(std::u16string_view(node->getClassName()), u"ScanLineDataInfo::EncoderSnapShots");
  EXPECT_EQ(SnapShots::Class()->getBaseClass(), BaseNode::Class());
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
