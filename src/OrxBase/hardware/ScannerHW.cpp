/*
 * Keeps a scanner's plain settings together with two encoder mappers and the two converters built
 * on them. Trigger setters first write to the settings and then re-initialise the row converter
 * from them, so the settings hold what was asked for and the converter holds what it can use.
 * Copying reads the source's settings, mappers and first-row indices, then builds new mappers and
 * converters. The trigger table lookups are static and depend on no parameter set.
 */
#include "OrxBase/hardware/ScannerHW.h"

#include "OrxBase/os/ContractCheck.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScannerHW, BaseNode)

namespace {

// The largest oversample the row converter takes.
constexpr int MAX_CONVERTER_OVERSAMPLE = 4;

SmartPtr<EncoderAngleMapperCalib> newMapper(std::uint32_t pulsesPerRevolution) {
  return makeNode<EncoderAngleMapperCalib>(pulsesPerRevolution, CompressedEncoderCalibParams{});
}

}  // namespace

// Both mappers must exist before the body runs, because each converter is built on one. The
// refresh comes last because it dereferences the row converter.
ScannerHW::ScannerHW()
    : mirrorEncoderCalib_(newMapper(DEFAULT_MIRROR_PULSES)), horEncoderCalib_(newMapper(DEFAULT_HOR_PULSES)) {
  horizontalAngleConverter_ = makeNode<HorizontalAngleConverter>(horEncoderCalib_);
  rowToThetaConverter_ = makeNode<ScanDataRowToThetaConverter>(mirrorEncoderCalib_);
  refreshRowConverter();
}

// init reads nothing from this object's own pointers before assigning them, so it also works here,
// where they are not yet set up.
ScannerHW::ScannerHW(const ScannerHW& other) : BaseNode(other) { init(other); }

// The mappers and converters are replaced, not updated: pointers fetched from the getters before
// an assignment still refer to the former objects.
ScannerHW& ScannerHW::operator=(const ScannerHW& other) {
  if (this != &other) init(other);
  return *this;
}

ScannerHW::~ScannerHW() = default;

void ScannerHW::init(const ScannerHW& other) {
  settings_ = other.settings_;
  // The indices as the other's converter holds them: the values it was last
  // refreshed with.
  for (ScanHalf half : {FirstHalf, SecondHalf}) {
    // Must follow the copy of the whole settings, which would otherwise overwrite these two
    // values.
    settings_.encoderIndexOfFirstRow[half] = other.getEncoderIndexOfFirstRow(half);
  }

  // A parameter set always holds both mappers, so the copies cannot fail.
  SmartPtr<EncoderAngleMapperCalib> mirror = newMapper(other.mirrorEncoderCalib_->getEncoderPulsesPerRevolution());
  static_cast<void>(mirror->copyFrom(other.mirrorEncoderCalib_.get()));
  SmartPtr<EncoderAngleMapperCalib> horizontal = newMapper(other.horEncoderCalib_->getEncoderPulsesPerRevolution());
  static_cast<void>(horizontal->copyFrom(other.horEncoderCalib_.get()));
  horizontalAngleConverter_ = makeNode<HorizontalAngleConverter>(horizontal);
  rowToThetaConverter_ = makeNode<ScanDataRowToThetaConverter>(mirror);
  // The locals are given up only now, after both converters have been built from them.
  mirrorEncoderCalib_ = std::move(mirror);
  horEncoderCalib_ = std::move(horizontal);
  // The new row converter has not yet received the copied trigger settings.
  refreshRowConverter();
}

// Substitutes fallbacks only in what the converter receives; settings_ stays as set. Mode 7 with
// oversample 4 passes 8 and 4, while mode 5 with oversample 8 passes 1 and 1.
void ScannerHW::refreshRowConverter() {
  int subsample = convertTriggerModeToSubsample(settings_.triggerMode);
  if (subsample == 0) subsample = 1;
  const int oversample =
      (settings_.oversample >= 1 && settings_.oversample <= MAX_CONVERTER_OVERSAMPLE) ? settings_.oversample : 1;
  rowToThetaConverter_->init(settings_.encoderIndexOfFirstRow, static_cast<std::uint32_t>(subsample),
                             settings_.triggerOffset, static_cast<std::uint32_t>(oversample));
}

void ScannerHW::setTriggerMode(int mode) {
  settings_.triggerMode = mode;
  refreshRowConverter();
}

int ScannerHW::getTriggerSubsample() const { return convertTriggerModeToSubsample(settings_.triggerMode); }

// The request may not survive: 8 selects mode 7, but 3 has no row and selects mode 4, so
// getTriggerSubsample then reports 5.
void ScannerHW::setTriggerSubsample(int subsample) {
  settings_.triggerMode = convertTriggerSubsampleToMode(subsample);
  refreshRowConverter();
}

void ScannerHW::setTriggerOffset(double offset) {
  settings_.triggerOffset = offset;
  refreshRowConverter();
}

void ScannerHW::setOversample(int oversample) {
  settings_.oversample = oversample;
  refreshRowConverter();
}

// Both halves are stored before the single refresh, so the converter never sees one new and one
// old index.
void ScannerHW::setEncoderIndexOfFirstRow(const std::uint32_t (&encoderIndex)[2]) {
  settings_.encoderIndexOfFirstRow[FirstHalf] = encoderIndex[FirstHalf];
  settings_.encoderIndexOfFirstRow[SecondHalf] = encoderIndex[SecondHalf];
  refreshRowConverter();
}

std::uint32_t ScannerHW::getEncoderIndexOfFirstRow(ScanHalf half) const noexcept {
  return rowToThetaConverter_->getEncoderIndexOfFirstRow(half);
}

const ScannerHW::TriggerMap& ScannerHW::getTriggerMap() {
  // A function-local static: the language makes its one-time construction
  // safe when first calls race, and it is never changed afterwards.
  static const TriggerMap table = {{0, 1},  {1, 1},   {2, 2},   {3, 4},   {4, 5},   {7, 8},
                                   {9, 10}, {16, 16}, {20, 20}, {32, 32}, {40, 40}, {64, 64}};
  return table;
}

// No table row has subsample 0, so 0 clearly means a missing mode.
int ScannerHW::convertTriggerModeToSubsample(int mode) {
  const TriggerMap& table = getTriggerMap();
  const auto found = table.find(mode);
  return found == table.end() ? 0 : found->second;
}

// Relies on the map's ascending key order to return the lowest matching mode.
int ScannerHW::convertTriggerSubsampleToMode(int subsample) {
  // Mode 0 is skipped: it is the same subsample as mode 1, which is the mode
  // that subsample 1 is set with.
  for (const auto& [mode, rowSubsample] : getTriggerMap()) {
    if (mode != 0 && rowSubsample == subsample) return mode;
  }
  return 4;
}

// Tells a real subsample 5 from the fallback of convertTriggerSubsampleToMode, which returns 4 for
// both. It tests subsamples, not modes: 8 is valid, 7 is not.
bool ScannerHW::isValidTriggerSubsample(int subsample) {
  for (const auto& row : getTriggerMap()) {
    if (row.second == subsample) return true;
  }
  return false;
}

// False can also come from copyFrom, so it does not by itself mean a null argument.
bool ScannerHW::setMirrorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib> calib) {
  if (!ORX_CHECK(calib != nullptr)) return false;
  return mirrorEncoderCalib_->copyFrom(calib.get());
}

bool ScannerHW::setHorEncoderCalib(SmartPtr<const EncoderAngleMapperCalib> calib) {
  if (!ORX_CHECK(calib != nullptr)) return false;
  return horEncoderCalib_->copyFrom(calib.get());
}

int ScannerHW::getVertEncoderSteps() const {
  return static_cast<int>(mirrorEncoderCalib_->getEncoderPulsesPerRevolution());
}

int ScannerHW::getHorEncoderSteps() const {
  return static_cast<int>(horEncoderCalib_->getEncoderPulsesPerRevolution());
}

// A rejected value leaves the previous threshold in place; -1, for instance, converts to
// 4294967295 and fails the single comparison.
void ScannerHW::setHardwareFilterThreshold(int threshold) noexcept {
  // Read as unsigned, so negative values are out of range as well.
  if (static_cast<unsigned int>(threshold) > 255U) return;
  settings_.hardwareFilterThreshold = threshold;
}

// Unlike setResolutionAbilityType, which falls back to 0, a bad value here keeps the old setting.
void ScannerHW::setMedianFilter(int on) noexcept {
  if (on != 0 && on != 1) return;
  settings_.medianFilter = on;
}

// A result of 0 is ambiguous: the word may hold 0, or the index may lie outside 0 ... 6.
std::uint64_t ScannerHW::getOptionWord(int index) const noexcept {
  return (index >= 0 && index < NUM_OPTION_WORDS) ? settings_.optionWords[index] : 0;
}

void ScannerHW::setOptionWord(int index, std::uint64_t v) noexcept {
  if (index >= 0 && index < NUM_OPTION_WORDS) settings_.optionWords[index] = v;
}

std::uint16_t ScannerHW::getSensorRegister(int index) const noexcept {
  return (index >= 0 && index < NUM_SENSOR_REGISTERS) ? settings_.sensorRegisters[index] : 0;
}

// Index 3 and above, like negative ones, are dropped without any report to the caller.
void ScannerHW::setSensorRegister(int index, std::uint16_t v) noexcept {
  if (index >= 0 && index < NUM_SENSOR_REGISTERS) settings_.sensorRegisters[index] = v;
}

}  // namespace ORXBASE_NAMESPACE
