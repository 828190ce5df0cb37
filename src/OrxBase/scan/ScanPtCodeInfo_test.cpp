#include "OrxBase/scan/ScanPtCodeInfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "OrxBase/core/SmartPtr.h"

namespace Orxv4m8p0i23502t0 {
namespace {

// Opens the protected helpers for the tests.
class OpenCodeInfo : public ScanPtCodeInfo {
 public:
  using ScanPtCodeInfo::init;
  using ScanPtCodeInfo::resetParam;
  using ScanPtCodeInfo::ScanPtCodeInfo;
};

struct Defaults {
  int sensorModeGiven;
  int sensorModeStored;
  double fact[5];
  int range[5];
};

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
    fact[i] = 0.25 * (i + 1);
    range[i] = 100 + static_cast<int>(i);
  }
  info.setRawDistFact(fact);
  info.setRawDistRange(range);
  info.setDistOffset(-3.5);
  info.setDistFactor(0.125);
  info.setSensorMode(9);
}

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
    SmartPtr<ScanPtCodeInfo> info = new ScanPtCodeInfo(d.sensorModeGiven);
    EXPECT_EQ(info->getRefCounter(), 1u);
    expectDefaults(*info, d);
  }
  SmartPtr<ScanPtCodeInfo> byDefault = new ScanPtCodeInfo;
  expectDefaults(*byDefault, defaultsBySensorMode[0]);
}

TEST(ScanPtCodeInfo, ResetParamRestoresTheDefaultsOverAnyChange) {
  for (const Defaults& d : defaultsBySensorMode) {
    SCOPED_TRACE(d.sensorModeGiven);
    SmartPtr<OpenCodeInfo> info = new OpenCodeInfo(2);
    setUnusual(*info);
    info->resetParam(d.sensorModeGiven);
    expectDefaults(*info, d);
  }
}

TEST(ScanPtCodeInfo, InitCopiesAllSixFieldsOrSetsSensorModeZeroFromNull) {
  SmartPtr<OpenCodeInfo> source = new OpenCodeInfo;
  setUnusual(*source);
  SmartPtr<OpenCodeInfo> target = new OpenCodeInfo(1);
  target->init(source.get());
  expectSameFields(*target, *source);
  target->init(nullptr);
  expectDefaults(*target, defaultsBySensorMode[0]);
}

TEST(ScanPtCodeInfo, CopiesTakeTheFieldsButNotTheReferenceCount) {
  SmartPtr<ScanPtCodeInfo> source = new ScanPtCodeInfo;
  setUnusual(*source);
  SmartPtr<ScanPtCodeInfo> extra = source;
  ASSERT_EQ(source->getRefCounter(), 2u);

  auto* copy = new ScanPtCodeInfo(*source);
  EXPECT_EQ(copy->getRefCounter(), 0u);
  SmartPtr<ScanPtCodeInfo> held = copy;
  expectSameFields(*copy, *source);

  SmartPtr<ScanPtCodeInfo> assigned = new ScanPtCodeInfo(2);
  *assigned = *source;
  expectSameFields(*assigned, *source);
  EXPECT_EQ(assigned->getRefCounter(), 1u);
  EXPECT_EQ(source->getRefCounter(), 2u);
}

TEST(ScanPtCodeInfo, SettersStoreWhatTheyAreGiven) {
  SmartPtr<ScanPtCodeInfo> info = new ScanPtCodeInfo;
  info->setDataMode(-17);
  info->setSensorMode(12345);
  info->setDistFactor(-0.0);
  EXPECT_EQ(info->getDataMode(), -17);
  EXPECT_EQ(info->getSensorMode(), 12345);
  EXPECT_TRUE(std::signbit(info->getDistFactor()));
}

TEST(ScanPtCodeInfo, IsDescribedBelowBaseNode) {
  SmartPtr<BaseNode> node = new ScanPtCodeInfo;
  EXPECT_EQ(std::u16string_view(node->getClassName()), u"ScanPtCodeInfo");
  EXPECT_EQ(ScanPtCodeInfo::Class()->getBaseClass(), BaseNode::Class());
  SmartPtr<ScanPtCodeInfo> back = node;
  EXPECT_EQ(back.get(), node.get());
}

}  // namespace
}  // namespace Orxv4m8p0i23502t0
