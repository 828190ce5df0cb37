// ScannerHW: the parameter set of one scanner's hardware, and the converters
// that follow from it.
//
// Besides the texts and settings that describe the scanner, it owns the
// calibrated encoder mappers of the mirror (vertical) and the horizontal axis
// and two converters built on them: a row/theta converter on the mirror
// mapper and a horizontal angle converter on the horizontal mapper. The
// mappers are shared with the converters by reference, so a new calibration
// (copied into the owned mapper, never taken over by pointer) reaches them at
// once. Every change of the trigger settings (mode or subsample, offset,
// oversample, first-row encoder indices) re-initialises the row converter.
//
// Most settings are only stored, copied and released here; their meaning
// belongs to the modules that drive the scanner, which read and write them
// through the plain accessors below. The setters with a rule say so.
//
// The trigger table relates trigger modes to trigger subsamples (encoder
// pulses per measured point). It is one read-only table of the process,
// built on its first use; several threads may make that first use at once.
//
// Threads: no locking. One thread at a time configures a parameter set, and
// the converters it hands out are refreshed in place, so nobody may convert
// with them while trigger settings or calibrations change.
#pragma once

#include <cstdint>
#include <map>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/base/Export.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/HorizontalAngleConverter.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"
#include "OrxBase/geometry/ScanHalf.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScannerHW : public BaseNode {
  ORX_DECLARE_CLASS(ScannerHW)

  using TriggerMap = std::map<int, int>;

  static constexpr std::uint32_t DEFAULT_MIRROR_PULSES = 40000;
  static constexpr std::uint32_t DEFAULT_HOR_PULSES = 1978368;
  static constexpr int NUM_OPTION_WORDS = 7;
  static constexpr int NUM_SENSOR_REGISTERS = 3;

  ScannerHW();
  // A copy shares no mapper and no converter with its source.
  ScannerHW(const ScannerHW& other);
  ScannerHW& operator=(const ScannerHW& other);

  // --- Trigger settings: each setter refreshes the row converter. ---

  int getTriggerMode() const noexcept { return triggerMode_; }
  // Stored unchecked; a mode outside the trigger table runs the row
  // converter on subsample 1 while getTriggerSubsample reports 0.
  void setTriggerMode(int mode);
  // The subsample of the current mode, 0 for a mode outside the table.
  int getTriggerSubsample() const;
  // The mode becomes convertTriggerSubsampleToMode(subsample).
  void setTriggerSubsample(int subsample);
  double getTriggerOffset() const noexcept { return triggerOffset_; }
  void setTriggerOffset(double offset);
  int getOversample() const noexcept { return oversample_; }
  // Stored unchecked; the row converter gets it only when it lies in 1 ... 4,
  // else 1.
  void setOversample(int oversample);
  // First half, then second half.
  void setEncoderIndexOfFirstRow(const std::uint32_t (&encoderIndex)[2]);
  // The value the row converter holds for the half.
  std::uint32_t getEncoderIndexOfFirstRow(ScanHalf half) const noexcept;

  // --- The trigger table. ---

  static const TriggerMap& getTriggerMap();
  // The subsample of exactly that mode, 0 when the table lacks the mode.
  static int convertTriggerModeToSubsample(int mode);
  // The first mode above 0, in ascending order, with that subsample; 4 (the
  // mode of subsample 5) when there is none.
  static int convertTriggerSubsampleToMode(int subsample);
  static bool isValidTriggerSubsample(int subsample);

  // --- Encoders and converters. ---

  // The owned mappers themselves, shared with the converters.
  SmartPtr<EncoderAngleMapperCalib> getMirrorEncoderCalib() const noexcept { return mirrorEncoderCalib_; }
  SmartPtr<EncoderAngleMapperCalib> getHorEncoderCalib() const noexcept { return horEncoderCalib_; }
  // Copies the calibration (not null) into the owned mapper; the pointer is
  // not kept.
  void setMirrorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib> calib);
  void setHorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib> calib);
  int getVertEncoderSteps() const;
  int getHorEncoderSteps() const;
  SmartPtr<const ScanDataRowToThetaConverter> getRowToThetaConverter() const noexcept { return rowToThetaConverter_; }
  SmartPtr<const HorizontalAngleConverter> getHorizontalAngleConverter() const noexcept {
    return horizontalAngleConverter_;
  }

  // --- Settings with a rule (no refresh). ---

  int getResolutionAbilityType() const noexcept { return resolutionAbilityType_; }
  // 0 and 1 are stored, anything else stores 0.
  void setResolutionAbilityType(int type) noexcept { resolutionAbilityType_ = (type == 0 || type == 1) ? type : 0; }
  int getHardwareFilterThreshold() const noexcept { return hardwareFilterThreshold_; }
  // Ignored unless 0 ... 255.
  void setHardwareFilterThreshold(int threshold) noexcept;
  int getMedianFilter() const noexcept { return medianFilter_; }
  // Ignored unless 0 or 1.
  void setMedianFilter(int on) noexcept;
  int getColorScan() const noexcept { return colorScan_; }
  // 1 for any non-zero value.
  void setColorScan(int on) noexcept { colorScan_ = on != 0 ? 1 : 0; }

  // --- Settings stored unchecked. ---

  double getMeasurementRate() const noexcept { return measurementRate_; }
  void setMeasurementRate(double rate) noexcept { measurementRate_ = rate; }
  double getMeasurementRateBase() const noexcept { return measurementRateBase_; }
  void setMeasurementRateBase(double rate) noexcept { measurementRateBase_ = rate; }
  std::uint16_t getFpgaOperationMode() const noexcept { return fpgaOperationMode_; }
  void setFpgaOperationMode(std::uint16_t mode) noexcept { fpgaOperationMode_ = mode; }
  int getEdgeFilterThresholdFineMiddle() const noexcept { return edgeFilterThresholdFineMiddle_; }
  void setEdgeFilterThresholdFineMiddle(int v) noexcept { edgeFilterThresholdFineMiddle_ = v; }
  int getEdgeFilterThresholdMiddleCoarse() const noexcept { return edgeFilterThresholdMiddleCoarse_; }
  void setEdgeFilterThresholdMiddleCoarse(int v) noexcept { edgeFilterThresholdMiddleCoarse_ = v; }
  int getEdgeFilterThresholdGreyValue() const noexcept { return edgeFilterThresholdGreyValue_; }
  void setEdgeFilterThresholdGreyValue(int v) noexcept { edgeFilterThresholdGreyValue_ = v; }
  std::uint8_t getSensorGenericByte1() const noexcept { return sensorGenericByte1_; }
  void setSensorGenericByte1(std::uint8_t v) noexcept { sensorGenericByte1_ = v; }
  std::uint8_t getSensorGenericByte2() const noexcept { return sensorGenericByte2_; }
  void setSensorGenericByte2(std::uint8_t v) noexcept { sensorGenericByte2_ = v; }
  std::uint16_t getSensorGenericWord1() const noexcept { return sensorGenericWord1_; }
  void setSensorGenericWord1(std::uint16_t v) noexcept { sensorGenericWord1_ = v; }
  std::uint16_t getSensorGenericWord2() const noexcept { return sensorGenericWord2_; }
  void setSensorGenericWord2(std::uint16_t v) noexcept { sensorGenericWord2_ = v; }

  // --- Descriptive settings, stored, copied and never interpreted here. ---

  const String& getScannerType() const noexcept { return scannerType_; }
  void setScannerType(const String& s) { scannerType_ = s; }
  const String& getSerialNumber() const noexcept { return serialNumber_; }
  void setSerialNumber(const String& s) { serialNumber_ = s; }
  const String& getScannerName() const noexcept { return scannerName_; }
  void setScannerName(const String& s) { scannerName_ = s; }
  const String& getFirmwareVersion() const noexcept { return firmwareVersion_; }
  void setFirmwareVersion(const String& s) { firmwareVersion_ = s; }
  const String& getHardwareVersion() const noexcept { return hardwareVersion_; }
  void setHardwareVersion(const String& s) { hardwareVersion_ = s; }
  const String& getDescription() const noexcept { return description_; }
  void setDescription(const String& s) { description_ = s; }

  double getMaxRange() const noexcept { return maxRange_; }
  void setMaxRange(double v) noexcept { maxRange_ = v; }
  int getRangeLevels() const noexcept { return rangeLevels_; }
  void setRangeLevels(int v) noexcept { rangeLevels_ = v; }
  std::uint64_t getHardwareId() const noexcept { return hardwareId_; }
  void setHardwareId(std::uint64_t v) noexcept { hardwareId_ = v; }
  double getDistanceScale() const noexcept { return distanceScale_; }
  void setDistanceScale(double v) noexcept { distanceScale_ = v; }
  // index 0 ... NUM_OPTION_WORDS - 1; others read 0 and are not written.
  std::uint64_t getOptionWord(int index) const noexcept;
  void setOptionWord(int index, std::uint64_t v) noexcept;
  double getAngleScale() const noexcept { return angleScale_; }
  void setAngleScale(double v) noexcept { angleScale_ = v; }
  int getSensorType() const noexcept { return sensorType_; }
  void setSensorType(int v) noexcept { sensorType_ = v; }
  int getLaserPower() const noexcept { return laserPower_; }
  void setLaserPower(int v) noexcept { laserPower_ = v; }
  int getTriggerSource() const noexcept { return triggerSource_; }
  void setTriggerSource(int v) noexcept { triggerSource_ = v; }
  double getOverscanFactor() const noexcept { return overscanFactor_; }
  void setOverscanFactor(double v) noexcept { overscanFactor_ = v; }
  int getMirrorSpeed() const noexcept { return mirrorSpeed_; }
  void setMirrorSpeed(int v) noexcept { mirrorSpeed_ = v; }
  int getHorizontalSpeed() const noexcept { return horizontalSpeed_; }
  void setHorizontalSpeed(int v) noexcept { horizontalSpeed_ = v; }
  // index 0 ... NUM_SENSOR_REGISTERS - 1; others read 0 and are not written.
  std::uint16_t getSensorRegister(int index) const noexcept;
  void setSensorRegister(int index, std::uint16_t v) noexcept;
  int getMeasurementMode() const noexcept { return measurementMode_; }
  void setMeasurementMode(int v) noexcept { measurementMode_ = v; }
  double getMinRange() const noexcept { return minRange_; }
  void setMinRange(double v) noexcept { minRange_ = v; }
  int getWarmUpTime() const noexcept { return warmUpTime_; }
  void setWarmUpTime(int v) noexcept { warmUpTime_ = v; }
  int getBufferLines() const noexcept { return bufferLines_; }
  void setBufferLines(int v) noexcept { bufferLines_ = v; }
  std::uint64_t getFeatureFlags() const noexcept { return featureFlags_; }
  void setFeatureFlags(std::uint64_t v) noexcept { featureFlags_ = v; }
  int getFirstColumn() const noexcept { return firstColumn_; }
  void setFirstColumn(int v) noexcept { firstColumn_ = v; }
  int getLastColumn() const noexcept { return lastColumn_; }
  void setLastColumn(int v) noexcept { lastColumn_ = v; }

 protected:
  ~ScannerHW() override;
  // Takes over everything of other, with mappers and converters of its own.
  void init(const ScannerHW& other);

 private:
  void refreshRowConverter();

  String scannerType_{u"OrxUndefined"};
  String serialNumber_{String::EMPTY};
  String scannerName_{u"OrxScanner"};
  String firmwareVersion_{u"1.0.0.0"};
  String hardwareVersion_{String::EMPTY};
  String description_{String::EMPTY};
  double maxRange_ = 100.0;
  int rangeLevels_ = 1;
  std::uint64_t hardwareId_ = 0;
  double distanceScale_ = 1.0;
  std::uint64_t optionWords_[NUM_OPTION_WORDS] = {};
  double angleScale_ = 1.0;
  int sensorType_ = 0;
  int laserPower_ = 2043;
  int triggerMode_ = 0;
  int triggerSource_ = 1;
  int resolutionAbilityType_ = 0;
  double triggerOffset_ = 0.0;
  double overscanFactor_ = 1.05;
  int mirrorSpeed_ = 4500;
  int horizontalSpeed_ = 1;
  std::uint16_t sensorRegisters_[NUM_SENSOR_REGISTERS] = {};
  int measurementMode_ = 0;
  double minRange_ = 0.05;
  int warmUpTime_ = 5;
  int bufferLines_ = 32;
  int oversample_ = 1;
  std::uint64_t featureFlags_ = 0;
  SmartPtr<EncoderAngleMapperCalib> mirrorEncoderCalib_;
  SmartPtr<ScanDataRowToThetaConverter> rowToThetaConverter_;
  SmartPtr<EncoderAngleMapperCalib> horEncoderCalib_;
  SmartPtr<HorizontalAngleConverter> horizontalAngleConverter_;
  std::uint32_t encoderIndexOfFirstRow_[2] = {19999, 20000};
  int firstColumn_ = 0;
  int lastColumn_ = 0;
  double measurementRate_ = 122070.3125;
  double measurementRateBase_ = 122070.3125;
  int hardwareFilterThreshold_ = 128;
  std::uint16_t fpgaOperationMode_ = 3;
  int edgeFilterThresholdFineMiddle_ = 800;
  int edgeFilterThresholdMiddleCoarse_ = 800;
  int edgeFilterThresholdGreyValue_ = 800;
  std::uint8_t sensorGenericByte1_ = 0;
  std::uint8_t sensorGenericByte2_ = 0;
  std::uint16_t sensorGenericWord1_ = 0;
  std::uint16_t sensorGenericWord2_ = 0;
  int medianFilter_ = 0;
  int colorScan_ = 0;
};

}  // namespace ORXBASE_NAMESPACE
