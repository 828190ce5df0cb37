#include "OrxBase/geometry/ScanViewDef.h"

#include <cmath>

#include "OrxBase/geometry/AngleArithmetic_p.h"
#include "OrxBase/os/ContractCheck.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScanViewDef, BaseNode)

namespace {

// One degree as a share of the circle: what a span of nearly a full circle
// gets added.
constexpr double oneDegreeOfCircle = 1.0 / 360;
static_assert(oneDegreeOfCircle == 0.002777777777777778);

// The nearest integer, halves away from zero, as a double: floor(x + 0.5)
// for x >= 0, -floor(0.5 - x) below. Not-finite values stay as they are.
double roundedHalfAway(double x) noexcept { return x >= 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x); }

}  // namespace

ScanViewDef::ScanViewDef(const ScanViewDef& other) noexcept : BaseNode(other) { init(other); }

ScanViewDef& ScanViewDef::operator=(const ScanViewDef& other) noexcept {
  init(other);
  return *this;
}

ScanViewDef::~ScanViewDef() = default;

void ScanViewDef::init(const ScanViewDef& other) noexcept {
  numRows_ = other.numRows_;
  numCols_ = other.numCols_;
  oNumRows_ = other.oNumRows_;
  oNumCols_ = other.oNumCols_;
  rowStartAngle_ = other.rowStartAngle_;
  rowEndAngle_ = other.rowEndAngle_;
  colStartAngle_ = other.colStartAngle_;
  colAccAngle_ = other.colAccAngle_;
  colEndAngle_ = other.colEndAngle_;
  autoNumCols_ = other.autoNumCols_;
  offsetOfFirstSavedRow_ = other.offsetOfFirstSavedRow_;
}

std::int32_t ScanViewDef::suggestNumRows(SmartPtr<const ScanDataRowToThetaConverter> converter) const {
  if (!ORX_CHECK(converter != nullptr)) return 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  converter->computeIncludingRowRange(rowStartAngle_, rowEndAngle_, first, last);
  return static_cast<std::int32_t>(last - first + 1);
}

std::int32_t ScanViewDef::suggestNumCols(SmartPtr<const ScanDataRowToThetaConverter> converter) const {
  if (!ORX_CHECK(converter != nullptr)) return 0;
  const double pointsPerLine = static_cast<double>(converter->sizeOfScanline());
  double share = (colEndAngle_ - colStartAngle_) * detail::inverseTwoPi;
  if (!(share >= 0)) return 0;
  if (roundedHalfAway((1 - share) * 1000) == 0) share += oneDegreeOfCircle;
  std::int32_t n = detail::int32TowardZero(roundedHalfAway(pointsPerLine * share));
  if (n % 2 != 0) n = (n / 2) * 2;
  return n;
}

}  // namespace ORXBASE_NAMESPACE
