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

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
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

  int getTriggerMode() const noexcept { return settings_.triggerMode; }
  // Stored unchecked; a mode outside the trigger table runs the row
  // converter on subsample 1 while getTriggerSubsample reports 0.
  void setTriggerMode(int mode);
  // The subsample of the current mode, 0 for a mode outside the table.
  int getTriggerSubsample() const;
  // The mode becomes convertTriggerSubsampleToMode(subsample).
  void setTriggerSubsample(int subsample);
  double getTriggerOffset() const noexcept { return settings_.triggerOffset; }
  void setTriggerOffset(double offset);
  int getOversample() const noexcept { return settings_.oversample; }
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
  // Copies the calibration into the owned mapper; the pointer is not kept.
  // A null calibration is a contract violation: the owned one stays as it
  // was and the call returns false.
  [[nodiscard]] bool setMirrorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib> calib);
  [[nodiscard]] bool setHorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib> calib);
  int getVertEncoderSteps() const;
  int getHorEncoderSteps() const;
  SmartPtr<const ScanDataRowToThetaConverter> getRowToThetaConverter() const noexcept { return rowToThetaConverter_; }
  SmartPtr<const HorizontalAngleConverter> getHorizontalAngleConverter() const noexcept {
    return horizontalAngleConverter_;
  }

  // --- Settings with a rule (no refresh). ---

  int getResolutionAbilityType() const noexcept { return settings_.resolutionAbilityType; }
  // 0 and 1 are stored, anything else stores 0.
  void setResolutionAbilityType(int type) noexcept {
    settings_.resolutionAbilityType = (type == 0 || type == 1) ? type : 0;
  }
  int getHardwareFilterThreshold() const noexcept { return settings_.hardwareFilterThreshold; }
  // Ignored unless 0 ... 255.
  void setHardwareFilterThreshold(int threshold) noexcept;
  int getMedianFilter() const noexcept { return settings_.medianFilter; }
  // Ignored unless 0 or 1.
  void setMedianFilter(int on) noexcept;
  int getColorScan() const noexcept { return settings_.colorScan; }
  // 1 for any non-zero value.
  void setColorScan(int on) noexcept { settings_.colorScan = on != 0 ? 1 : 0; }

  // --- Settings stored unchecked. ---

  double getMeasurementRate() const noexcept { return settings_.measurementRate; }
  void setMeasurementRate(double rate) noexcept { settings_.measurementRate = rate; }
  double getMeasurementRateBase() const noexcept { return settings_.measurementRateBase; }
  void setMeasurementRateBase(double rate) noexcept { settings_.measurementRateBase = rate; }
  std::uint16_t getFpgaOperationMode() const noexcept { return settings_.fpgaOperationMode; }
  void setFpgaOperationMode(std::uint16_t mode) noexcept { settings_.fpgaOperationMode = mode; }
  int getEdgeFilterThresholdFineMiddle() const noexcept { return settings_.edgeFilterThresholdFineMiddle; }
  void setEdgeFilterThresholdFineMiddle(int v) noexcept { settings_.edgeFilterThresholdFineMiddle = v; }
  int getEdgeFilterThresholdMiddleCoarse() const noexcept { return settings_.edgeFilterThresholdMiddleCoarse; }
  void setEdgeFilterThresholdMiddleCoarse(int v) noexcept { settings_.edgeFilterThresholdMiddleCoarse = v; }
  int getEdgeFilterThresholdGreyValue() const noexcept { return settings_.edgeFilterThresholdGreyValue; }
  void setEdgeFilterThresholdGreyValue(int v) noexcept { settings_.edgeFilterThresholdGreyValue = v; }
  std::uint8_t getSensorGenericByte1() const noexcept { return settings_.sensorGenericByte1; }
  void setSensorGenericByte1(std::uint8_t v) noexcept { settings_.sensorGenericByte1 = v; }
  std::uint8_t getSensorGenericByte2() const noexcept { return settings_.sensorGenericByte2; }
  void setSensorGenericByte2(std::uint8_t v) noexcept { settings_.sensorGenericByte2 = v; }
  std::uint16_t getSensorGenericWord1() const noexcept { return settings_.sensorGenericWord1; }
  void setSensorGenericWord1(std::uint16_t v) noexcept { settings_.sensorGenericWord1 = v; }
  std::uint16_t getSensorGenericWord2() const noexcept { return settings_.sensorGenericWord2; }
  void setSensorGenericWord2(std::uint16_t v) noexcept { settings_.sensorGenericWord2 = v; }

  // --- Descriptive settings, stored, copied and never interpreted here. ---

  const String& getScannerType() const noexcept { return settings_.scannerType; }
  void setScannerType(const String& s) { settings_.scannerType = s; }
  const String& getSerialNumber() const noexcept { return settings_.serialNumber; }
  void setSerialNumber(const String& s) { settings_.serialNumber = s; }
  const String& getScannerName() const noexcept { return settings_.scannerName; }
  void setScannerName(const String& s) { settings_.scannerName = s; }
  const String& getFirmwareVersion() const noexcept { return settings_.firmwareVersion; }
  void setFirmwareVersion(const String& s) { settings_.firmwareVersion = s; }
  const String& getHardwareVersion() const noexcept { return settings_.hardwareVersion; }
  void setHardwareVersion(const String& s) { settings_.hardwareVersion = s; }
  const String& getDescription() const noexcept { return settings_.description; }
  void setDescription(const String& s) { settings_.description = s; }

  double getMaxRange() const noexcept { return settings_.maxRange; }
  void setMaxRange(double v) noexcept { settings_.maxRange = v; }
  int getRangeLevels() const noexcept { return settings_.rangeLevels; }
  void setRangeLevels(int v) noexcept { settings_.rangeLevels = v; }
  std::uint64_t getHardwareId() const noexcept { return settings_.hardwareId; }
  void setHardwareId(std::uint64_t v) noexcept { settings_.hardwareId = v; }
  double getDistanceScale() const noexcept { return settings_.distanceScale; }
  void setDistanceScale(double v) noexcept { settings_.distanceScale = v; }
  // index 0 ... NUM_OPTION_WORDS - 1; others read 0 and are not written.
  std::uint64_t getOptionWord(int index) const noexcept;
  void setOptionWord(int index, std::uint64_t v) noexcept;
  double getAngleScale() const noexcept { return settings_.angleScale; }
  void setAngleScale(double v) noexcept { settings_.angleScale = v; }
  int getSensorType() const noexcept { return settings_.sensorType; }
  void setSensorType(int v) noexcept { settings_.sensorType = v; }
  int getLaserPower() const noexcept { return settings_.laserPower; }
  void setLaserPower(int v) noexcept { settings_.laserPower = v; }
  int getTriggerSource() const noexcept { return settings_.triggerSource; }
  void setTriggerSource(int v) noexcept { settings_.triggerSource = v; }
  double getOverscanFactor() const noexcept { return settings_.overscanFactor; }
  void setOverscanFactor(double v) noexcept { settings_.overscanFactor = v; }
  int getMirrorSpeed() const noexcept { return settings_.mirrorSpeed; }
  void setMirrorSpeed(int v) noexcept { settings_.mirrorSpeed = v; }
  int getHorizontalSpeed() const noexcept { return settings_.horizontalSpeed; }
  void setHorizontalSpeed(int v) noexcept { settings_.horizontalSpeed = v; }
  // index 0 ... NUM_SENSOR_REGISTERS - 1; others read 0 and are not written.
  std::uint16_t getSensorRegister(int index) const noexcept;
  void setSensorRegister(int index, std::uint16_t v) noexcept;
  int getMeasurementMode() const noexcept { return settings_.measurementMode; }
  void setMeasurementMode(int v) noexcept { settings_.measurementMode = v; }
  double getMinRange() const noexcept { return settings_.minRange; }
  void setMinRange(double v) noexcept { settings_.minRange = v; }
  int getWarmUpTime() const noexcept { return settings_.warmUpTime; }
  void setWarmUpTime(int v) noexcept { settings_.warmUpTime = v; }
  int getBufferLines() const noexcept { return settings_.bufferLines; }
  void setBufferLines(int v) noexcept { settings_.bufferLines = v; }
  std::uint64_t getFeatureFlags() const noexcept { return settings_.featureFlags; }
  void setFeatureFlags(std::uint64_t v) noexcept { settings_.featureFlags = v; }
  int getFirstColumn() const noexcept { return settings_.firstColumn; }
  void setFirstColumn(int v) noexcept { settings_.firstColumn = v; }
  int getLastColumn() const noexcept { return settings_.lastColumn; }
  void setLastColumn(int v) noexcept { settings_.lastColumn = v; }

  // --- All plain settings at once. ---

  // The plain settings (everything but the mappers and converters), copied
  // and compared as a whole, so that a setting added here is copied along
  // without further code.
  struct Settings {
    String scannerType{u"OrxUndefined"};
    String serialNumber{String::EMPTY};
    String scannerName{u"OrxScanner"};
    String firmwareVersion{u"1.0.0.0"};
    String hardwareVersion{String::EMPTY};
    String description{String::EMPTY};
    double maxRange = 100.0;
    int rangeLevels = 1;
    std::uint64_t hardwareId = 0;
    double distanceScale = 1.0;
    std::uint64_t optionWords[NUM_OPTION_WORDS] = {};
    double angleScale = 1.0;
    int sensorType = 0;
    int laserPower = 2043;
    int triggerMode = 0;
    int triggerSource = 1;
    int resolutionAbilityType = 0;
    double triggerOffset = 0.0;
    double overscanFactor = 1.05;
    int mirrorSpeed = 4500;
    int horizontalSpeed = 1;
    std::uint16_t sensorRegisters[NUM_SENSOR_REGISTERS] = {};
    int measurementMode = 0;
    double minRange = 0.05;
    int warmUpTime = 5;
    int bufferLines = 32;
    int oversample = 1;
    std::uint64_t featureFlags = 0;
    std::uint32_t encoderIndexOfFirstRow[2] = {19999, 20000};
    int firstColumn = 0;
    int lastColumn = 0;
    double measurementRate = 122070.3125;
    double measurementRateBase = 122070.3125;
    int hardwareFilterThreshold = 128;
    std::uint16_t fpgaOperationMode = 3;
    int edgeFilterThresholdFineMiddle = 800;
    int edgeFilterThresholdMiddleCoarse = 800;
    int edgeFilterThresholdGreyValue = 800;
    std::uint8_t sensorGenericByte1 = 0;
    std::uint8_t sensorGenericByte2 = 0;
    std::uint16_t sensorGenericWord1 = 0;
    std::uint16_t sensorGenericWord2 = 0;
    int medianFilter = 0;
    int colorScan = 0;

    bool operator==(const Settings&) const = default;
  };

  const Settings& getSettings() const noexcept { return settings_; }

 protected:
  ~ScannerHW() override;
  // Takes over everything of other, with mappers and converters of its own.
  void init(const ScannerHW& other);

 private:
  void refreshRowConverter();

  Settings settings_;
  SmartPtr<EncoderAngleMapperCalib> mirrorEncoderCalib_;
  SmartPtr<ScanDataRowToThetaConverter> rowToThetaConverter_;
  SmartPtr<EncoderAngleMapperCalib> horEncoderCalib_;
  SmartPtr<HorizontalAngleConverter> horizontalAngleConverter_;
};

}  // namespace ORXBASE_NAMESPACE
