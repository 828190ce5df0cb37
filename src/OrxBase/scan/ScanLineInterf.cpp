#include "OrxBase/scan/ScanLineInterf.h"

namespace Orxv4m8p0i23502t0 {

bool ScanLineInterf::fillScanLine(ScanLineBase<ScanLinePt>* destination, const ScanLineBase<RawScanLinePt>& source) {
  if (destination == nullptr) return false;
  const std::uint32_t n = source.getNumPoints();
  destination->resize(n);
  destination->getHeader() = source.getHeader();
  const RawScanLinePt* from = source.getPoints();
  ScanLinePt* to = destination->getPoints();
  for (std::uint32_t i = 0; i < n; ++i) {
    to[i].distance = from[i].distance;
    to[i].value = from[i].value;
  }
  return true;
}

bool ScanLineInterf::fillScanLineEx(ScanLineBase2<ScanLinePt>* destination,
                                    const ScanLineBase2<RawScanLinePt>& source) {
  if (!fillScanLine(destination, source)) return false;
  destination->setStatus(source.getStatus());
  return true;
}

}  // namespace Orxv4m8p0i23502t0
