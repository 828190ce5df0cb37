#include "OrxBase/scan/ScanLineBase.h"

namespace Orxv4m8p0i23502t0 {

const RawScanLinePt RawScanLinePt::NIL{};

template <>
RawScanLinePt ScanLineBase<RawScanLinePt>::dummyPoint{};
template <>
ScanLinePt ScanLineBase<ScanLinePt>::dummyPoint{};

}  // namespace Orxv4m8p0i23502t0
