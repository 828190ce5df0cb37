// RawScanLineRing: the simple ring of preallocated raw scan lines, a cyclic
// index over them without slot states and without locks, for a user who
// arbitrates the lines itself. ScanLineRingBuf<T> is its storage: a
// reference-counted array of lines with the current index.
//
// nextScan moves the index to the following line, modulo the number of
// lines; the first call after construction gives line 1 (line 0 for a ring
// of one). Its users serialise nextScan and the use of the lines.
#pragma once

#include <cstdint>
#include <memory>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/scan/ScanLineBase.h"
#include "OrxBase/scan/ScanLinePt.h"

namespace ORXBASE_NAMESPACE {

// The lines of a ring: no descriptor of its own (its objects answer with the
// descriptor of the nearest described class).
template <class T>
class ORXBASE_API ScanLineRingBuf : public BaseNode {
 public:
  static constexpr std::uint32_t INVALID_INDEX = 0xFFFFFFFF;

  std::uint32_t getNumScans() const noexcept { return numScans_; }
  std::uint32_t getCurrentIndex() const noexcept { return currentIndex_; }
  // The line at index, or null outside the ring.
  T* getScanLine(std::uint32_t index) noexcept { return index < numScans_ ? &scans_[index] : nullptr; }
  const T* getScanLine(std::uint32_t index) const noexcept { return index < numScans_ ? &scans_[index] : nullptr; }

 protected:
  ScanLineRingBuf() noexcept = default;
  ~ScanLineRingBuf() override = default;
  ScanLineRingBuf(const ScanLineRingBuf&) = delete;
  ScanLineRingBuf& operator=(const ScanLineRingBuf&) = delete;

  // Replaces the lines by numScans lines of one point each; the current
  // index is 0, or INVALID_INDEX without lines. Throws std::bad_alloc when
  // memory is exhausted, and then holds no lines.
  void init(std::uint32_t numScans) {
    scans_.reset();
    numScans_ = 0;
    currentIndex_ = INVALID_INDEX;
    if (numScans == 0) return;
    scans_.reset(new T[numScans]);
    numScans_ = numScans;
    currentIndex_ = 0;
  }

  std::uint32_t numScans_ = 0;
  std::unique_ptr<T[]> scans_;
  std::uint32_t currentIndex_ = INVALID_INDEX;
};

class ORXBASE_API RawScanLineRing : public ScanLineRingBuf<ScanLineBase2<RawScanLinePt>> {
  ORX_DECLARE_CLASS(RawScanLineRing)

  using Line = ScanLineBase2<RawScanLinePt>;

  // A ring of numScans lines of numPointsPerScan points with reference count
  // 0, or null when memory is exhausted.
  static RawScanLineRing* create(std::uint32_t numScans, std::uint32_t numPointsPerScan) noexcept;

  // Every line's lineTag to all ones and its status to 0; the index stays.
  virtual void clear();
  // The next line's index, or INVALID_INDEX for a ring without lines.
  virtual std::uint32_t nextScan();

 protected:
  ~RawScanLineRing() override;

 private:
  RawScanLineRing(std::uint32_t numScans, std::uint32_t numPointsPerScan);
};

}  // namespace ORXBASE_NAMESPACE
