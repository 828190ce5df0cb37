#include "OrxBase/scan/ScanLineDataInfo.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScanLineDataInfo::EncoderSnapShots, BaseNode)

ScanLineDataInfo::EncoderSnapShots::EncoderSnapShots() = default;
ScanLineDataInfo::EncoderSnapShots::~EncoderSnapShots() = default;

const ScanLineDataInfo ScanLineDataInfo::nullVal;

ScanLineDataInfo::ScanLineDataInfo() noexcept
    : carried64_{}, carried32_(0), pairs_{}, floatValue_(-1.0f), encoderSnapShots_() {}

ScanLineDataInfo::ScanLineDataInfo(const ScanLineDataInfo& other) noexcept
    : carried32_(other.carried32_), pairs_{}, floatValue_(-1.0f), encoderSnapShots_(other.encoderSnapShots_) {
  for (int i = 0; i < NUM_CARRIED64; ++i) carried64_[i] = other.carried64_[i];
}

// Safe for self-assignment: every member copies onto itself unchanged.
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
ScanLineDataInfo& ScanLineDataInfo::operator=(const ScanLineDataInfo& other) noexcept {
  for (int i = 0; i < NUM_CARRIED64; ++i) carried64_[i] = other.carried64_[i];
  carried32_ = other.carried32_;
  // SmartPtr references the new before it releases the old, so assigning an
  // object to itself keeps its reference.
  encoderSnapShots_ = other.encoderSnapShots_;
  return *this;
}

ScanLineDataInfo::~ScanLineDataInfo() = default;

}  // namespace ORXBASE_NAMESPACE
