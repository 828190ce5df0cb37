/*
 * Defines the all-zero raw point and the one writable dummy point of each point type.
 */
#include "OrxBase/scan/ScanLineBase.h"

namespace ORXBASE_NAMESPACE {

const RawScanLinePt RawScanLinePt::NIL{};

template <>
RawScanLinePt ScanLineBase<RawScanLinePt>::dummyPoint{};
template <>
ScanLinePt ScanLineBase<ScanLinePt>::dummyPoint{};

}  // namespace ORXBASE_NAMESPACE
