/*
 * Checks with GoogleTest that a ScannerHW set keeps its plain settings, its two encoder
 * calibrations and the converters built on them in step. The tests take fresh sets from
 * newScanner, call setters, and compare the getters with what the converters then report, so a
 * setter that stores a value without passing it on shows up. Copies must be equal in content yet
 * own separate mappers and converters. The trigger table is shared by the whole process, so it is
 * also read from several threads at once, and a last test looks at the class descriptions.
 */
#include "OrxBase/hardware/ScannerHW.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include "OrxBase/hardware/ScannerClasses.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Tests and loop cases each take a set of their own, so a setting left by one case cannot hide a
// failure in the next.
SmartPtr<ScannerHW> newScanner() { return makeNode<ScannerHW>(); }

// Row 0 of a half maps to that half's first encoder index divided by the subsampling, so this one
// number shows whether both values reached the converter: 19999 with subsampling 10 gives 1999.
std::uint32_t firstScanLineIndex(const ScannerHW& hw, ScanHalf half) {
  return hw.getRowToThetaConverter()->scanLineIndexFromRow(0, half);
}

// Builds a calibration with a single correction term. Only the pulse count and the amplitude vary
// between callers, so two results with the same pulse count differ in amplitude alone.
SmartPtr<const EncoderAngleMapperCalib> calibration(std::uint32_t pulses, double amplitude) {
  CompressedEncoderCalibParams params;
  params.terms.push_back({amplitude, 1.0, 0.25});
  return makeNode<EncoderAngleMapperCalib>(pulses, params);
}

// Pins the defaults that later tests lean on, such as the threshold of 128 that an ignored setter
// call must leave behind.
TEST(ScannerHW, NewSetHasTheDefaultsAndAConverterOnThem) {
  SmartPtr<ScannerHW> hw = newScanner();
  EXPECT_EQ(hw->getTriggerSubsample(), 1);
  EXPECT_EQ(hw->getTriggerMode(), 0);
  EXPECT_EQ(hw->getVertEncoderSteps(), 40000);
  EXPECT_EQ(hw->getHorEncoderSteps(), 1978368);
  EXPECT_EQ(hw->getEncoderIndexOfFirstRow(FirstHalf), 19999u);
  EXPECT_EQ(hw->getEncoderIndexOfFirstRow(SecondHalf), 20000u);
  EXPECT_EQ(hw->getOversample(), 1);
  EXPECT_EQ(hw->getTriggerOffset(), 0.0);
  EXPECT_EQ(hw->getResolutionAbilityType(), 0);
  EXPECT_EQ(hw->getRowToThetaConverter()->getSubsampling(), 1u);
  // With subsampling 1 the division changes nothing, so the scan line indices equal the encoder
  // indices of the first rows.
  EXPECT_EQ(firstScanLineIndex(*hw, FirstHalf), 19999u);
  EXPECT_EQ(firstScanLineIndex(*hw, SecondHalf), 20000u);
  // The converters work on the set's own mappers.
  EXPECT_EQ(hw->getRowToThetaConverter()->getEncoderAngleMapper().get(), hw->getMirrorEncoderCalib().get());
  EXPECT_EQ(hw->getHorizontalAngleConverter()->getEncoderAngleMapper().get(), hw->getHorEncoderCalib().get());
  // No correction terms by default, so a calibration with one term must change the computed
  // angles.
  EXPECT_TRUE(hw->getMirrorEncoderCalib()->getCalibParams().terms.empty());

  EXPECT_EQ(hw->getScannerType(), String(u"OrxUndefined"));
  EXPECT_EQ(hw->getScannerName(), String(u"OrxScanner"));
  EXPECT_EQ(hw->getFirmwareVersion(), String(u"1.0.0.0"));
  EXPECT_EQ(hw->getSerialNumber(), String::EMPTY);
  EXPECT_EQ(hw->getMaxRange(), 100.0);
  EXPECT_EQ(hw->getLaserPower(), 2043);
  // The doubles can be compared exactly, because a stored value is read back without any
  // arithmetic on it.
  EXPECT_EQ(hw->getOverscanFactor(), 1.05);
  EXPECT_EQ(hw->getMirrorSpeed(), 4500);
  EXPECT_EQ(hw->getMinRange(), 0.05);
  EXPECT_EQ(hw->getBufferLines(), 32);
  EXPECT_EQ(hw->getMeasurementRate(), 122070.3125);
  EXPECT_EQ(hw->getMeasurementRateBase(), 122070.3125);
  EXPECT_EQ(hw->getHardwareFilterThreshold(), 128);
  EXPECT_EQ(hw->getFpgaOperationMode(), 3);
  EXPECT_EQ(hw->getEdgeFilterThresholdGreyValue(), 800);
}

// One requested subsample and its effects. The reported value is looked up again from the stored
// mode, so it can differ from the request: 3 selects mode 4, which reports 5.
struct SubsampleCase {
  int subsample;
  int mode;
  int reported;
  // Unsigned like the converter's own getter, which keeps the comparison and the division below
  // free of mixed signs.
  std::uint32_t converterSubsampling;
};

TEST(ScannerHW, TriggerSubsampleSetsTheModeOfTheTableAndRefreshesTheConverter) {
  // The requests 3 and 0 are not in the table and both end at mode 4, subsample 5. Request 1
  // selects mode 1, although mode 0 also means subsample 1.
  const SubsampleCase cases[] = {
      {10, 9, 10, 10}, {3, 4, 5, 5}, {1, 1, 1, 1}, {0, 4, 5, 5}, {64, 64, 64, 64}, {8, 7, 8, 8},
  };
  for (const SubsampleCase& c : cases) {
    SCOPED_TRACE(c.subsample);
    SmartPtr<ScannerHW> hw = newScanner();
    hw->setTriggerSubsample(c.subsample);
    EXPECT_EQ(hw->getTriggerMode(), c.mode);
    EXPECT_EQ(hw->getTriggerSubsample(), c.reported);
    EXPECT_EQ(hw->getRowToThetaConverter()->getSubsampling(), c.converterSubsampling);
    // Integer division drops the remainder, so the two halves can land on the same index: at
    // subsampling 64 both 19999 and 20000 give 312, while at 8 they give 2499 and 2500.
    EXPECT_EQ(firstScanLineIndex(*hw, FirstHalf), 19999u / c.converterSubsampling);
    EXPECT_EQ(firstScanLineIndex(*hw, SecondHalf), 20000u / c.converterSubsampling);
  }
  // Repeats one case with written-out results, so the check does not rest only on the division
  // used in the loop.
  SmartPtr<ScannerHW> hw = newScanner();
  hw->setTriggerSubsample(10);
  EXPECT_EQ(firstScanLineIndex(*hw, FirstHalf), 1999u);
  EXPECT_EQ(firstScanLineIndex(*hw, SecondHalf), 2000u);
}

TEST(ScannerHW, ModeOutsideTheTableReportsSubsampleZeroAndRunsTheConverterOnOne) {
  SmartPtr<ScannerHW> hw = newScanner();
  // Moves the converter to 10 first. Starting from the default of 1, a converter that was never
  // refreshed would look the same as one set back to 1.
  hw->setTriggerSubsample(10);
  hw->setTriggerMode(5);
  // The mode is stored as given even though the table has no entry for it; only the lookup turns
  // it into 0.
  EXPECT_EQ(hw->getTriggerMode(), 5);
  EXPECT_EQ(hw->getTriggerSubsample(), 0);
  // The converter divides by its subsampling, so the 0 reported by the set must not reach it; 1
  // takes its place.
  EXPECT_EQ(hw->getRowToThetaConverter()->getSubsampling(), 1u);
  EXPECT_EQ(firstScanLineIndex(*hw, FirstHalf), 19999u);
}

TEST(ScannerHW, EveryTriggerSetterRefreshesTheConverter) {
  SmartPtr<ScannerHW> hw = newScanner();
  // Taken once, before any setter runs. The checks through this pointer hold only if the setters
  // update the existing converter rather than replace it.
  SmartPtr<const ScanDataRowToThetaConverter> converter = hw->getRowToThetaConverter();

  hw->setTriggerOffset(0.125);
  EXPECT_EQ(converter->getTriggerOffset(), 0.125);

  // A value the converter accepts comes first, so that the fall back to 1 after the next call is a
  // visible change from 3.
  hw->setOversample(3);
  EXPECT_EQ(converter->getOversample(), 3u);
  hw->setOversample(7);
  // The set reports the 7 unchanged while the converter works with 1, so the two getters may
  // disagree for values the converter does not take.
  EXPECT_EQ(hw->getOversample(), 7);
  EXPECT_EQ(converter->getOversample(), 1u);
  hw->setOversample(0);
  EXPECT_EQ(converter->getOversample(), 1u);

  // Element 0 belongs to FirstHalf and element 1 to SecondHalf.
  const std::uint32_t first[2] = {10001, 10020};
  hw->setEncoderIndexOfFirstRow(first);
  hw->setTriggerMode(3);  // subsample 4
  EXPECT_EQ(hw->getEncoderIndexOfFirstRow(FirstHalf), 10001u);
  EXPECT_EQ(hw->getEncoderIndexOfFirstRow(SecondHalf), 10020u);
  // 10001 / 4 is 2500 with remainder 1, and 10020 / 4 is exactly 2505. Both results need the new
  // first rows as well as the new mode.
  EXPECT_EQ(firstScanLineIndex(*hw, FirstHalf), 2500u);
  EXPECT_EQ(firstScanLineIndex(*hw, SecondHalf), 2505u);
  // Refreshed in place: the converter handed out before is still the one.
  EXPECT_EQ(hw->getRowToThetaConverter().get(), converter.get());
}

TEST(ScannerHW, TriggerTable) {
  // Keys are modes, values are subsamples. Twelve modes give eleven different subsamples, since
  // modes 0 and 1 both mean 1.
  const ScannerHW::TriggerMap expected = {{0, 1},  {1, 1},   {2, 2},   {3, 4},   {4, 5},   {7, 8},
                                          {9, 10}, {16, 16}, {20, 20}, {32, 32}, {40, 40}, {64, 64}};
  EXPECT_EQ(ScannerHW::getTriggerMap(), expected);
  // Compares addresses: each call must hand out the same table, not an equal copy.
  EXPECT_EQ(&ScannerHW::getTriggerMap(), &ScannerHW::getTriggerMap());
  EXPECT_EQ(ScannerHW::convertTriggerModeToSubsample(9), 10);
  EXPECT_EQ(ScannerHW::convertTriggerModeToSubsample(0), 1);
  // 0 means that the mode is not in the table. No entry has the value 0, so it cannot be confused
  // with a real subsample.
  EXPECT_EQ(ScannerHW::convertTriggerModeToSubsample(5), 0);
  EXPECT_EQ(ScannerHW::convertTriggerModeToSubsample(-1), 0);
  for (int subsample : {1, 2, 4, 5, 8, 10, 16, 20, 32, 40, 64}) {
    EXPECT_TRUE(ScannerHW::isValidTriggerSubsample(subsample)) << subsample;
    // The round trip starts from the subsample because the other direction is not unique: mode 0
    // gives subsample 1, which leads back to mode 1.
    EXPECT_EQ(ScannerHW::convertTriggerModeToSubsample(ScannerHW::convertTriggerSubsampleToMode(subsample)), subsample);
  }
  // Covers gaps inside the table (3 and 6) and values beyond both of its ends (0, -1 and 65).
  for (int subsample : {0, 3, 6, 65, -1}) EXPECT_FALSE(ScannerHW::isValidTriggerSubsample(subsample)) << subsample;
}

// One setter call and what it leaves in its field, starting from the
// defaults.
struct SetterCase {
  // Printed through SCOPED_TRACE when a check fails, as the lambdas have no names of their own.
  const char* what;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*set)(ScannerHW&);
  // Returns int for all cases, so a getter of another type needs a cast in its lambda.
  int (*get)(const ScannerHW&);
  int expected;
};

TEST(ScannerHW, SettersKeepTheirRules) {
  // The setters treat values out of range in different ways: the threshold and the median filter
  // keep the old value, the resolution type stores 0, the color flag turns any of the tested
  // non-zero values into 1, and the edge filter and FPGA mode take what they are given.
  const SetterCase cases[] = {
      {"resolution 1", [](ScannerHW& h) { h.setResolutionAbilityType(1); },
       [](const ScannerHW& h) { return h.getResolutionAbilityType(); }, 1},
      {"resolution 2 stores 0",
       [](ScannerHW& h) {
         // Sets 1 first, so that storing 0 can be told apart from ignoring the call.
         h.setResolutionAbilityType(1);
         h.setResolutionAbilityType(2);
       },
       [](const ScannerHW& h) { return h.getResolutionAbilityType(); }, 0},
      {"threshold 255", [](ScannerHW& h) { h.setHardwareFilterThreshold(255); },
       [](const ScannerHW& h) { return h.getHardwareFilterThreshold(); }, 255},
      {"threshold 0", [](ScannerHW& h) { h.setHardwareFilterThreshold(0); },
       [](const ScannerHW& h) { return h.getHardwareFilterThreshold(); }, 0},
      {"threshold 256 ignored", [](ScannerHW& h) { h.setHardwareFilterThreshold(256); },
       [](const ScannerHW& h) { return h.getHardwareFilterThreshold(); }, 128},
      {"threshold -1 ignored", [](ScannerHW& h) { h.setHardwareFilterThreshold(-1); },
       [](const ScannerHW& h) { return h.getHardwareFilterThreshold(); }, 128},
      {"median 1", [](ScannerHW& h) { h.setMedianFilter(1); }, [](const ScannerHW& h) { return h.getMedianFilter(); },
       1},
      {"median 2 ignored",
       [](ScannerHW& h) {
         // Sets 1 first. The filter starts at 0, so without this step an ignored 2 would look like
         // a reset to 0.
         h.setMedianFilter(1);
         h.setMedianFilter(2);
       },
       [](const ScannerHW& h) { return h.getMedianFilter(); }, 1},
      {"median -1 ignored", [](ScannerHW& h) { h.setMedianFilter(-1); },
       [](const ScannerHW& h) { return h.getMedianFilter(); }, 0},
      {"color 7 stores 1", [](ScannerHW& h) { h.setColorScan(7); }, [](const ScannerHW& h) { return h.getColorScan(); },
       1},
      {"color -3 stores 1", [](ScannerHW& h) { h.setColorScan(-3); },
       [](const ScannerHW& h) { return h.getColorScan(); }, 1},
      {"color 0",
       [](ScannerHW& h) {
         // Turns the flag on first, so that the 0 afterwards has something to clear.
         h.setColorScan(1);
         h.setColorScan(0);
       },
       [](const ScannerHW& h) { return h.getColorScan(); }, 0},
      {"edge filter unchecked", [](ScannerHW& h) { h.setEdgeFilterThresholdFineMiddle(-5); },
       [](const ScannerHW& h) { return h.getEdgeFilterThresholdFineMiddle(); }, -5},
      {"fpga mode unchecked", [](ScannerHW& h) { h.setFpgaOperationMode(65535); },
       [](const ScannerHW& h) { return static_cast<int>(h.getFpgaOperationMode()); }, 65535},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.what);
    SmartPtr<ScannerHW> hw = newScanner();
    c.set(*hw);
    EXPECT_EQ(c.get(*hw), c.expected);
  }
}

TEST(ScannerHW, CalibrationIsCopiedIntoTheOwnedMapper) {
  SmartPtr<ScannerHW> hw = newScanner();
  // Kept to show later that the set still owns the same mapper object and that only its contents
  // changed.
  SmartPtr<EncoderAngleMapperCalib> mirror = hw->getMirrorEncoderCalib();
  // Read while the mapper has no correction terms, as the value to compare with after the
  // calibration.
  const double thetaBefore = hw->getRowToThetaConverter()->thetaFromRow(100, FirstHalf);

  SmartPtr<const EncoderAngleMapperCalib> c = calibration(40000, 1e-3);
  EXPECT_TRUE(hw->setMirrorEncoderCalib(c));
  EXPECT_EQ(hw->getMirrorEncoderCalib().get(), mirror.get());
  EXPECT_NE(hw->getMirrorEncoderCalib().get(), c.get());
  // The local pointer c must be the only owner left. A set that held on to the object would raise
  // the count to 2.
  EXPECT_EQ(c->getRefCounter(), 1u) << "the given calibration must not be kept";
  EXPECT_EQ(mirror->getCalibParams(), c->getCalibParams());
  // The same row is asked again through the converter, so the new terms must have reached the
  // mapper it works on.
  const double thetaAfter = hw->getRowToThetaConverter()->thetaFromRow(100, FirstHalf);
  EXPECT_NE(thetaAfter, thetaBefore);

  // A calibration of another pulse count comes with it.
  EXPECT_TRUE(hw->setHorEncoderCalib(calibration(1000000, 2e-4)));
  // Replaces the default of 1978368, and the next check sees the same count through the
  // converter's mapper.
  EXPECT_EQ(hw->getHorEncoderSteps(), 1000000);
  EXPECT_EQ(hw->getHorizontalAngleConverter()->getEncoderAngleMapper()->getEncoderPulsesPerRevolution(), 1000000u);
}

TEST(ScannerHW, CopyIsIndependentOfItsSource) {
  SmartPtr<ScannerHW> source = newScanner();
  // 36000 and 1000000 differ from the default step counts, so a copy that was built with defaults
  // would fail below.
  EXPECT_TRUE(source->setMirrorEncoderCalib(calibration(36000, 1e-3)));
  EXPECT_TRUE(source->setHorEncoderCalib(calibration(1000000, 2e-4)));
  source->setTriggerSubsample(10);
  source->setTriggerOffset(0.01);
  source->setOversample(2);
  source->setScannerName(u"Unit 7");
  source->setOptionWord(6, 0x1234567890ull);
  source->setSensorRegister(2, 77);
  source->setMedianFilter(1);
  source->setSensorGenericWord2(9);

  SmartPtr<ScannerHW> copy = makeNode<ScannerHW>(*source);
  EXPECT_EQ(copy->getTriggerMode(), 9);
  EXPECT_EQ(copy->getTriggerOffset(), 0.01);
  EXPECT_EQ(copy->getOversample(), 2);
  EXPECT_EQ(copy->getScannerName(), String(u"Unit 7"));
  EXPECT_EQ(copy->getOptionWord(6), 0x1234567890ull);
  EXPECT_EQ(copy->getSensorRegister(2), 77);
  EXPECT_EQ(copy->getMedianFilter(), 1);
  EXPECT_EQ(copy->getSensorGenericWord2(), 9);
  EXPECT_EQ(copy->getVertEncoderSteps(), 36000);
  EXPECT_EQ(copy->getHorEncoderSteps(), 1000000);

  // Four separate objects are required. A shared mapper would let a calibration of one set change
  // the angles of the other.
  EXPECT_NE(copy->getMirrorEncoderCalib().get(), source->getMirrorEncoderCalib().get());
  EXPECT_NE(copy->getHorEncoderCalib().get(), source->getHorEncoderCalib().get());
  EXPECT_NE(copy->getRowToThetaConverter().get(), source->getRowToThetaConverter().get());
  EXPECT_NE(copy->getHorizontalAngleConverter().get(), source->getHorizontalAngleConverter().get());
  // Besides being new, the copy's converters must refer to the copy's own mappers; one still tied
  // to the source's mapper would miss later calibrations of the copy.
  EXPECT_EQ(copy->getRowToThetaConverter()->getEncoderAngleMapper().get(), copy->getMirrorEncoderCalib().get());
  EXPECT_EQ(copy->getHorizontalAngleConverter()->getEncoderAngleMapper().get(), copy->getHorEncoderCalib().get());
  // Exact equality is expected, since both sides run the same calculation on the same values.
  EXPECT_EQ(copy->getRowToThetaConverter()->thetaFromRow(50, SecondHalf),
            source->getRowToThetaConverter()->thetaFromRow(50, SecondHalf));
  EXPECT_EQ(copy->getHorizontalAngleConverter()->angleFromEncoderIndex(1234.5),
            source->getHorizontalAngleConverter()->angleFromEncoderIndex(1234.5));

  // Held by value, so that it stays a snapshot whatever happens to the mapper afterwards.
  const CompressedEncoderCalibParams sourceParams = source->getMirrorEncoderCalib()->getCalibParams();
  const double sourceTheta = source->getRowToThetaConverter()->thetaFromRow(50, SecondHalf);
  // Same pulse count but five times the amplitude. Together with the new subsample this changes
  // the copy in both ways that could leak into the source's angles.
  EXPECT_TRUE(copy->setMirrorEncoderCalib(calibration(36000, 5e-3)));
  copy->setTriggerSubsample(2);
  EXPECT_EQ(source->getMirrorEncoderCalib()->getCalibParams(), sourceParams);
  EXPECT_EQ(source->getRowToThetaConverter()->thetaFromRow(50, SecondHalf), sourceTheta);
  EXPECT_EQ(source->getRowToThetaConverter()->getSubsampling(), 10u);

  // Assignment makes the same kind of copy.
  SmartPtr<ScannerHW> assigned = newScanner();
  *assigned = *source;
  EXPECT_EQ(assigned->getVertEncoderSteps(), 36000);
  // The assigned set began with a converter at subsampling 1, so assignment has to refresh it as
  // well as copy the settings.
  EXPECT_EQ(assigned->getRowToThetaConverter()->getSubsampling(), 10u);
  EXPECT_NE(assigned->getMirrorEncoderCalib().get(), source->getMirrorEncoderCalib().get());
}

TEST(ScannerHW, NullCalibrationIsRefusedAndLeavesTheOwnedOneAsItWas) {
  // Stays in scope for the whole test, so that the two null calls below return false and the
  // checks after them still run.
  ContractViolationsReportOnly reportOnly;
  SmartPtr<ScannerHW> hw = newScanner();
  // ASSERT rather than EXPECT, because the comparisons below mean nothing without these
  // calibrations. They differ from the defaults, so a refused call that reset the mapper would
  // show.
  ASSERT_TRUE(hw->setMirrorEncoderCalib(calibration(40000, 1e-3)));
  ASSERT_TRUE(hw->setHorEncoderCalib(calibration(1000000, 2e-4)));
  const CompressedEncoderCalibParams mirrorBefore = hw->getMirrorEncoderCalib()->getCalibParams();
  const CompressedEncoderCalibParams horBefore = hw->getHorEncoderCalib()->getCalibParams();
  const double thetaBefore = hw->getRowToThetaConverter()->thetaFromRow(100, FirstHalf);

  // Starts after the setup, so that only messages from the two null calls are counted.
  ScopedDebugOutputCapture capture;
  EXPECT_FALSE(hw->setMirrorEncoderCalib(nullptr));
  EXPECT_FALSE(hw->setHorEncoderCalib(nullptr));
  EXPECT_EQ(capture.messages().size(), 2u) << "each refused call is reported";
  EXPECT_EQ(hw->getMirrorEncoderCalib()->getCalibParams(), mirrorBefore);
  EXPECT_EQ(hw->getHorEncoderCalib()->getCalibParams(), horBefore);
  EXPECT_EQ(hw->getHorEncoderSteps(), 1000000);
  EXPECT_EQ(hw->getRowToThetaConverter()->thetaFromRow(100, FirstHalf), thetaBefore);
}

// Each setter changes the plain settings, and a copy made after it compares
// equal as a whole: a setting that the copy missed would show here.
TEST(ScannerHW, CopiesCarryEveryPlainSetting) {
  using Change = void (*)(ScannerHW&);
  // Each entry must move a setting away from its default, which the loop checks. A new plain
  // setting needs an entry here to be covered; for the two arrays, the first and last elements
  // stand for the whole.
  const Change changes[] = {
      [](ScannerHW& h) { h.setTriggerMode(9); },
      [](ScannerHW& h) { h.setTriggerOffset(0.25); },
      [](ScannerHW& h) { h.setOversample(3); },
      [](ScannerHW& h) {
        h.setEncoderIndexOfFirstRow({100, 200});
      },
      [](ScannerHW& h) { h.setResolutionAbilityType(1); },
      [](ScannerHW& h) { h.setHardwareFilterThreshold(7); },
      [](ScannerHW& h) { h.setMedianFilter(1); },
      [](ScannerHW& h) { h.setColorScan(1); },
      [](ScannerHW& h) { h.setMeasurementRate(1.5); },
      [](ScannerHW& h) { h.setMeasurementRateBase(2.5); },
      [](ScannerHW& h) { h.setFpgaOperationMode(9); },
      [](ScannerHW& h) { h.setEdgeFilterThresholdFineMiddle(1); },
      [](ScannerHW& h) { h.setEdgeFilterThresholdMiddleCoarse(2); },
      [](ScannerHW& h) { h.setEdgeFilterThresholdGreyValue(3); },
      [](ScannerHW& h) { h.setSensorGenericByte1(4); },
      [](ScannerHW& h) { h.setSensorGenericByte2(5); },
      [](ScannerHW& h) { h.setSensorGenericWord1(6); },
      [](ScannerHW& h) { h.setSensorGenericWord2(7); },
      [](ScannerHW& h) { h.setScannerType(u"T"); },
      [](ScannerHW& h) { h.setSerialNumber(u"S"); },
      [](ScannerHW& h) { h.setScannerName(u"N"); },
      [](ScannerHW& h) { h.setFirmwareVersion(u"F"); },
      [](ScannerHW& h) { h.setHardwareVersion(u"H"); },
      [](ScannerHW& h) { h.setDescription(u"D"); },
      [](ScannerHW& h) { h.setMaxRange(5.0); },
      [](ScannerHW& h) { h.setRangeLevels(3); },
      [](ScannerHW& h) { h.setHardwareId(11); },
      [](ScannerHW& h) { h.setDistanceScale(0.5); },
      [](ScannerHW& h) { h.setOptionWord(0, 1); },
      [](ScannerHW& h) { h.setOptionWord(ScannerHW::NUM_OPTION_WORDS - 1, 1); },
      [](ScannerHW& h) { h.setAngleScale(0.5); },
      [](ScannerHW& h) { h.setSensorType(2); },
      [](ScannerHW& h) { h.setLaserPower(3); },
      [](ScannerHW& h) { h.setTriggerSource(4); },
      [](ScannerHW& h) { h.setOverscanFactor(2.0); },
      [](ScannerHW& h) { h.setMirrorSpeed(5); },
      [](ScannerHW& h) { h.setHorizontalSpeed(6); },
      [](ScannerHW& h) { h.setSensorRegister(0, 1); },
      [](ScannerHW& h) { h.setSensorRegister(ScannerHW::NUM_SENSOR_REGISTERS - 1, 1); },
      [](ScannerHW& h) { h.setMeasurementMode(7); },
      [](ScannerHW& h) { h.setMinRange(8.0); },
      [](ScannerHW& h) { h.setWarmUpTime(9); },
      [](ScannerHW& h) { h.setBufferLines(10); },
      [](ScannerHW& h) { h.setFeatureFlags(11); },
      [](ScannerHW& h) { h.setFirstColumn(12); },
      [](ScannerHW& h) { h.setLastColumn(13); },
  };
  const SmartPtr<ScannerHW> defaults = newScanner();
  // Gathers all the changes, so the final copy is compared with many settings changed at once and
  // not just one.
  SmartPtr<ScannerHW> everything = newScanner();
  int index = 0;
  for (Change change : changes) {
    SmartPtr<ScannerHW> source = newScanner();
    change(*source);
    change(*everything);
    // Guards the test itself: if the change left the defaults in place, a copy that missed the
    // setting would still compare equal.
    EXPECT_FALSE(source->getSettings() == defaults->getSettings()) << "change " << index << " changes a setting";
    SmartPtr<ScannerHW> copy = makeNode<ScannerHW>(*source);
    EXPECT_TRUE(copy->getSettings() == source->getSettings()) << "change " << index;
    SmartPtr<ScannerHW> assigned = newScanner();
    *assigned = *source;
    EXPECT_TRUE(assigned->getSettings() == source->getSettings()) << "change " << index;
    // Failure messages name a change by its position in the array, counted from 0.
    ++index;
  }
  SmartPtr<ScannerHW> copy = makeNode<ScannerHW>(*everything);
  EXPECT_TRUE(copy->getSettings() == everything->getSettings());
}

// Every thread makes its first use of the table at the same moment; all must
// see the one table, complete. ThreadSanitizer checks the build.
TEST(ScannerHW, TriggerTableBuiltOnceWhenFirstUsesRace) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  // Sized before the threads start, so no thread makes the vector grow. Each thread writes only
  // its own element, which needs no lock.
  std::vector<const ScannerHW::TriggerMap*> seen(kThreads, nullptr);
  std::vector<int> subsamples(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads are already running; the
    // rest outlives the threads and is captured by reference.
    threads.emplace_back([&, t] {
      // Reports arrival before waiting for go. The main thread releases go only after all eight
      // have arrived, so the table calls start as close together as possible.
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      // Goes through the lookup first and the table itself second, so both ways in are used by
      // every thread.
      subsamples[t] = ScannerHW::convertTriggerModeToSubsample(64);
      seen[t] = &ScannerHW::getTriggerMap();
    });
  }
  while (ready.load() != kThreads) std::this_thread::yield();
  go.store(true);
  // Joining makes the threads' plain writes to seen and subsamples visible here, so they can be
  // read without atomics.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    // Each recorded address must equal the one seen now, so no thread was given a different table.
    EXPECT_EQ(seen[t], &ScannerHW::getTriggerMap());
    EXPECT_EQ(subsamples[t], 64);
  }
  // A table with entries missing or added would have another size, even if the lookup of 64
  // worked.
  EXPECT_EQ(ScannerHW::getTriggerMap().size(), 12u);
}

TEST(ScannerHW, TheScannerClassesAreDescribed) {
  EXPECT_EQ(String(ScannerHW::Class()->getClassName()), String(u"ScannerHW"));
  SmartPtr<ScannerHW> hw = newScanner();
  // Compares pointers: the object and its class must refer to the same description object.
  EXPECT_EQ(hw->getClassType(), ScannerHW::Class());
  EXPECT_TRUE(hw->isKindOf(BaseNode::Class()));
  for (const OrxClass* c : {ScannerStatus::Class(), ScanStorage::Class(), ScanOperator::Class(), ScanOperation::Class(),
                            ScanCounter::Class()}) {
    EXPECT_EQ(c->getBaseClass(), BaseNode::Class()) << String(c->getClassName());
    // These five classes have a description but cannot be created through it, so create() gives a
    // null pointer.
    EXPECT_EQ(c->create(), nullptr);
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
