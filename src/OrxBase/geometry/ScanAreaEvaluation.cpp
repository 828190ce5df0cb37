#include "OrxBase/geometry/ScanAreaEvaluation.h"

#include <cmath>
#include <utility>

#include "OrxBase/geometry/AngleArithmetic_p.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"
#include "OrxBase/os/ContractCheck.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScanAreaEvaluation, BaseNode)

ScanAreaEvaluation::~ScanAreaEvaluation() = default;

void ScanAreaEvaluation::computeIndecesOfFirstRows(SmartPtr<const EncoderAngleMapperInterface> mapper,
                                                   std::uint32_t subsampling, double triggerOffset,
                                                   std::uint32_t (&encoderIndexOfFirstRow)[2], bool addHalfSpacing) {
  if (!ORX_CHECK(mapper != nullptr)) {
    encoderIndexOfFirstRow[FirstHalf] = encoderIndexOfFirstRow[SecondHalf] = 0xFFFFFFFFu;
    return;
  }
  if (subsampling == 0) subsampling = 1;
  // With more pulses of subsampling than a revolution has, L is 0 and the
  // half spacing infinite: the search below still ends, on the indices of
  // that angle.
  const std::uint32_t pointsPerLine = mapper->getEncoderPulsesPerRevolution() / subsampling;
  const double offset =
      addHalfSpacing ? triggerOffset + (detail::twoPi / static_cast<double>(pointsPerLine)) * 0.5 : triggerOffset;

  // The mirror angle at which the first half's theta is π/2, and the last
  // pulse whose angle does not exceed it, rounded down to a point of the line.
  // An angle of pulse 0 above the target wraps e to 2^32 - 1.
  const double target = (offset + detail::halfPi) + detail::halfPi;
  std::uint32_t e = mapper->encoderIndexFromAlpha(target);
  if (mapper->alphaFromEncoderIndex(e) > target) --e;
  e -= e % subsampling;

  std::uint32_t first = e;
  std::uint32_t second = e + subsampling;
  const SmartPtr<ScanDataRowToThetaConverter> converter(makeNode<ScanDataRowToThetaConverter>(std::move(mapper)));
  const std::uint32_t candidates[2] = {first, second};
  converter->init(candidates, subsampling, offset, 1);
  const double top0 = converter->thetaFromRow(0, FirstHalf);
  const double top1 = converter->thetaFromRow(0, SecondHalf);
  const double same = std::fabs(top0 - top1);
  const double firstOneDown = std::fabs(converter->thetaFromRow(1, FirstHalf) - top1);
  const double secondOneOn = std::fabs(top0 - converter->thetaFromRow(1, SecondHalf));
  // Strict comparisons: ties change nothing, and NaN differences (from
  // angles that are not finite) change nothing either.
  if (secondOneOn < same && secondOneOn < firstOneDown) second = e + 2 * subsampling;
  if (firstOneDown < same && firstOneDown < secondOneOn) first = e - subsampling;

  encoderIndexOfFirstRow[FirstHalf] = first;
  encoderIndexOfFirstRow[SecondHalf] = second;
}

}  // namespace ORXBASE_NAMESPACE
