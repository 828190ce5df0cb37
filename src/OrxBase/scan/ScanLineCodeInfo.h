// ScanLineCodeInfo: which halves of a mirror rotation a scan line uses (its
// column operation mode). A rotation sweeps two halves, 0 and 1 (FirstHalf
// and SecondHalf of the scan geometry); a scanner may record both or only one.
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanLineCodeInfo : public BaseNode {
  ORX_DECLARE_CLASS(ScanLineCodeInfo)

  // Stored as given: values outside the enumeration use both halves.
  enum ColOperationMode : std::int32_t {
    BothHalves = 0,
    FirstHalfOnly = 1,
    SecondHalfOnly = 2,
  };

  ScanLineCodeInfo() noexcept : colOperationMode_(BothHalves) {}
  ScanLineCodeInfo(const ScanLineCodeInfo& other) noexcept
      : BaseNode(other), colOperationMode_(other.colOperationMode_) {}
  ScanLineCodeInfo& operator=(const ScanLineCodeInfo& other) noexcept {
    colOperationMode_ = other.colOperationMode_;
    return *this;
  }

  ColOperationMode getColOperationMode() const noexcept { return colOperationMode_; }
  void setColOperationMode(ColOperationMode mode) noexcept { colOperationMode_ = mode; }

  // Half 0 is used unless the mode is SecondHalfOnly; any other half unless
  // it is FirstHalfOnly.
  static bool isHalfUsed(ColOperationMode mode, int half) noexcept {
    if (half == 0) return mode != SecondHalfOnly;
    return mode != FirstHalfOnly;
  }

 protected:
  ~ScanLineCodeInfo() override;

 private:
  ColOperationMode colOperationMode_;
};

}  // namespace ORXBASE_NAMESPACE
