/*
 * Fills, copies and converts to text the six parameters by which scan points are coded.
 * Construction goes through resetParam, copying and assignment through init, so these two
 * functions between them decide what a new or changed object holds. The stream operators use the
 * public getters and setters and must agree with each other on the order of the values. A field
 * added to the class has to be handled in init, in resetParam and in both operators.
 */
#include "OrxBase/scan/ScanPtCodeInfo.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScanPtCodeInfo, BaseNode)

static_assert(std::bit_cast<std::uint64_t>(ScanPtCodeInfo::DEFAULT_DIST_FACTOR) == 0x40176A363B256FFC);
static_assert(ScanPtCodeInfo::DEFAULT_DIST_FACTOR == 5.8537225, "the decimal form reads back to the same bits");

ScanPtCodeInfo::ScanPtCodeInfo(int sensorMode) noexcept { resetParam(sensorMode); }

ScanPtCodeInfo::ScanPtCodeInfo(const ScanPtCodeInfo& other) noexcept : BaseNode(other) { init(&other); }

ScanPtCodeInfo& ScanPtCodeInfo::operator=(const ScanPtCodeInfo& other) noexcept {
  // The base part is not assigned, so the target keeps its own reference count. Assigning an
  // object to itself only writes each field back.
  init(&other);
  return *this;
}

ScanPtCodeInfo::~ScanPtCodeInfo() = default;

void ScanPtCodeInfo::init(const ScanPtCodeInfo* other) noexcept {
  if (other == nullptr) {
    resetParam(0);
    return;
  }
  dataMode_ = other->dataMode_;
  rawDistFact_ = other->rawDistFact_;
  rawDistRange_ = other->rawDistRange_;
  distOffset_ = other->distOffset_;
  distFactor_ = other->distFactor_;
  sensorMode_ = other->sensorMode_;
}

void ScanPtCodeInfo::resetParam(int sensorMode) noexcept {
  // Normalised before anything is derived from it: 7 or -1 selects the table of mode 0, and
  // getSensorMode then returns 0.
  if (sensorMode != 1 && sensorMode != 2) sensorMode = 0;
  dataMode_ = 0;
  distOffset_ = DEFAULT_DIST_OFFSET;
  distFactor_ = DEFAULT_DIST_FACTOR;
  sensorMode_ = sensorMode;

  // Channels 0 to 2 are there on every sensor; mode 2 adds channels 3 and 4,
  // which the others leave at factor and range 0.
  const double thirdFactor = sensorMode == 0 ? 100.0 : 10.0;
  const int thirdRange = sensorMode == 0 ? 131072 : 16384;
  const bool fiveChannels = sensorMode == 2;
  rawDistFact_[0] = 1.0;
  rawDistFact_[1] = 10.0;
  rawDistFact_[2] = thirdFactor;
  rawDistFact_[3] = fiveChannels ? 10.0 : 0.0;
  rawDistFact_[4] = fiveChannels ? 10.0 : 0.0;
  rawDistRange_[0] = 2048;
  rawDistRange_[1] = 16384;
  rawDistRange_[2] = thirdRange;
  rawDistRange_[3] = fiveChannels ? 16384 : 0;
  rawDistRange_[4] = fiveChannels ? 16384 : 0;
}

String& operator<<(String& s, const ScanPtCodeInfo& info) {
  return s << info.getDataMode() << u' ' << info.getRawDistFact() << u' ' << info.getRawDistRange() << u' '
           << info.getDistOffset() << u' ' << info.getDistFactor() << u' ' << info.getSensorMode();
}

String& operator>>(String& s, ScanPtCodeInfo& info) {
  // Read everything before setting anything, so the object changes as a
  // whole; every extractor yields 0 once the text has run out.
  int dataMode = 0;
  SVec5d<double> rawDistFact{};
  SVec5d<int> rawDistRange{};
  double distOffset = 0.0;
  double distFactor = 0.0;
  int sensorMode = 0;
  s >> dataMode >> rawDistFact >> rawDistRange >> distOffset >> distFactor >> sensorMode;
  info.setDataMode(dataMode);
  info.setRawDistFact(rawDistFact);
  info.setRawDistRange(rawDistRange);
  info.setDistOffset(distOffset);
  info.setDistFactor(distFactor);
  // Stores the number as read, without resetParam, so the factors set above stay and a mode such
  // as 9 survives a round trip.
  info.setSensorMode(sensorMode);
  return s;
}

}  // namespace ORXBASE_NAMESPACE
