// ScanPtCodeInfo: the parameters with which the points of scan lines are
// coded, shared through SmartPtr by everyone who codes or decodes them (a
// scan-line ring carries one for its lines).
//
// A scanner stores a 32-bit integer per distance and a 16-bit integer per
// phase channel. How these stored numbers relate to distances and to the
// sensor's raw readings is given by:
//
//   dataMode      0: values are distances; 1: values are raw sensor values,
//                 distance = raw * distFactor + distOffset; 2: as 1, with
//                 phases taken relative to a reference and wrapped into one
//                 period. Any other mode makes every coding operation fail.
//   rawDistFact   per phase channel, the factor k between a stored phase and
//                 the channel's raw value;
//   rawDistRange  per phase channel, the period R of the channel's raw value;
//   distOffset, distFactor   o and f of the linear relation;
//   sensorMode    the sensor whose defaults were chosen (0, 1 or 2); only the
//                 constructor and resetParam read it, the codec does not.
//
// ScanPtCodeInterf (ScanPtCodeInterf.h) applies them. The setters store what
// they are given and check nothing.
//
// Text form (operator<< and operator>> with a String): the fourteen values
// dataMode, the five rawDistFact, the five rawDistRange, distOffset,
// distFactor and sensorMode, one space between them, integers in decimal and
// doubles in String's adaptive decimal form ("0 1 10 100 0 0 2048 16384
// 131072 0 0 650 5.8537225 0" for the defaults).
//
// Any number of threads may read one object at once; a change while another
// thread codes with it must be serialised by the owner.
#pragma once

#include <bit>
#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/scan/StaticVector.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanPtCodeInfo : public BaseNode {
  ORX_DECLARE_CLASS(ScanPtCodeInfo)

  // The default distance factor of every sensor mode, with exactly these
  // bits (shortest decimal form 5.8537225).
  static constexpr double DEFAULT_DIST_FACTOR = std::bit_cast<double>(std::uint64_t{0x40176A363B256FFC});
  static constexpr double DEFAULT_DIST_OFFSET = 650.0;

  // The defaults of the given sensor mode (see resetParam).
  explicit ScanPtCodeInfo(int sensorMode = 0) noexcept;
  // A copy starts unshared; the reference count is never copied.
  ScanPtCodeInfo(const ScanPtCodeInfo& other) noexcept;
  ScanPtCodeInfo& operator=(const ScanPtCodeInfo& other) noexcept;

  int getDataMode() const noexcept { return dataMode_; }
  void setDataMode(int dataMode) noexcept { dataMode_ = dataMode; }
  const SVec5d<double>& getRawDistFact() const noexcept { return rawDistFact_; }
  void setRawDistFact(const SVec5d<double>& rawDistFact) noexcept { rawDistFact_ = rawDistFact; }
  const SVec5d<int>& getRawDistRange() const noexcept { return rawDistRange_; }
  void setRawDistRange(const SVec5d<int>& rawDistRange) noexcept { rawDistRange_ = rawDistRange; }
  double getDistOffset() const noexcept { return distOffset_; }
  void setDistOffset(double distOffset) noexcept { distOffset_ = distOffset; }
  double getDistFactor() const noexcept { return distFactor_; }
  void setDistFactor(double distFactor) noexcept { distFactor_ = distFactor; }
  int getSensorMode() const noexcept { return sensorMode_; }
  void setSensorMode(int sensorMode) noexcept { sensorMode_ = sensorMode; }

 protected:
  ~ScanPtCodeInfo() override;

  // Copies the six parameters of other; with null, the defaults of sensor
  // mode 0.
  void init(const ScanPtCodeInfo* other) noexcept;
  // The defaults of a sensor mode; a mode other than 1 and 2 gets those of
  // mode 0 and is stored as 0:
  //
  //   mode  rawDistFact        rawDistRange                          dataMode 0,
  //   0     1 10 100  0  0     2048 16384 131072     0     0         distOffset 650,
  //   1     1 10  10  0  0     2048 16384  16384     0     0         distFactor
  //   2     1 10  10 10 10     2048 16384  16384 16384 16384         DEFAULT_DIST_FACTOR
  void resetParam(int sensorMode) noexcept;

 private:
  int dataMode_;
  SVec5d<double> rawDistFact_;
  SVec5d<int> rawDistRange_;
  double distOffset_;
  double distFactor_;
  int sensorMode_;
};

// Appends the fourteen values; nothing before the first or after the last.
ORXBASE_API String& operator<<(String& s, const ScanPtCodeInfo& info);
// Takes the fourteen values off the front in the same order with String's
// int and double extractors, then sets all six fields. Never fails: values
// missing from the text read 0.
ORXBASE_API String& operator>>(String& s, ScanPtCodeInfo& info);

}  // namespace ORXBASE_NAMESPACE
