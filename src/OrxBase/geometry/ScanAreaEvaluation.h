// ScanAreaEvaluation: the choice, before a scan, of the encoder indices of
// row 0 of both scan halves.
//
// Row 0 of either half should lie just below theta π/2, where the halves
// meet, and the rows of the two halves should line up: row r of the first
// half should have nearly the theta of row r of the second. The indices found
// are what ScanDataRowToThetaConverter::init takes as its first rows. The
// class only carries the operation; it holds nothing.
#pragma once

#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanAreaEvaluation : public BaseNode {
  ORX_DECLARE_CLASS(ScanAreaEvaluation)

  ScanAreaEvaluation() noexcept = default;
  ScanAreaEvaluation(const ScanAreaEvaluation& other) noexcept = default;
  ScanAreaEvaluation& operator=(const ScanAreaEvaluation& other) noexcept = default;
  ~ScanAreaEvaluation() override;

  // Writes the encoder indices of row 0 of the first and of the second half,
  // for the mirror's mapper (not null), the encoder pulses between two points
  // of a scan line and the trigger offset (radians) that the row/theta
  // conversion will use. With addHalfSpacing, half the angle between two
  // points of a scan line is added to the trigger offset for the evaluation.
  //
  // The first half's index is the last point of the scan line whose angle
  // does not exceed the top (theta π/2), or the point before it; the second
  // half's lies one or two points further on, whichever pair lines up best.
  // Both are multiples of the subsampling. A subsampling of 0 is taken as 1,
  // as the row/theta conversion takes it. The previous contents of the array
  // are not read. A null mapper is a contract violation and gives the
  // invalid index (all ones) for both halves.
  static void computeIndecesOfFirstRows(SmartPtr<const EncoderAngleMapperInterface> mapper, std::uint32_t subsampling,
                                        double triggerOffset, std::uint32_t (&encoderIndexOfFirstRow)[2],
                                        bool addHalfSpacing);
};

}  // namespace ORXBASE_NAMESPACE
