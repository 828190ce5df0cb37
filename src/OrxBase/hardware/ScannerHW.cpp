#include "OrxBase/hardware/ScannerHW.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScannerHW, BaseNode)

namespace {

// The largest oversample the row converter takes.
constexpr int MAX_CONVERTER_OVERSAMPLE = 4;

SmartPtr<EncoderAngleMapperCalib> newMapper(std::uint32_t pulsesPerRevolution) {
  return new EncoderAngleMapperCalib(pulsesPerRevolution, CompressedEncoderCalibParams{});
}

}  // namespace

ScannerHW::ScannerHW()
    : mirrorEncoderCalib_(newMapper(DEFAULT_MIRROR_PULSES)), horEncoderCalib_(newMapper(DEFAULT_HOR_PULSES)) {
  horizontalAngleConverter_ = new HorizontalAngleConverter(horEncoderCalib_);
  rowToThetaConverter_ = new ScanDataRowToThetaConverter(mirrorEncoderCalib_);
  refreshRowConverter();
}

ScannerHW::ScannerHW(const ScannerHW& other) : BaseNode(other) { init(other); }

ScannerHW& ScannerHW::operator=(const ScannerHW& other) {
  if (this != &other) init(other);
  return *this;
}

ScannerHW::~ScannerHW() = default;

void ScannerHW::init(const ScannerHW& other) {
  scannerType_ = other.scannerType_;
  serialNumber_ = other.serialNumber_;
  scannerName_ = other.scannerName_;
  firmwareVersion_ = other.firmwareVersion_;
  hardwareVersion_ = other.hardwareVersion_;
  description_ = other.description_;
  maxRange_ = other.maxRange_;
  rangeLevels_ = other.rangeLevels_;
  hardwareId_ = other.hardwareId_;
  distanceScale_ = other.distanceScale_;
  for (int i = 0; i < NUM_OPTION_WORDS; ++i) optionWords_[i] = other.optionWords_[i];
  angleScale_ = other.angleScale_;
  sensorType_ = other.sensorType_;
  laserPower_ = other.laserPower_;
  triggerMode_ = other.triggerMode_;
  triggerSource_ = other.triggerSource_;
  resolutionAbilityType_ = other.resolutionAbilityType_;
  triggerOffset_ = other.triggerOffset_;
  overscanFactor_ = other.overscanFactor_;
  mirrorSpeed_ = other.mirrorSpeed_;
  horizontalSpeed_ = other.horizontalSpeed_;
  for (int i = 0; i < NUM_SENSOR_REGISTERS; ++i) sensorRegisters_[i] = other.sensorRegisters_[i];
  measurementMode_ = other.measurementMode_;
  minRange_ = other.minRange_;
  warmUpTime_ = other.warmUpTime_;
  bufferLines_ = other.bufferLines_;
  oversample_ = other.oversample_;
  featureFlags_ = other.featureFlags_;
  firstColumn_ = other.firstColumn_;
  lastColumn_ = other.lastColumn_;
  measurementRate_ = other.measurementRate_;
  measurementRateBase_ = other.measurementRateBase_;
  hardwareFilterThreshold_ = other.hardwareFilterThreshold_;
  fpgaOperationMode_ = other.fpgaOperationMode_;
  edgeFilterThresholdFineMiddle_ = other.edgeFilterThresholdFineMiddle_;
  edgeFilterThresholdMiddleCoarse_ = other.edgeFilterThresholdMiddleCoarse_;
  edgeFilterThresholdGreyValue_ = other.edgeFilterThresholdGreyValue_;
  sensorGenericByte1_ = other.sensorGenericByte1_;
  sensorGenericByte2_ = other.sensorGenericByte2_;
  sensorGenericWord1_ = other.sensorGenericWord1_;
  sensorGenericWord2_ = other.sensorGenericWord2_;
  medianFilter_ = other.medianFilter_;
  colorScan_ = other.colorScan_;
  // The indices as the other's converter holds them: the values it was last
  // refreshed with.
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    encoderIndexOfFirstRow_[half] = other.getEncoderIndexOfFirstRow(half);
  }

  SmartPtr<EncoderAngleMapperCalib> mirror = newMapper(other.mirrorEncoderCalib_->getEncoderPulsesPerRevolution());
  mirror->copyFrom(other.mirrorEncoderCalib_.get());
  SmartPtr<EncoderAngleMapperCalib> horizontal = newMapper(other.horEncoderCalib_->getEncoderPulsesPerRevolution());
  horizontal->copyFrom(other.horEncoderCalib_.get());
  horizontalAngleConverter_ = new HorizontalAngleConverter(horizontal);
  rowToThetaConverter_ = new ScanDataRowToThetaConverter(mirror);
  mirrorEncoderCalib_ = std::move(mirror);
  horEncoderCalib_ = std::move(horizontal);
  refreshRowConverter();
}

void ScannerHW::refreshRowConverter() {
  int subsample = convertTriggerModeToSubsample(triggerMode_);
  if (subsample == 0) subsample = 1;
  const int oversample = (oversample_ >= 1 && oversample_ <= MAX_CONVERTER_OVERSAMPLE) ? oversample_ : 1;
  rowToThetaConverter_->init(encoderIndexOfFirstRow_, static_cast<std::uint32_t>(subsample), triggerOffset_,
                             static_cast<std::uint32_t>(oversample));
}

void ScannerHW::setTriggerMode(int mode) {
  triggerMode_ = mode;
  refreshRowConverter();
}

int ScannerHW::getTriggerSubsample() const { return convertTriggerModeToSubsample(triggerMode_); }

void ScannerHW::setTriggerSubsample(int subsample) {
  triggerMode_ = convertTriggerSubsampleToMode(subsample);
  refreshRowConverter();
}

void ScannerHW::setTriggerOffset(double offset) {
  triggerOffset_ = offset;
  refreshRowConverter();
}

void ScannerHW::setOversample(int oversample) {
  oversample_ = oversample;
  refreshRowConverter();
}

void ScannerHW::setEncoderIndexOfFirstRow(const std::uint32_t (&encoderIndex)[2]) {
  encoderIndexOfFirstRow_[FirstHalf] = encoderIndex[FirstHalf];
  encoderIndexOfFirstRow_[SecondHalf] = encoderIndex[SecondHalf];
  refreshRowConverter();
}

std::uint32_t ScannerHW::getEncoderIndexOfFirstRow(ScanHalf half) const noexcept {
  return rowToThetaConverter_->getEncoderIndexOfFirstRow(half);
}

const ScannerHW::TriggerMap& ScannerHW::getTriggerMap() {
  // A function-local static: the language makes its one-time construction
  // safe when first calls race, and it is never changed afterwards.
  static const TriggerMap table = {{0, 1},   {1, 1},   {2, 2},   {3, 4},   {4, 5},   {7, 8},
                                   {9, 10},  {16, 16}, {20, 20}, {32, 32}, {40, 40}, {64, 64}};
  return table;
}

int ScannerHW::convertTriggerModeToSubsample(int mode) {
  const TriggerMap& table = getTriggerMap();
  const auto found = table.find(mode);
  return found == table.end() ? 0 : found->second;
}

int ScannerHW::convertTriggerSubsampleToMode(int subsample) {
  // Mode 0 is skipped: it is the same subsample as mode 1, which is the mode
  // that subsample 1 is set with.
  for (const auto& [mode, rowSubsample] : getTriggerMap()) {
    if (mode != 0 && rowSubsample == subsample) return mode;
  }
  return 4;
}

bool ScannerHW::isValidTriggerSubsample(int subsample) {
  for (const auto& row : getTriggerMap()) {
    if (row.second == subsample) return true;
  }
  return false;
}

void ScannerHW::setMirrorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib> calib) {
  mirrorEncoderCalib_->copyFrom(calib.get());
}

void ScannerHW::setHorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib> calib) {
  horEncoderCalib_->copyFrom(calib.get());
}

int ScannerHW::getVertEncoderSteps() const {
  return static_cast<int>(mirrorEncoderCalib_->getEncoderPulsesPerRevolution());
}

int ScannerHW::getHorEncoderSteps() const { return static_cast<int>(horEncoderCalib_->getEncoderPulsesPerRevolution()); }

void ScannerHW::setHardwareFilterThreshold(int threshold) noexcept {
  // Read as unsigned, so negative values are out of range as well.
  if (static_cast<unsigned int>(threshold) > 255U) return;
  hardwareFilterThreshold_ = threshold;
}

void ScannerHW::setMedianFilter(int on) noexcept {
  if (on != 0 && on != 1) return;
  medianFilter_ = on;
}

std::uint64_t ScannerHW::getOptionWord(int index) const noexcept {
  return (index >= 0 && index < NUM_OPTION_WORDS) ? optionWords_[index] : 0;
}

void ScannerHW::setOptionWord(int index, std::uint64_t v) noexcept {
  if (index >= 0 && index < NUM_OPTION_WORDS) optionWords_[index] = v;
}

std::uint16_t ScannerHW::getSensorRegister(int index) const noexcept {
  return (index >= 0 && index < NUM_SENSOR_REGISTERS) ? sensorRegisters_[index] : 0;
}

void ScannerHW::setSensorRegister(int index, std::uint16_t v) noexcept {
  if (index >= 0 && index < NUM_SENSOR_REGISTERS) sensorRegisters_[index] = v;
}

}  // namespace ORXBASE_NAMESPACE
