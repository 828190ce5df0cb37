#include "OrxBase/geometry/EncoderAngleMapperCalib.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "OrxBase/geometry/AngleArithmetic_p.h"
#include "OrxBase/geometry/Cosine_p.h"
#include "OrxBase/os/ContractCheck.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(EncoderAngleMapperCalib, EncoderAngleMapperInterface)

namespace {

// How many indices beyond its start the inverse tries: the whole steps of
// maxDeviation. Offsets of a revolution or more would only repeat indices
// already tried, which can never be strictly nearer, so they are not tried;
// nor are any for a bound that is not a number.
std::uint32_t searchOffsetsFor(double maxDeviation, std::uint32_t n) noexcept {
  const double span = maxDeviation / (detail::twoPi / static_cast<double>(n));
  if (!(span >= 1.0)) return 0;
  if (span >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<std::uint32_t>(span);
}

// The most doubles a table holds: 992 KiB, so that a table with its
// bookkeeping stays below 1 MiB.
constexpr std::uint32_t maxTableEntries = 126976;

// What building a table of n pulses costs: an evaluation of the formula
// for each of its entries.
std::uint64_t tableCostFor(std::uint32_t n) noexcept { return n <= maxTableEntries ? n : maxTableEntries; }

// start + direction * k in wrapping 32-bit arithmetic, read as signed and
// wrapped into [0, n). Below 2^30 pulses, with start < n and k < n, the sum
// lies within (-n, 2n) and never leaves the signed range, so one addition or
// subtraction of n wraps it.
std::uint32_t offsetIndex(std::uint32_t start, std::int64_t direction, std::uint32_t k, std::uint32_t n) noexcept {
  if (start < n && n <= (1u << 30)) {
    const std::int64_t sum = static_cast<std::int64_t>(start) + direction * k;
    if (sum < 0) return static_cast<std::uint32_t>(sum + n);
    if (sum >= n) return static_cast<std::uint32_t>(sum - n);
    return static_cast<std::uint32_t>(sum);
  }
  return static_cast<std::uint32_t>(detail::wrapIndex(detail::int32Sum(start, direction * k), n));
}

// The inverse's search: from the start (the even mapper's index) in the
// direction in which the calibrated angle approaches alpha, for the index
// whose angle is nearest; the first of equally near ones wins. angleOf gives
// the calibrated angle of an index.
template <class AngleOf>
std::uint32_t searchNearest(double alpha, std::uint32_t start, std::uint32_t n, std::uint32_t offsets,
                            const AngleOf& angleOf) {
  const double startError = detail::angleDifferenceInHalfOpenTurn(angleOf(start) - alpha);
  // The calibrated angle rises with the index, so the nearer index lies
  // below the start when the start's angle is above alpha.
  const std::int64_t direction = startError > 0 ? -1 : 1;
  // The best index starts as the start wrapped into the revolution; that
  // is the start itself unless alpha lay outside the range that the even
  // mapper wraps.
  std::uint32_t bestOffset = 0;
  const std::uint32_t wrappedStart = offsetIndex(start, 0, 0, n);
  double bestError = wrappedStart == start
                         ? std::fabs(startError)
                         : std::fabs(detail::angleDifferenceInHalfOpenTurn(angleOf(wrappedStart) - alpha));
  for (std::uint32_t k = 1; k <= offsets; ++k) {
    const double error =
        std::fabs(detail::angleDifferenceInHalfOpenTurn(angleOf(offsetIndex(start, direction, k, n)) - alpha));
    if (error < bestError) {
      bestOffset = k;
      bestError = error;
    }
  }
  return offsetIndex(start, direction, bestOffset, n);
}

// What the search on rising angles reads of a table of every index.
struct RisingAngles {
  const double* angles;
  std::uint32_t pulses;
  std::uint32_t searchOffsets;
  double pulsesPerRadian;          // N / 2π
  const double* coarseDeviations;  // the deviation at every 64th index, two beyond N - 1
};

// The search on a table of rising angles, where the candidates on both
// sides of the start lie within the revolution and the angles of that window
// lie within half a turn of alpha (the table's risingNearTheEvenAngle: for
// an alpha in [0, 2π) whose even index is the start, the window's angles lie
// within a quarter turn of alpha). Then every distance is the plain
// difference angle - alpha, and since neighbouring angles lie far more than
// a rounding apart, the differences rise strictly with the index:
// the distances fall towards the index c whose angle is the last at or below
// alpha and rise beyond c + 1. The search's answer, the first index of least
// distance in its order, is therefore c or c + 1 (c when the search goes up
// and the two are equally near, c + 1 when it goes down), or the end of the
// window where c lies beyond it; the side that the search does not visit
// lies farther away throughout. c is found from a guess by the even step,
// which the small slope of the deviation keeps within an index or so.
//
// The guess: the even index of alpha less the deviation, the deviation
// taken from every 64th index (a table small enough to stay in the cache,
// so that the guess does not wait for the start's angle).
inline bool searchOnRisingAngles(double alpha, std::uint32_t start, const RisingAngles& table, std::uint32_t& found) {
  const std::uint32_t offsets = table.searchOffsets;
  if (start < offsets || offsets > table.pulses - 1 - start) return false;
  if (offsets == 0) {
    found = start;  // the search tries the start alone
    return true;
  }
  const double* angles = table.angles;
  const std::int64_t lo = start - offsets;
  const std::int64_t hi = start + offsets;
  const bool down = angles[start] > alpha;
  // c within [lo - 1, hi]: below lo when every angle of the window lies
  // above alpha, hi when none does. Counted on the two angles at the guess,
  // which holds when c lies within one of it (checked on its neighbours).
  const double even = alpha * table.pulsesPerRadian;
  const double j = even / 64;  // not negative: alpha's even index is the start
  const double guess = (alpha - table.coarseDeviations[static_cast<std::size_t>(j)]) * table.pulsesPerRadian - 0.5;
  auto whole = static_cast<std::int64_t>(guess);
  whole -= static_cast<std::int64_t>(static_cast<double>(whole) > guess);  // rounded down
  const std::int64_t c0 = whole < lo ? lo : whole > hi - 1 ? hi - 1 : whole;
  std::int64_t c =
      c0 - 1 + static_cast<std::int64_t>(angles[c0] <= alpha) + static_cast<std::int64_t>(angles[c0 + 1] <= alpha);
  if ((c0 > lo && angles[c0 - 1] > alpha) || (c0 + 2 <= hi && angles[c0 + 2] <= alpha)) {
    c = c0;
    while (c >= lo && angles[c] > alpha) --c;
    while (c < hi && angles[c + 1] <= alpha) ++c;
  }
  if (c < lo) {
    found = static_cast<std::uint32_t>(lo);
  } else if (c >= hi) {
    found = static_cast<std::uint32_t>(hi);
  } else {
    const double below = alpha - angles[c];
    const double above = angles[c + 1] - alpha;
    found = static_cast<std::uint32_t>(c + static_cast<std::int64_t>(above < below || (above == below && down)));
  }
  return true;
}

}  // namespace

// What the conversions read instead of evaluating the terms (see the
// header): built once, when it pays, and never changed afterwards.
struct EncoderAngleMapperCalib::AngleTable {
  enum State : std::uint32_t { UNBUILT, BUILDING, BUILT };
  std::atomic<std::uint32_t> state{UNBUILT};
  // The evaluations of the formula that conversions spent without a table.
  std::atomic<std::uint64_t> evaluations{0};
  // 1: samples[i] is the calibrated angle of index i. K > 1: samples[j] is
  // the deviation at index j * K, up to the first multiple of K at or above
  // N - 1. 0: no table (the terms allow no useful bound).
  std::uint32_t stride = 0;
  std::uint32_t strideShift = 0;  // log2 of the stride
  std::vector<double> samples;
  // Stride 1: the angles rise from index 0 to N - 1, each by more than 2^-40,
  // and every angle of a search's window lies within a quarter turn of the
  // angle whose even index is the window's middle.
  bool risingNearTheEvenAngle = false;
  RisingAngles rising = {};              // what the search on rising angles reads
  std::uint32_t searchOffsets = 0;       // searchOffsetsFor the mapper
  std::vector<double> coarseDeviations;  // stride 1: the deviation at every 64th index
  // Stride K: a bound on the difference between the formula's angle and the
  // interpolated one, and on the same for their distances to an angle.
  double errorBound = 0.0;
  // Stride K: a bound on the difference between the formula's deviation and
  // the cubic interpolation of the four samples around an index, and whether
  // it is small enough for the forward conversion to use it (see
  // alphaFromEncoderIndex).
  double cubicBound = 0.0;
  bool cubicForward = false;
};

EncoderAngleMapperCalib::EncoderAngleMapperCalib(const std::uint32_t& pulsesPerRevolution,
                                                 const CompressedEncoderCalibParams& params)
    : homogenMapper_(makeNode<EncoderAngleMapperHomogen>(pulsesPerRevolution)),
      pulses_(homogenMapper_->EncoderAngleMapperHomogen::getEncoderPulsesPerRevolution()) {
  setCalibParams(params);
}

EncoderAngleMapperCalib::~EncoderAngleMapperCalib() = default;

bool EncoderAngleMapperCalib::copyFrom(const EncoderAngleMapperCalib* other) {
  if (!ORX_CHECK(other != nullptr)) return false;
  homogenMapper_ = makeNode<EncoderAngleMapperHomogen>(other->homogenMapper_->getEncoderPulsesPerRevolution());
  pulses_ = homogenMapper_->EncoderAngleMapperHomogen::getEncoderPulsesPerRevolution();
  setCalibParams(other->calibParams_);
  return true;
}

void EncoderAngleMapperCalib::setCalibParams(const CompressedEncoderCalibParams& params) {
  calibParams_ = params;
  double sum = 0.0;
  for (const EncoderCalibTerm& term : calibParams_.terms) sum += std::fabs(term.amplitude);
  maxDeviation_ = sum;
  angleTable_ = std::make_shared<AngleTable>();
}

// The table once it is built, or once the conversions without it have
// spent as many evaluations of the formula as building it costs: then the
// first thread to get here builds it. Null before, and for the other
// threads while it is being built: the caller evaluates the formula, which
// gives the same results. Whatever the number of conversions, that costs at
// most about twice what the better choice in hindsight (never building the
// table, or building it at once) would have.
// evaluations: what the caller's conversion costs by the formula.
const EncoderAngleMapperCalib::AngleTable* EncoderAngleMapperCalib::tableFor(std::uint64_t evaluations) const {
  AngleTable& table = *angleTable_;
  std::uint32_t state = table.state.load(std::memory_order_acquire);
  if (state == AngleTable::BUILT) return &table;
  if (state == AngleTable::BUILDING) return nullptr;
  if (table.evaluations.fetch_add(evaluations, std::memory_order_relaxed) < tableCostFor(pulses_)) return nullptr;
  if (!table.state.compare_exchange_strong(state, AngleTable::BUILDING, std::memory_order_acquire)) {
    return state == AngleTable::BUILT ? &table : nullptr;
  }
  try {
    buildAngleTable(table);
  } catch (const std::bad_alloc&) {
    // Without the memory for a table the conversions evaluate the
    // formula: the same results, at the formula's speed. A conversion
    // never fails for want of memory.
    const std::uint32_t searchOffsets = table.searchOffsets;
    table.stride = 0;
    table.strideShift = 0;
    std::vector<double>().swap(table.samples);
    std::vector<double>().swap(table.coarseDeviations);
    table.risingNearTheEvenAngle = false;
    table.rising = {};
    table.searchOffsets = searchOffsets;
    table.errorBound = 0.0;
    table.cubicBound = 0.0;
    table.cubicForward = false;
  }
  table.state.store(AngleTable::BUILT, std::memory_order_release);
  return &table;
}

void EncoderAngleMapperCalib::buildAngleTable(AngleTable& table) const {
  const std::uint32_t n = getEncoderPulsesPerRevolution();
  table.searchOffsets = searchOffsetsFor(maxDeviation_, n);
  if (n <= maxTableEntries) {
    buildFullTable(table, n);
  } else {
    buildStridedTable(table, n);
  }
}

// Every index's calibrated angle, and the coarse deviations that the
// inverse's guesses read.
void EncoderAngleMapperCalib::buildFullTable(AngleTable& table, std::uint32_t n) const {
  table.samples.resize(n);
  bool rising = true;
  double widestStep = 0.0;
  double deviationBound = 0.0;
  const double evenStep = detail::twoPi / static_cast<double>(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    table.samples[i] = calibratedAlpha(i);
    deviationBound = std::fmax(deviationBound, std::fabs(table.samples[i] - (static_cast<double>(i) + 0.5) * evenStep));
    if (i == 0) continue;
    const double rise = table.samples[i] - table.samples[i - 1];
    // Far more than a rounding of a difference within half a turn apart.
    if (!(rise > 0x1p-40)) rising = false;
    widestStep = std::fmax(widestStep, rise);
  }
  // alpha lies within a step of the start's even angle, the start's angle
  // within the deviation of that, the window's ends within its offsets'
  // widest steps.
  const double reach = (table.searchOffsets + 1) * widestStep + 2 * evenStep + deviationBound;
  // Two beyond the last index, for the guesses of angles up to 2π and a little beyond.
  for (std::uint64_t i = 0; i < n + 128ull; i += 64)
    table.coarseDeviations.push_back(deviationAt(static_cast<double>(i)));
  table.risingNearTheEvenAngle = rising && reach < detail::halfPi / 2;
  table.rising = {table.samples.data(), n, table.searchOffsets, static_cast<double>(n) / detail::twoPi,
                  table.coarseDeviations.data()};
  table.stride = 1;
}

EncoderAngleMapperCalib::InterpolationBounds EncoderAngleMapperCalib::interpolationBounds(std::uint32_t n,
                                                                                          double k) const noexcept {
  // The error of interpolating the deviation linearly over K indices is at
  // most K²/8 times the bound of its second derivative, Σ |a| (2π f / N)².
  // The rest bounds the rounding of the formula (the argument of each
  // cosine, the cosine, the sums) and of the interpolation, with room to
  // spare; the whole is taken four times over.
  double curvature = 0.0;
  double rounding = 0.0;
  for (const EncoderCalibTerm& term : calibParams_.terms) {
    const double w = detail::twoPi * std::fabs(term.frequency) / static_cast<double>(n);
    curvature += std::fabs(term.amplitude) * w * w;
    rounding += std::fabs(term.amplitude) * (16 * std::fabs(term.frequency) + 4 * std::fabs(term.phase) + 32);
  }
  const double terms = static_cast<double>(calibParams_.terms.size());
  rounding += (terms + 8) * maxDeviation_;
  // The formula's deviation is off the true one by at most formulaRounding.
  const double formulaRounding = rounding * 0x1p-52;
  rounding += 64 * (detail::twoPi + maxDeviation_);
  InterpolationBounds bounds;
  bounds.linear = 4 * (curvature * k * k / 8 + rounding * 0x1p-52);
  // The cubic through the samples at j - 1 ... j + 2, read between j and
  // j + 1, is off the true deviation by at most 0.0234375 K^4 times the bound
  // of its fourth derivative, Σ |a| (2π f / N)^4, and off the formula's
  // samples' interpolation by 1.25 times their rounding (the sum of the
  // weights' magnitudes); the formula at the index itself is off by its
  // rounding once more, and the interpolation's own rounding (weights,
  // products, sums) is below 16 units of the samples' largest magnitude.
  // The whole is taken twice over.
  double fourth = 0.0;
  for (const EncoderCalibTerm& term : calibParams_.terms) {
    const double w = detail::twoPi * std::fabs(term.frequency) / static_cast<double>(n);
    fourth += std::fabs(term.amplitude) * (w * w) * (w * w);
  }
  bounds.cubic = 2 * (0.0234375 * (k * k) * (k * k) * fourth + 2.25 * formulaRounding +
                      16 * 0x1p-53 * (maxDeviation_ + formulaRounding));
  return bounds;
}

// The deviation at every stride-th index, the stride the smallest power of
// two that keeps the table within its size; none when the interpolation's
// bound would not let the distances decide.
void EncoderAngleMapperCalib::buildStridedTable(AngleTable& table, std::uint32_t n) const {
  std::uint32_t stride = 2;
  std::uint32_t shift = 1;
  while ((n - 1) / stride + 2 > maxTableEntries) {
    stride *= 2;
    ++shift;
  }
  const double k = static_cast<double>(stride);
  const InterpolationBounds bounds = interpolationBounds(n, k);
  // Useful where it leaves the rounding of angles of a radian or more
  // undecided for at most one index in eight or so.
  table.cubicBound = bounds.cubic;
  table.cubicForward = bounds.cubic < 0x1p-56;
  // Only a bound well below a step lets the distances decide.
  if (!(bounds.linear < detail::twoPi / static_cast<double>(n) / 64)) {
    table.cubicForward = false;
    return;
  }
  const std::uint32_t count = (n - 1) / stride + 2;
  table.samples.resize(count);
  for (std::uint32_t j = 0; j < count; ++j) table.samples[j] = deviationAt(static_cast<double>(j) * k);
  table.errorBound = bounds.linear;
  table.stride = stride;
  table.strideShift = shift;
}

// The even mapper is always one that this class created, never a class
// derived from it, so its operations are called without virtual dispatch.
double EncoderAngleMapperCalib::calibratedAlpha(std::uint32_t index) const noexcept {
  return homogenMapper_->EncoderAngleMapperHomogen::alphaFromEncoderIndex(index) + getDeviationForEncIndex(index);
}

// The cosines are the library's own, so that the angles have the same bits on
// every processor (see Cosine_p.h).
double EncoderAngleMapperCalib::getDeviationForEncIndex(std::uint32_t index) const noexcept {
  return deviationAt(static_cast<double>(index));
}

double EncoderAngleMapperCalib::deviationAt(double i) const noexcept {
  if (calibParams_.terms.empty()) return 0.0;
  const double perPulse =
      1.0 / static_cast<double>(homogenMapper_->EncoderAngleMapperHomogen::getEncoderPulsesPerRevolution());
  double deviation = 0.0;
  for (const EncoderCalibTerm& term : calibParams_.terms) {
    const double x = perPulse * term.frequency * i;
    double whole;
    const double f = std::modf(x, &whole);
    deviation += term.amplitude * detail::cosine(detail::twoPi * f + term.phase);
  }
  return deviation;
}

double EncoderAngleMapperCalib::alphaFromEncoderIndex(std::uint32_t index) const {
  // Only indices of the revolution are in the table; the formula serves
  // the others.
  if (index < pulses_) {
    const AngleTable& shared = *angleTable_;
    const AngleTable* table = shared.state.load(std::memory_order_acquire) == AngleTable::BUILT ? &shared : tableFor(1);
    if (table != nullptr) {
      if (table->stride == 1) return table->samples[index];
      double alpha = 0.0;
      if (table->cubicForward && alphaByInterpolation(index, *table, alpha)) return alpha;
    }
  }
  return calibratedAlpha(index);
}

// The calibrated angle is the even angle plus the deviation, rounded once.
// The deviation interpolated by a cubic through the four samples around the
// index lies within the table's bound of the formula's deviation, so the
// formula's sum lies between the sums with the interpolated deviation less
// and plus that bound (rounding to nearest never reverses an order). Where
// those two round to the same double, so does the formula's; otherwise (an
// exact sum near a rounding boundary, for about one index in
// ulp(alpha) / (2 bound), or an index of the first or last interval) the formula decides.
bool EncoderAngleMapperCalib::alphaByInterpolation(std::uint32_t index, const AngleTable& table,
                                                   double& alpha) const noexcept {
  const std::uint32_t shift = table.strideShift;
  const std::uint32_t j = index >> shift;
  if (j == 0 || j + 2 >= table.samples.size()) return false;
  // t and t ± 1, t - 2 are exact (t has at most 16 bits of fraction), and so
  // are their products of two and three.
  const double t = static_cast<double>(index - (j << shift)) * (1.0 / static_cast<double>(table.stride));
  const double up = t + 1.0;
  const double down = t - 1.0;
  const double twoDown = t - 2.0;
  constexpr double sixth = 1.0 / 6.0;
  const double* s = table.samples.data() + (j - 1);
  const double w0 = -(t * down * twoDown) * sixth;
  const double w1 = (up * down * twoDown) * 0.5;
  const double w2 = -(up * t * twoDown) * 0.5;
  const double w3 = (up * t * down) * sixth;
  const double deviation = (w0 * s[0] + w1 * s[1]) + (w2 * s[2] + w3 * s[3]);
  // Each of these is rounded by at most a unit of the deviation, far less
  // than the room the bound leaves (it was taken twice over, and it holds
  // 16 units of the largest deviation).
  const double low = deviation - table.cubicBound;
  const double high = deviation + table.cubicBound;
  const double even = homogenMapper_->EncoderAngleMapperHomogen::alphaFromEncoderIndex(index);
  const double lowAlpha = even + low;
  const double highAlpha = even + high;
  if (std::bit_cast<std::uint64_t>(lowAlpha) != std::bit_cast<std::uint64_t>(highAlpha)) return false;
  alpha = lowAlpha;
  return true;
}

// The common case first, kept lean: a built table of rising angles and an
// alpha within the revolution, whose even index (alpha / step rounded down,
// as the even mapper has it) is then the start itself.
std::uint32_t EncoderAngleMapperCalib::encoderIndexFromAlpha(double alpha) const {
  const AngleTable& table = *angleTable_;
  if (table.state.load(std::memory_order_acquire) == AngleTable::BUILT && table.risingNearTheEvenAngle && alpha >= 0 &&
      alpha < detail::twoPi) {
    const auto start = static_cast<std::uint32_t>(alpha / homogenMapper_->getAngleStep());
    std::uint32_t found = 0;
    if (start < pulses_ && searchOnRisingAngles(alpha, start, table.rising, found)) return found;
  }
  return encoderIndexBySearch(alpha);
}

std::uint32_t EncoderAngleMapperCalib::encoderIndexBySearch(double alpha) const {
  const std::uint32_t n = pulses_;
  const std::int32_t k = detail::int32Floor(alpha / homogenMapper_->getAngleStep());
  const std::uint32_t start = homogenMapper_->EncoderAngleMapperHomogen::encoderIndexFromAlpha(alpha);
  const auto formula = [this](std::uint32_t index) { return calibratedAlpha(index); };
  // The table covers the indices of the revolution; a start outside it
  // (alpha beyond the range the even mapper wraps) takes the formula.
  if (start >= n || !std::isfinite(alpha)) {
    return searchNearest(alpha, start, n, searchOffsetsFor(maxDeviation_, n), formula);
  }
  const std::uint32_t searchOffsets = searchOffsetsFor(maxDeviation_, n);
  const AngleTable* built = tableFor(std::uint64_t{searchOffsets} + 1);
  if (built == nullptr) return searchNearest(alpha, start, n, searchOffsets, formula);
  const AngleTable& table = *built;
  const std::uint32_t offsets = table.searchOffsets;
  std::uint32_t found = 0;
  if (table.stride == 1) {
    // The rising search needs alpha's even index unwrapped.
    const bool inRevolution = k >= 0 && start == static_cast<std::uint32_t>(k);
    if (table.risingNearTheEvenAngle && inRevolution && searchOnRisingAngles(alpha, start, table.rising, found)) {
      return found;
    }
    const double* angles = table.samples.data();
    return searchNearest(alpha, start, n, offsets, [angles](std::uint32_t index) { return angles[index]; });
  }
  if (table.stride > 1 && searchOnInterpolatedAngles(alpha, start, offsets, table, found)) return found;
  return searchNearest(alpha, start, n, offsets, formula);
}

// The search on the interpolated angles: it gives its answer only where the
// nearest candidate is nearer than every other by more than twice the error
// bound, and the start's side of alpha is beyond the bound, so that the
// formula's distances give the same direction and the same winner.
bool EncoderAngleMapperCalib::searchOnInterpolatedAngles(double alpha, std::uint32_t start, std::uint32_t offsets,
                                                         const AngleTable& table, std::uint32_t& found) const {
  const std::uint32_t n = getEncoderPulsesPerRevolution();
  const std::uint32_t shift = table.strideShift;
  const double inverseStride = 1.0 / static_cast<double>(table.stride);  // exact: a power of two
  const double* deviations = table.samples.data();
  // The even mapper's angle of an index of the revolution, by its formula.
  const double evenStep = detail::twoPi / static_cast<double>(n);
  const auto interpolated = [=](std::uint32_t index) {
    const std::uint32_t j = index >> shift;
    const double t = static_cast<double>(index - (j << shift)) * inverseStride;
    const double d0 = deviations[j];
    return (static_cast<double>(index) + 0.5) * evenStep + (d0 + (deviations[j + 1] - d0) * t);
  };
  const double bound = table.errorBound;
  const double startDifference = interpolated(start) - alpha;
  if (!(std::fabs(startDifference) < detail::halfPi)) return false;
  // Where the start lies within the bound of alpha, the formula's direction
  // is not known; the start is then the answer if it beats the candidates
  // of both directions.
  const bool sideKnown = std::fabs(startDifference) > bound;
  const std::int64_t direction = startDifference > 0 ? -1 : 1;
  std::uint32_t bestOffset = 0;
  double best = std::fabs(startDifference);
  double second = std::numeric_limits<double>::infinity();
  for (std::uint32_t k = 1; k <= offsets; ++k) {
    const double error = std::fabs(interpolated(offsetIndex(start, direction, k, n)) - alpha);
    if (!(error < detail::halfPi)) return false;
    if (error < best) {
      second = best;
      best = error;
      bestOffset = k;
    } else if (error < second) {
      second = error;
    }
    if (!sideKnown) {
      const double otherError = std::fabs(interpolated(offsetIndex(start, -direction, k, n)) - alpha);
      if (!(otherError < detail::halfPi) || otherError < best) return false;
      if (otherError < second) second = otherError;
    }
  }
  if (!sideKnown && bestOffset != 0) return false;
  if (!(second - best > 2 * bound)) return false;
  found = offsetIndex(start, direction, bestOffset, n);
  return true;
}

std::uint32_t EncoderAngleMapperCalib::getEncoderPulsesPerRevolution() const { return pulses_; }

}  // namespace ORXBASE_NAMESPACE
