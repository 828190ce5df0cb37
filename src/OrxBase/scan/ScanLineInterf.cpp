#include "OrxBase/scan/ScanLineInterf.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "OrxBase/os/ContractCheck.h"

namespace ORXBASE_NAMESPACE {

bool ScanLineInterf::fillScanLine(ScanLineBase<ScanLinePt>* destination, const ScanLineBase<RawScanLinePt>& source) {
  if (!ORX_CHECK(destination != nullptr)) return false;
  const std::uint32_t n = source.getNumPoints();
  destination->resize(n);
  destination->getHeader() = source.getHeader();
  const RawScanLinePt* from = source.getPoints();
  ScanLinePt* to = destination->getPoints();
  if constexpr (std::endian::native == std::endian::little) {
    // A reduced point is the first eight bytes of the raw one with its
    // padding (there phase 0) zeroed: one load and one store a point
    // instead of one of each for each field.
    static_assert(offsetof(RawScanLinePt, distance) == offsetof(ScanLinePt, distance) &&
                  offsetof(RawScanLinePt, value) == offsetof(ScanLinePt, value) && sizeof(ScanLinePt) == 8 &&
                  offsetof(ScanLinePt, value) + sizeof(unsigned short) == 6);
    constexpr std::uint64_t FIELDS = 0x0000FFFFFFFFFFFF;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint64_t point;
      std::memcpy(&point, &from[i], sizeof point);
      point &= FIELDS;
      std::memcpy(&to[i], &point, sizeof point);
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i) {
      to[i].distance = from[i].distance;
      to[i].value = from[i].value;
    }
  }
  return true;
}

bool ScanLineInterf::fillScanLineEx(ScanLineBase2<ScanLinePt>* destination,
                                    const ScanLineBase2<RawScanLinePt>& source) {
  if (!fillScanLine(destination, source)) return false;
  destination->setStatus(source.getStatus());
  return true;
}

}  // namespace ORXBASE_NAMESPACE
