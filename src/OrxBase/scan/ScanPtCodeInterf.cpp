#include "OrxBase/scan/ScanPtCodeInterf.h"

#include <atomic>
#include <cstddef>
#include <limits>

#include "OrxBase/scan/PointDecoding_p.h"
#include "OrxBase/scan/PointKernels_p.h"
#include "OrxBase/scan/PointRounding_p.h"

namespace ORXBASE_NAMESPACE {

using namespace pointkernels;
using namespace pointrounding;

namespace {

// Integer distances and phases are 10000 times smaller units than the
// floating-point forms (FLOAT_UNIT_FROM_INT_UNIT is the kernels').
constexpr double INT_UNIT_FROM_FLOAT_UNIT = 10000.0;

// Below this, round(f * this) is 0 and f cannot code a distance.
constexpr double FACTOR_RESOLUTION = 100000.0;

// The operations below are the codec's; the members only forward to them.
// Being local to this file, they bind directly to one another and inline,
// which calls between exported members would not.

// The data mode of the parameters, or -1 when there are none.
int dataModeOf(const ScanPtCodeInfo* info) noexcept { return info ? info->getDataMode() : -1; }

// What the formulas of a phase channel read: its factor k, its reference
// value p and its period R.
struct Channel {
  double k;
  int p;
  int range;
};

// The reference value of a channel: the codec holds them for channels 0 to 2
// only; channels 3 and 4 use 0.
inline int referenceOf(const SVec3d<int>& reference, unsigned i) noexcept { return i < 3 ? reference[i] : 0; }

// An int phase as the output wants it: as it is, or in the floating-point
// unit.
inline void store(int decoded, int& out) noexcept { out = decoded; }
inline void store(int decoded, double& out) noexcept { out = static_cast<double>(decoded) * FLOAT_UNIT_FROM_INT_UNIT; }

// The data modes. Each is one type that holds every formula of its mode: the
// per-point ones for distances and for one phase channel, and the forms of
// its phase formula that the kernels of decodePoints run on two or four
// values at a time (the same operations on the same operands in the same
// order). withDataMode below is the one list of the modes; a new data mode
// is a new type here and a line there. The SSE2 form decodes the distance
// too, in a lane with k = 1, p = 0 and R = 0, so there a mode's phase
// formula must give what its distance formula gives.

// Mode 0: the coded values are the distances themselves (phases divided by
// their channel's factor).
struct DistanceValues {
  static constexpr int ID = 0;

  static int decodeDistance(int coded, double /*f*/, double /*o*/) noexcept { return coded; }
  static bool codeDistance(int distance, double /*f*/, double /*o*/, int& coded) noexcept {
    coded = distance;
    return true;
  }
  static int decodeRawDist(int coded, double f, double o) noexcept {
    return intFromRounding((static_cast<double>(coded) - o) / f);
  }
  static int codeRawDist(int rawDistance, double f, double o) noexcept {
    return intFromRounding(static_cast<double>(rawDistance) * f + o);
  }

  static int decodePhase(double coded, const Channel& ch, double /*f*/, double /*o*/) noexcept {
    return intFromRounding(coded * ch.k);
  }
  static unsigned short codePhase(int phase, const Channel& ch, double /*f*/, double /*o*/) noexcept {
    return codedFromRounding(static_cast<double>(phase) / ch.k);
  }
  static int decodeRawPhase(double coded, const Channel& ch, double f, double o) noexcept {
    // The stored value is a distance: back to a raw value, without k.
    double v = roundHalfAwayFromZero((coded - o) / f);
    if (v < 0.0) v = v + static_cast<double>(ch.range);
    return intFromInt64(int64FromWhole(v));
  }
  static unsigned short codeRawPhase(int rawPhase, const Channel& ch, double f, double o) noexcept {
    return codedFromRounding((static_cast<double>(rawPhase) * f + o) / ch.k);
  }

#if defined(__SSE2__)
  static __m128d unroundedPair(const LaneParameters& lp, unsigned pair, __m128d c) noexcept {
    return _mm_mul_pd(c, lp.kOf[pair]);
  }
#endif
#if defined(ORX_POINTS_AVX2)
  ORX_TARGET_AVX2 static __m256d unroundedPhases(const avx2::VectorParameters& vp, __m256d /*f*/, __m256d /*o*/,
                                                 __m256d c) noexcept {
    return _mm256_mul_pd(c, vp.k);
  }
  // The distance as it is coded.
  template <class T>
  ORX_TARGET_AVX2 static void putDistances(avx2::Rounding<T>& /*rounding*/, __m256d /*f*/, __m256d /*o*/, __m128i coded,
                                           unsigned char* out) noexcept {
    avx2::Rounding<T>::putWhole(coded, out);
  }
#endif
};

// Mode 1: the coded values are the sensor's raw values; distance = raw * f + o.
struct RawValues {
  static constexpr int ID = 1;

  static int decodeDistance(int coded, double f, double o) noexcept {
    return intFromRounding(static_cast<double>(coded) * f + o);
  }
  static bool codeDistance(int distance, double f, double o, int& coded) noexcept {
    if (roundHalfAwayFromZero(f * FACTOR_RESOLUTION) == 0.0) return false;
    coded = intFromRounding((static_cast<double>(distance) - o) / f);
    return true;
  }
  static int decodeRawDist(int coded, double /*f*/, double /*o*/) noexcept { return coded; }
  static int codeRawDist(int rawDistance, double /*f*/, double /*o*/) noexcept { return rawDistance; }

  static int decodePhase(double coded, const Channel& ch, double f, double o) noexcept {
    return intFromRounding(coded * ch.k * f + o);
  }
  static unsigned short codePhase(int phase, const Channel& ch, double f, double o) noexcept {
    double v = roundHalfAwayFromZero((static_cast<double>(phase) - o) / f);
    if (v < 0.0) v = v + static_cast<double>(ch.range);
    return codedFromRounding(v / ch.k);
  }
  static int decodeRawPhase(double coded, const Channel& ch, double /*f*/, double /*o*/) noexcept {
    return intFromRounding(coded * ch.k);
  }
  static unsigned short codeRawPhase(int rawPhase, const Channel& ch, double /*f*/, double /*o*/) noexcept {
    return codedFromRounding(static_cast<double>(rawPhase) / ch.k);
  }

#if defined(__SSE2__)
  static __m128d unroundedPair(const LaneParameters& lp, unsigned pair, __m128d c) noexcept {
    return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(c, lp.kOf[pair]), lp.f), lp.o);
  }
#endif
#if defined(ORX_POINTS_AVX2)
  ORX_TARGET_AVX2 static __m256d unroundedPhases(const avx2::VectorParameters& vp, __m256d f, __m256d o,
                                                 __m256d c) noexcept {
    return _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(c, vp.k), f), o);
  }
  // coded * f + o, rounded.
  template <class T>
  ORX_TARGET_AVX2 static void putDistances(avx2::Rounding<T>& rounding, __m256d f, __m256d o, __m128i coded,
                                           unsigned char* out) noexcept {
    rounding.put(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(coded), f), o), out);
  }
#endif
};

// Mode 2: distances as in mode 1; a phase is taken relative to its channel's
// reference value and wrapped into one period.
struct RawRelativeValues : RawValues {
  static constexpr int ID = 2;

  // Wrapped into the period whose distances start at 0; the test uses the
  // distance of the unwrapped value.
  static int decodePhase(double coded, const Channel& ch, double f, double o) noexcept {
    const double range = static_cast<double>(ch.range);
    double v = coded * ch.k - static_cast<double>(ch.p);
    const double e = f * v + o;
    if (e < 0.0) {
      v = v + range;
    } else if (e >= range * f) {
      v = v - range;
    }
    return intFromRounding(v * f + o);
  }
  static unsigned short codePhase(int phase, const Channel& ch, double f, double o) noexcept {
    const double range = static_cast<double>(ch.range);
    double v = roundHalfAwayFromZero((static_cast<double>(phase) - o) / f);
    v = v + static_cast<double>(ch.p);
    if (v < 0.0) {
      v = v + range;
    } else if (v >= range) {
      v = v - range;
    }
    return codedFromRounding(v / ch.k);
  }
  static int decodeRawPhase(double coded, const Channel& ch, double /*f*/, double /*o*/) noexcept {
    double v = coded * ch.k - static_cast<double>(ch.p);
    if (v < 0.0) v = v + static_cast<double>(ch.range);
    return intFromRounding(v);
  }
  static unsigned short codeRawPhase(int rawPhase, const Channel& ch, double /*f*/, double /*o*/) noexcept {
    // An integer sum, wrapped from above only; 64 bits so that it cannot
    // overflow.
    std::int64_t v = std::int64_t{rawPhase} + ch.p;
    if (v >= ch.range) v = v - ch.range;
    return codedFromRounding(static_cast<double>(v) / ch.k);
  }

#if defined(__SSE2__)
  static __m128d unroundedPair(const LaneParameters& lp, unsigned pair, __m128d c) noexcept {
    __m128d v = _mm_sub_pd(_mm_mul_pd(c, lp.kOf[pair]), lp.pOf[pair]);
    const __m128d e = _mm_add_pd(_mm_mul_pd(lp.f, v), lp.o);
    const __m128d below = _mm_cmplt_pd(e, _mm_setzero_pd());
    const __m128d above = _mm_cmpge_pd(e, lp.rfOf[pair]);
    v = selectLanes(below, _mm_add_pd(v, lp.rOf[pair]), selectLanes(above, _mm_sub_pd(v, lp.rOf[pair]), v));
    return _mm_add_pd(_mm_mul_pd(v, lp.f), lp.o);
  }
#endif
#if defined(ORX_POINTS_AVX2)
  ORX_TARGET_AVX2 static __m256d unroundedPhases(const avx2::VectorParameters& vp, __m256d f, __m256d o,
                                                 __m256d c) noexcept {
    __m256d v = _mm256_sub_pd(_mm256_mul_pd(c, vp.k), vp.p);
    const __m256d e = _mm256_add_pd(_mm256_mul_pd(f, v), o);
    const __m256d below = _mm256_cmp_pd(e, _mm256_setzero_pd(), _CMP_LT_OS);
    const __m256d above = _mm256_cmp_pd(e, vp.rf, _CMP_GE_OS);
    v = _mm256_blendv_pd(_mm256_blendv_pd(v, _mm256_sub_pd(v, vp.r), above), _mm256_add_pd(v, vp.r), below);
    return _mm256_add_pd(_mm256_mul_pd(v, f), o);
  }
#endif
};

// Runs op with the type of the parameters' data mode and returns what op
// returns; false, without running it, for an unknown mode or for no
// parameters. The one place that lists the data modes. Always inlined, so
// that each operation keeps its own branch on the mode and its formulas
// inline behind it, as if written out there (left to itself, the compiler
// makes a call of it on the per-point paths).
template <class Op>
[[gnu::always_inline]] inline bool withDataMode(const ScanPtCodeInfo* info, Op&& op) noexcept {
  switch (dataModeOf(info)) {
    case DistanceValues::ID:
      return op(DistanceValues{});
    case RawValues::ID:
      return op(RawValues{});
    case RawRelativeValues::ID:
      return op(RawRelativeValues{});
    default:
      return false;
  }
}

// The per-point operations are always inlined into the members, for the
// same reason as withDataMode.
[[gnu::always_inline]] inline bool decodeDistanceOf(const ScanPtCodeInfo* info, int coded, int& distance) noexcept {
  return withDataMode(info, [&](auto mode) {
    distance = decltype(mode)::decodeDistance(coded, info->getDistFactor(), info->getDistOffset());
    return true;
  });
}

[[gnu::always_inline]] inline bool codeDistanceOf(const ScanPtCodeInfo* info, int distance, int& coded) noexcept {
  return withDataMode(info, [&](auto mode) {
    return decltype(mode)::codeDistance(distance, info->getDistFactor(), info->getDistOffset(), coded);
  });
}

// The five channels in one data mode; the mode is known, so each loop is
// without a branch on it. This is the per-point path: it reads the
// parameters in place rather than copying them, and writes every result
// straight to the output once (a detour through a temporary vector costs a
// stalled copy, whose wide load cannot be forwarded from narrow stores). An
// output that aliased the parameters would be the caller's error, as the
// parameters must not change while a codec uses them.
template <class Mode, class T>
[[gnu::always_inline]] inline void decodePhasesIn(const ScanPtCodeInfo& info, const SVec3d<int>& reference,
                                                  const SVec5d<unsigned short>& coded, SVec5d<T>& phases) noexcept {
  const SVec5d<double>& k = info.getRawDistFact();
  const double f = info.getDistFactor();
  const double o = info.getDistOffset();
  for (unsigned i = 0; i < CHANNELS; ++i) {
    const Channel ch{k[i], referenceOf(reference, i), info.getRawDistRange()[i]};
    store(Mode::decodePhase(static_cast<double>(coded[i]), ch, f, o), phases[i]);
  }
}

template <class T>
bool decodePhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<unsigned short>& coded,
                    SVec5d<T>& phases) noexcept {
  return withDataMode(info, [&](auto mode) {
    decodePhasesIn<decltype(mode)>(*info, reference, coded, phases);
    return true;
  });
}

// The other phase operations, per point in the same way: each channel's
// result goes straight to the output. The formula is given the channel's
// input value, its parameters, f and o.
template <class In, class Out, class Formula>
[[gnu::always_inline]] inline void eachChannel(const ScanPtCodeInfo& info, const SVec3d<int>& reference,
                                               const SVec5d<In>& in, SVec5d<Out>& out, Formula formula) noexcept {
  const SVec5d<double>& k = info.getRawDistFact();
  const double f = info.getDistFactor();
  const double o = info.getDistOffset();
  for (unsigned i = 0; i < CHANNELS; ++i) {
    const Channel ch{k[i], referenceOf(reference, i), info.getRawDistRange()[i]};
    out[i] = formula(in[i], ch, f, o);
  }
}

bool codePhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<int>& phases,
                  SVec5d<unsigned short>& coded) noexcept {
  return withDataMode(info, [&](auto mode) {
    eachChannel(*info, reference, phases, coded, [](int phase, const Channel& ch, double f, double o) {
      return decltype(mode)::codePhase(phase, ch, f, o);
    });
    return true;
  });
}

bool decodeRawPhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<unsigned short>& coded,
                       SVec5d<int>& rawPhases) noexcept {
  return withDataMode(info, [&](auto mode) {
    eachChannel(*info, reference, coded, rawPhases, [](unsigned short c, const Channel& ch, double f, double o) {
      return decltype(mode)::decodeRawPhase(static_cast<double>(c), ch, f, o);
    });
    return true;
  });
}

bool codeRawPhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<int>& rawPhases,
                     SVec5d<unsigned short>& coded) noexcept {
  return withDataMode(info, [&](auto mode) {
    eachChannel(*info, reference, rawPhases, coded, [](int rawPhase, const Channel& ch, double f, double o) {
      return decltype(mode)::codeRawPhase(rawPhase, ch, f, o);
    });
    return true;
  });
}

}  // namespace

namespace pointkernels {

// One point decoded as the per-point members decode it, in a known mode.
template <class Mode, class T>
void decodePointIn(const ScanPtCodeInfo& info, const SVec3d<int>& reference, const RawScanLinePt& point, T& distance,
                   SVec5d<T>& phases) noexcept {
  store(Mode::decodeDistance(point.distance, info.getDistFactor(), info.getDistOffset()), distance);
  decodePhasesIn<Mode>(info, reference, point.phases, phases);
}

}  // namespace pointkernels

namespace {

// The kernel decodePoints runs: the fastest one unless a test or benchmark
// has set another.
bool hasAvx2() noexcept {
#if defined(ORX_POINTS_AVX2)
  // Checks the operating system's support of the 256-bit registers too.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

pointdecoding::Kernel fastestKernel() noexcept {
  using pointdecoding::Kernel;
  if (hasAvx2()) return Kernel::Avx2;
#if defined(__SSE2__)
  return Kernel::Sse2;
#else
  return Kernel::PerPoint;
#endif
}

// The kernel set, or -1 for the fastest.
std::atomic<int> setKernelIndex{-1};

pointdecoding::Kernel activeKernel() noexcept {
  static const pointdecoding::Kernel fastest = fastestKernel();
  const int set = setKernelIndex.load(std::memory_order_relaxed);
  return set < 0 ? fastest : static_cast<pointdecoding::Kernel>(set);
}

template <class T>
bool decodePointsOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const RawScanLinePt* points,
                    std::uint32_t count, T* distances, SVec5d<T>* phases) noexcept {
  return withDataMode(info, [&](auto mode) {
    using Mode = decltype(mode);
    switch (activeKernel()) {
#if defined(ORX_POINTS_AVX2)
      case pointdecoding::Kernel::Avx2:
        avx2::decodePointsIn<Mode>(*info, reference, points, count, distances, phases);
        return true;
#endif
#if defined(__SSE2__)
      case pointdecoding::Kernel::Sse2:
        decodePointsIn<Mode>(*info, reference, points, count, distances, phases);
        return true;
#endif
      default:
        break;
    }
    for (std::uint32_t i = 0; i < count; ++i) decodePointIn<Mode>(*info, reference, points[i], distances[i], phases[i]);
    return true;
  });
}

}  // namespace

namespace pointdecoding {

bool isKernelAvailable(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::PerPoint:
      return true;
#if defined(__SSE2__)
    case Kernel::Sse2:
      return true;
#endif
    case Kernel::Avx2:
      return hasAvx2();
    default:
      return false;
  }
}

Kernel getKernel() noexcept { return activeKernel(); }

bool setKernel(Kernel kernel) noexcept {
  if (!isKernelAvailable(kernel)) return false;
  setKernelIndex.store(static_cast<int>(kernel), std::memory_order_relaxed);
  return true;
}

void resetKernel() noexcept { setKernelIndex.store(-1, std::memory_order_relaxed); }

}  // namespace pointdecoding

ScanPtCodeInterf::ScanPtCodeInterf(const ScanPtCodeInfo* codeInfo) noexcept : phaseRefVal_{}, codeInfo_(codeInfo) {}

bool ScanPtCodeInterf::decodeDistance(const int& coded, int& distance) const noexcept {
  return decodeDistanceOf(codeInfo_, coded, distance);
}

bool ScanPtCodeInterf::decodeDistance(const int& coded, double& distance) const noexcept {
  int decoded;
  if (!decodeDistanceOf(codeInfo_, coded, decoded)) return false;
  distance = static_cast<double>(decoded) * FLOAT_UNIT_FROM_INT_UNIT;
  return true;
}

bool ScanPtCodeInterf::codeDistance(const int& distance, int& coded) const noexcept {
  return codeDistanceOf(codeInfo_, distance, coded);
}

bool ScanPtCodeInterf::codeDistance(const double& distance, int& coded) const noexcept {
  // Rounded to int units before the mode is looked at.
  const int intDistance = intFromRounding(distance * INT_UNIT_FROM_FLOAT_UNIT);
  return codeDistanceOf(codeInfo_, intDistance, coded);
}

bool ScanPtCodeInterf::decodeRawDist(const int& coded, int& rawDistance) const noexcept {
  return withDataMode(codeInfo_, [&](auto mode) {
    rawDistance = decltype(mode)::decodeRawDist(coded, codeInfo_->getDistFactor(), codeInfo_->getDistOffset());
    return true;
  });
}

bool ScanPtCodeInterf::codeRawDist(const int& rawDistance, int& coded) const noexcept {
  return withDataMode(codeInfo_, [&](auto mode) {
    coded = decltype(mode)::codeRawDist(rawDistance, codeInfo_->getDistFactor(), codeInfo_->getDistOffset());
    return true;
  });
}

bool ScanPtCodeInterf::decodePhases(const SVec5d<unsigned short>& coded, SVec5d<int>& phases) const noexcept {
  return decodePhasesOf(codeInfo_, phaseRefVal_, coded, phases);
}

bool ScanPtCodeInterf::decodePhases(const SVec5d<unsigned short>& coded, SVec5d<double>& phases) const noexcept {
  return decodePhasesOf(codeInfo_, phaseRefVal_, coded, phases);
}

bool ScanPtCodeInterf::decodePoints(const RawScanLinePt* points, std::uint32_t count, int* distances,
                                    SVec5d<int>* phases) const noexcept {
  return decodePointsOf(codeInfo_, phaseRefVal_, points, count, distances, phases);
}

bool ScanPtCodeInterf::decodePoints(const RawScanLinePt* points, std::uint32_t count, double* distances,
                                    SVec5d<double>* phases) const noexcept {
  return decodePointsOf(codeInfo_, phaseRefVal_, points, count, distances, phases);
}

bool ScanPtCodeInterf::codePhases(const SVec5d<int>& phases, SVec5d<unsigned short>& coded) const noexcept {
  return codePhasesOf(codeInfo_, phaseRefVal_, phases, coded);
}

bool ScanPtCodeInterf::codePhases(const SVec5d<double>& phases, SVec5d<unsigned short>& coded) const noexcept {
  SVec5d<int> intPhases;
  for (unsigned i = 0; i < CHANNELS; ++i) {
    intPhases[i] = intFromRounding(phases[i] * INT_UNIT_FROM_FLOAT_UNIT);
  }
  return codePhasesOf(codeInfo_, phaseRefVal_, intPhases, coded);
}

bool ScanPtCodeInterf::decodeRawPhases(const SVec5d<unsigned short>& coded, SVec5d<int>& rawPhases) const noexcept {
  return decodeRawPhasesOf(codeInfo_, phaseRefVal_, coded, rawPhases);
}

bool ScanPtCodeInterf::codeRawPhases(const SVec5d<int>& rawPhases, SVec5d<unsigned short>& coded) const noexcept {
  return codeRawPhasesOf(codeInfo_, phaseRefVal_, rawPhases, coded);
}

}  // namespace ORXBASE_NAMESPACE
