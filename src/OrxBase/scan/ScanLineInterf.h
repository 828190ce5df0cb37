// ScanLineInterf: the reduction of raw scan lines to the lines that
// consumers keep. The reduced points hold the raw points' coded distance and
// measurement value (no decoding takes place: decode with ScanPtCodeInterf);
// the line header travels along.
//
// The destination is resized to the source's number of points, which
// allocates only when that number changes: a consumer that reduces every
// line of a ring into one reduced line of the same length allocates nothing.
#pragma once

#include "OrxBase/base/Export.h"
#include "OrxBase/scan/ScanLineBase.h"
#include "OrxBase/scan/ScanLinePt.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanLineInterf {
 public:
  ScanLineInterf() = delete;

  // A null destination is a contract violation: false, nothing changed.
  // Otherwise the
  // destination gets the source's number of points, its lineTag and carried
  // header values, and for every point the distance and the value; true.
  [[nodiscard]] static bool fillScanLine(ScanLineBase<ScanLinePt>* destination,
                                         const ScanLineBase<RawScanLinePt>& source);
  // The same, and on success the status word too.
  [[nodiscard]] static bool fillScanLineEx(ScanLineBase2<ScanLinePt>* destination,
                                           const ScanLineBase2<RawScanLinePt>& source);
};

}  // namespace ORXBASE_NAMESPACE
