/*
 * Tests the coding parameters: the defaults that a sensor mode brings, copying, the setters, the
 * class description, and the text form written and read back. Two shared tables hold the expected
 * values, defaultsBySensorMode for construction and reset and infoTexts for the round trip through
 * text. setUnusual moves the fields off their defaults first, so that a reset or copy that leaves
 * one out shows up in expectDefaults or expectSameFields. ScanPtCodeInfo objects live on the heap
 * under a SmartPtr, because their destructor is protected and several tests look at the reference
 * count.
 */
#include "OrxBase/scan/ScanPtCodeInfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/text/StringTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Opens the protected helpers for the tests.
class OpenCodeInfo : public ScanPtCodeInfo {
 public:
  using ScanPtCodeInfo::init;
  using ScanPtCodeInfo::resetParam;
  using ScanPtCodeInfo::ScanPtCodeInfo;
  // The using-declaration names the base's member, so the pointer has type void
  // (ScanPtCodeInfo::*)(int) and applies to a plain ScanPtCodeInfo; no cast to OpenCodeInfo is
  // needed.
  static void resetParamOf(ScanPtCodeInfo& info, int sensorMode) { (info.*&OpenCodeInfo::resetParam)(sensorMode); }
};

// The mode passed in and the mode read back are separate fields because they differ for unknown
// modes: 7 goes in, 0 is stored.
struct Defaults {
  int sensorModeGiven;
  int sensorModeStored;
  double fact[5];
  int range[5];
};

// The row of mode 0 must stay first: other tests take element 0 as the expected result of default
// construction and of init(nullptr).
const std::vector<Defaults> defaultsBySensorMode = {
    {0, 0, {1, 10, 100, 0, 0}, {2048, 16384, 131072, 0, 0}},
    {1, 1, {1, 10, 10, 0, 0}, {2048, 16384, 16384, 0, 0}},
    {2, 2, {1, 10, 10, 10, 10}, {2048, 16384, 16384, 16384, 16384}},
    // Unknown sensor modes get the defaults of mode 0 and are stored as 0.
    {7, 0, {1, 10, 100, 0, 0}, {2048, 16384, 131072, 0, 0}},
    {-1, 0, {1, 10, 100, 0, 0}, {2048, 16384, 131072, 0, 0}},
    {3, 0, {1, 10, 100, 0, 0}, {2048, 16384, 131072, 0, 0}},
};

void expectDefaults(const ScanPtCodeInfo& info, const Defaults& d) {
  EXPECT_EQ(info.getDataMode(), 0);
  EXPECT_EQ(info.getDistOffset(), 650.0);
  // Compared as bits, so a neighbouring double that prints alike in fewer digits would still fail.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(info.getDistFactor()), 0x40176A363B256FFCu);
  EXPECT_EQ(info.getSensorMode(), d.sensorModeStored);
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(info.getRawDistFact()[i], d.fact[i]) << "channel " << i;
    EXPECT_EQ(info.getRawDistRange()[i], d.range[i]) << "channel " << i;
  }
}

// Every field away from every default.
void setUnusual(ScanPtCodeInfo& info) {
  info.setDataMode(2);
  SVec5d<double> fact;
  SVec5d<int> range;
  for (unsigned i = 0; i < 5; ++i) {
    // Gives 0.25, 0.5, 0.75, 1 and 1.25. Quarters are exact in binary and short in decimal, so
    // infoTexts can spell them out, and each differs from the defaults of its own channel in all
    // three sensor modes.
    fact[i] = 0.25 * (i + 1);
    range[i] = 100 + static_cast<int>(i);
  }
  info.setRawDistFact(fact);
  info.setRawDistRange(range);
  info.setDistOffset(-3.5);
  info.setDistFactor(0.125);
  info.setSensorMode(9);
}

// Doubles are compared by value here, so -0.0 and 0.0 count as equal; a caller that cares about
// the sign of zero has to check it separately.
void expectSameFields(const ScanPtCodeInfo& a, const ScanPtCodeInfo& b) {
  EXPECT_EQ(a.getDataMode(), b.getDataMode());
  EXPECT_TRUE(a.getRawDistFact() == b.getRawDistFact());
  EXPECT_TRUE(a.getRawDistRange() == b.getRawDistRange());
  EXPECT_EQ(a.getDistOffset(), b.getDistOffset());
  EXPECT_EQ(a.getDistFactor(), b.getDistFactor());
  EXPECT_EQ(a.getSensorMode(), b.getSensorMode());
}

TEST(ScanPtCodeInfo, ConstructionSetsTheDefaultsOfTheSensorMode) {
  for (const Defaults& d : defaultsBySensorMode) {
    SCOPED_TRACE(d.sensorModeGiven);
    SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(d.sensorModeGiven);
    EXPECT_EQ(info->getRefCounter(), 1u);
    expectDefaults(*info, d);
  }
  SmartPtr<ScanPtCodeInfo> byDefault = makeNode<ScanPtCodeInfo>();
  expectDefaults(*byDefault, defaultsBySensorMode[0]);
}

TEST(ScanPtCodeInfo, ResetParamRestoresTheDefaultsOverAnyChange) {
  for (const Defaults& d : defaultsBySensorMode) {
    SCOPED_TRACE(d.sensorModeGiven);
    // A new object for each row, so no row can pass on what the one before it left behind.
    SmartPtr<OpenCodeInfo> info = makeNode<OpenCodeInfo>(2);
    setUnusual(*info);
    info->resetParam(d.sensorModeGiven);
    expectDefaults(*info, d);
  }
}

TEST(ScanPtCodeInfo, InitCopiesAllSixFieldsOrSetsSensorModeZeroFromNull) {
  SmartPtr<OpenCodeInfo> source = makeNode<OpenCodeInfo>();
  setUnusual(*source);
  SmartPtr<OpenCodeInfo> target = makeNode<OpenCodeInfo>(1);
  target->init(source.get());
  expectSameFields(*target, *source);
  // The target now holds the unusual values, so the null case has to overwrite all six fields to
  // pass.
  target->init(nullptr);
  expectDefaults(*target, defaultsBySensorMode[0]);
}

TEST(ScanPtCodeInfo, CopiesTakeTheFieldsButNotTheReferenceCount) {
  SmartPtr<ScanPtCodeInfo> source = makeNode<ScanPtCodeInfo>();
  setUnusual(*source);
  // A second holder raises the count to 2, which makes a wrongly copied count visible: the copy
  // below would start at 2 instead of 0.
  SmartPtr<ScanPtCodeInfo> extra = source;
  ASSERT_EQ(source->getRefCounter(), 2u);

  // Created with plain new, since the count has to be read before a SmartPtr holds the object;
  // held then takes it over and releases it.
  auto* copy = new ScanPtCodeInfo(*source);
  EXPECT_EQ(copy->getRefCounter(), 0u);
  SmartPtr<ScanPtCodeInfo> held = copy;
  expectSameFields(*copy, *source);

  SmartPtr<ScanPtCodeInfo> assigned = makeNode<ScanPtCodeInfo>(2);
  *assigned = *source;
  expectSameFields(*assigned, *source);
  // Assignment leaves the target with its own single holder; taking over the source's count would
  // give 2.
  EXPECT_EQ(assigned->getRefCounter(), 1u);
  EXPECT_EQ(source->getRefCounter(), 2u);
}

TEST(ScanPtCodeInfo, SettersStoreWhatTheyAreGiven) {
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
  info->setDataMode(-17);
  info->setSensorMode(12345);
  info->setDistFactor(-0.0);
  EXPECT_EQ(info->getDataMode(), -17);
  EXPECT_EQ(info->getSensorMode(), 12345);
  // -0.0 == 0.0 holds, so only the sign bit shows that the value was stored unchanged.
  EXPECT_TRUE(std::signbit(info->getDistFactor()));
}

TEST(ScanPtCodeInfo, IsDescribedBelowBaseNode) {
  SmartPtr<BaseNode> node = makeNode<ScanPtCodeInfo>();
  EXPECT_EQ(std::u16string_view(node->getClassName()), u"ScanPtCodeInfo");
  EXPECT_EQ(ScanPtCodeInfo::Class()->getBaseClass(), BaseNode::Class());
  SmartPtr<ScanPtCodeInfo> back = node;
  EXPECT_EQ(back.get(), node.get());
}

std::u16string textOfInfo(const ScanPtCodeInfo& info) {
  String s;
  s << info;
  return textOf(s);
}

struct InfoText {
  const char* what;
  // A plain function pointer: lambdas without captures convert to it, and setUnusual fits as it
  // is.
  void (*prepare)(ScanPtCodeInfo&);
  std::u16string text;
};

const std::vector<InfoText> infoTexts = {
    {"defaults of sensor mode 0", [](ScanPtCodeInfo&) {}, u"0 1 10 100 0 0 2048 16384 131072 0 0 650 5.8537225 0"},
    {"defaults of sensor mode 2", [](ScanPtCodeInfo& info) { OpenCodeInfo::resetParamOf(info, 2); },
     u"0 1 10 10 10 10 2048 16384 16384 16384 16384 650 5.8537225 2"},
    {"every field changed", setUnusual, u"2 0.25 0.5 0.75 1 1.25 100 101 102 103 104 -3.5 0.125 9"},
    {"negative integers and small doubles",
     [](ScanPtCodeInfo& info) {
       info.setDataMode(-1);
       SVec5d<int> range{};
       // The smallest int, written as a difference because 2147483648 does not fit an int literal.
       range[4] = -2147483647 - 1;
       info.setRawDistRange(range);
       SVec5d<double> fact{};
       // Small enough for the exponent form, which has three exponent digits here: 1e-005, where
       // 0.125 in the row above stays plain.
       fact[0] = 1e-5;
       info.setRawDistFact(fact);
       info.setDistOffset(-0.0);
       info.setDistFactor(0.000005);
       info.setSensorMode(-7);
     },
     u"-1 1e-005 0 0 0 0 0 0 0 0 -2147483648 -0 5e-006 -7"},
};

TEST(ScanPtCodeInfoText, WritesFourteenValuesAndReadsThemBack) {
  for (const InfoText& c : infoTexts) {
    SCOPED_TRACE(c.what);
    SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
    c.prepare(*info);
    EXPECT_EQ(textOfInfo(*info), c.text);

    // Text -> value -> text, and the values are the written ones.
    SmartPtr<ScanPtCodeInfo> back = makeNode<ScanPtCodeInfo>(1);
    String s(c.text.c_str());
    EXPECT_NO_THROW(s >> *back);
    EXPECT_EQ(s.length(), 0);
    expectSameFields(*back, *info);
    // The text holds only 5.8537225 for the default factor, so this shows that the short form
    // leads back to the very same bits.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back->getDistFactor()), std::bit_cast<std::uint64_t>(info->getDistFactor()));
    // Writing again also catches a lost sign of zero: the offset -0.0 must come out as -0, which
    // expectSameFields cannot tell from 0.
    EXPECT_EQ(textOfInfo(*back), c.text);
  }
}

TEST(ScanPtCodeInfoText, AppendsNothingAroundTheValuesAndReadsOnlyFourteen) {
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
  String s(u"info=");
  s << *info;
  EXPECT_EQ(textOf(s), u"info=0 1 10 100 0 0 2048 16384 131072 0 0 650 5.8537225 0");

  String two;
  two << *info << u' ' << *info << u" next";
  SmartPtr<ScanPtCodeInfo> first = makeNode<ScanPtCodeInfo>(2);
  SmartPtr<ScanPtCodeInfo> second = makeNode<ScanPtCodeInfo>(2);
  two >> *first;
  // The first read stops right behind its fourteenth value and leaves the separating space, so the
  // second read has to cope with a leading space.
  EXPECT_EQ(textOf(two), u" 0 1 10 100 0 0 2048 16384 131072 0 0 650 5.8537225 0 next");
  two >> *second;
  EXPECT_EQ(textOf(two), u" next");
  expectSameFields(*first, *info);
  expectSameFields(*second, *info);
}

// Of the two five-channel parameters only channels 0 and 4, the ends of each run, are checked;
// rest is what must remain in the string after reading.
struct ShortText {
  std::u16string text;
  int dataMode;
  double fact0;
  double fact4;
  int range0;
  int range4;
  double distOffset;
  double distFactor;
  int sensorMode;
  std::u16string rest;
};

// Missing values read 0; bad text never throws and never stops the reading.
TEST(ScanPtCodeInfoText, ValuesMissingFromTheTextBecomeZero) {
  // In the third row 1 is the data mode, 2 to 6 the factors, 7 to 11 the ranges, then 12.5 and
  // 13.25 the offset and factor, and the sensor mode is missing. A lone minus reads 0 but is taken
  // off, and so is an opening quote, while a word stays in place.
  const std::vector<ShortText> cases = {
      {u"", 0, 0, 0, 0, 0, 0, 0, 0, u""},
      {u"2 0.5", 2, 0.5, 0, 0, 0, 0, 0, 0, u""},
      {u"1 2 3 4 5 6 7 8 9 10 11 12.5 13.25", 1, 2, 6, 7, 11, 12.5, 13.25, 0, u""},
      {u"1 2 3 4 5 6 7 8 9 10 11 12.5 13.25 -", 1, 2, 6, 7, 11, 12.5, 13.25, 0, u""},
      // A word stops every value after it: each reads 0 and takes nothing off.
      {u"1 abc 5", 1, 0, 0, 0, 0, 0, 0, 0, u"abc 5"},
      {u"\"quoted\"", 0, 0, 0, 0, 0, 0, 0, 0, u"quoted\""},
  };
  for (const ShortText& c : cases) {
    SCOPED_TRACE(utf8FromUtf16(c.text));
    SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(2);
    String s(c.text.c_str());
    EXPECT_NO_THROW(s >> *info);
    EXPECT_EQ(info->getDataMode(), c.dataMode);
    EXPECT_EQ(info->getRawDistFact()[0], c.fact0);
    EXPECT_EQ(info->getRawDistRange()[0], c.range0);
    EXPECT_EQ(info->getDistOffset(), c.distOffset);
    EXPECT_EQ(info->getDistFactor(), c.distFactor);
    EXPECT_EQ(info->getSensorMode(), c.sensorMode);
    EXPECT_EQ(info->getRawDistFact()[4], c.fact4) << "read, not kept from sensor mode 2";
    EXPECT_EQ(info->getRawDistRange()[4], c.range4) << "read, not kept from sensor mode 2";
    EXPECT_EQ(textOf(s), c.rest);
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
