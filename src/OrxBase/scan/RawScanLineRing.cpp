/*
 * Allocates the lines at their final length during construction, so stepping through the ring and
 * clearing it write only an index or fields of the lines.
 */
#include "OrxBase/scan/RawScanLineRing.h"

#include <new>

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(RawScanLineRing, BaseNode)

RawScanLineRing* RawScanLineRing::create(std::uint32_t numScans, std::uint32_t numPointsPerScan) noexcept {
  try {
    // If a later resize throws, unwinding the constructor frees the lines already built.
    return new RawScanLineRing(numScans, numPointsPerScan);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

RawScanLineRing::RawScanLineRing(std::uint32_t numScans, std::uint32_t numPointsPerScan) {
  init(numScans);
  for (std::uint32_t i = 0; i < numScans_; ++i) scans_[i].resize(numPointsPerScan);
}

RawScanLineRing::~RawScanLineRing() = default;

void RawScanLineRing::clear() {
  for (std::uint32_t i = 0; i < numScans_; ++i) {
    scans_[i].setLineTag(0xFFFFFFFF);
    scans_[i].setStatus(0);
  }
}

std::uint32_t RawScanLineRing::nextScan() {
  // Without lines the modulo below would divide by zero.
  if (numScans_ == 0) return INVALID_INDEX;
  currentIndex_ = (currentIndex_ + 1) % numScans_;
  return currentIndex_;
}

}  // namespace ORXBASE_NAMESPACE
