#include "OrxBase/scan/ScanPtCodeInterf.h"

#include <atomic>
#include <cstddef>
#include <limits>

#include "OrxBase/scan/PointDecoding_p.h"
#include "OrxBase/scan/PointRounding_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The AVX2 kernel is compiled for AVX2 function by function, whatever the
// options of the build, and runs only where the processor has it; without
// "fma" in the target the compiler has no fused multiply-add to contract
// into (and the build turns contraction off anyway).
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORX_POINTS_AVX2 1
#define ORX_TARGET_AVX2 __attribute__((target("avx2")))
#include <immintrin.h>
#endif

namespace ORXBASE_NAMESPACE {

using namespace pointrounding;

namespace {

// Integer distances and phases are 10000 times smaller units than the
// floating-point forms.
constexpr double FLOAT_UNIT_FROM_INT_UNIT = 0.0001;
constexpr double INT_UNIT_FROM_FLOAT_UNIT = 10000.0;

// Below this, round(f * this) is 0 and f cannot code a distance.
constexpr double FACTOR_RESOLUTION = 100000.0;

constexpr unsigned CHANNELS = 5;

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

// The parameters of one call, read once: the outputs are written by
// reference and could otherwise force a reload after each store.
struct Parameters {
  Parameters(const ScanPtCodeInfo& info, const SVec3d<int>& reference) noexcept
      : k(info.getRawDistFact()), range(info.getRawDistRange()), o(info.getDistOffset()), f(info.getDistFactor()) {
    for (unsigned i = 0; i < CHANNELS; ++i) p[i] = referenceOf(reference, i);
  }
  Channel channel(unsigned i) const noexcept { return {k[i], p[i], range[i]}; }
  SVec5d<double> k;
  SVec5d<int> range;
  int p[CHANNELS];
  double o;
  double f;
};

// An int phase as the output wants it: as it is, or in the floating-point
// unit.
inline void store(int decoded, int& out) noexcept { out = decoded; }
inline void store(int decoded, double& out) noexcept {
  out = static_cast<double>(decoded) * FLOAT_UNIT_FROM_INT_UNIT;
}

// Runs of points. Each point is decoded exactly as the per-point members
// decode it: the same operations on the same operands in the same order, two
// values at a time in SSE2 registers. The six values of a point are laid
// out as three pairs, (distance, phase 0), (phase 1, phase 2) and (phase 3,
// phase 4), and every pair goes through one formula with per-lane
// parameters. The distance lane has k = 1, p = 0 and R = 0: c * 1 is c, c - 0
// is c, and a wrap by a period of 0 changes nothing, so the phase formula of
// each data mode gives there what the distance formula gives.
//
// The conversion to 32 bits yields 0x80000000 for every value that does not
// fit (and for NaN), where the per-point path takes the low 32 bits of a
// 64-bit conversion. A point with such a lane, rare in real data, is decoded
// again by the per-point path.

#if defined(__SSE2__)

// The parameters of a run, per lane of the three pairs, read once.
struct LaneParameters {
  LaneParameters(const ScanPtCodeInfo& info, const SVec3d<int>& reference) noexcept {
    const SVec5d<double>& k = info.getRawDistFact();
    const SVec5d<int>& range = info.getRawDistRange();
    f = _mm_set1_pd(info.getDistFactor());
    o = _mm_set1_pd(info.getDistOffset());
    // _mm_set_pd takes the high lane first.
    kOf[0] = _mm_set_pd(k[0], 1.0);
    kOf[1] = _mm_set_pd(k[2], k[1]);
    kOf[2] = _mm_set_pd(k[4], k[3]);
    pOf[0] = _mm_set_pd(static_cast<double>(reference[0]), 0.0);
    pOf[1] = _mm_set_pd(static_cast<double>(reference[2]), static_cast<double>(reference[1]));
    pOf[2] = _mm_setzero_pd();
    rOf[0] = _mm_set_pd(static_cast<double>(range[0]), 0.0);
    rOf[1] = _mm_set_pd(static_cast<double>(range[2]), static_cast<double>(range[1]));
    rOf[2] = _mm_set_pd(static_cast<double>(range[4]), static_cast<double>(range[3]));
    for (unsigned i = 0; i < 3; ++i) rfOf[i] = _mm_mul_pd(rOf[i], f);
  }
  __m128d f;
  __m128d o;
  __m128d kOf[3];
  __m128d pOf[3];
  __m128d rOf[3];
  __m128d rfOf[3];  // R * f, as the per-point path computes it
};

// The lanes of mask from a, the others from b.
inline __m128d selectLanes(__m128d mask, __m128d a, __m128d b) noexcept {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// Rounded half away from zero and truncated to int32 lanes 0 and 1, as
// int64FromRounding does it; 0x80000000 where that does not fit.
inline __m128i int32FromRounding(__m128d x) noexcept {
  const __m128d sign = _mm_castsi128_pd(_mm_set1_epi64x(std::numeric_limits<std::int64_t>::min()));
  const __m128d half = _mm_or_pd(_mm_and_pd(x, sign), _mm_set1_pd(0.5));
  return _mm_cvttpd_epi32(_mm_add_pd(x, half));
}

inline void storePoint(__m128i pair0, __m128i phases1To4, int& distance, SVec5d<int>& phases) noexcept {
  distance = _mm_cvtsi128_si32(pair0);
  phases[0] = _mm_cvtsi128_si32(_mm_srli_si128(pair0, 4));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&phases[1]), phases1To4);
}

inline void storePoint(__m128i pair0, __m128i phases1To4, double& distance, SVec5d<double>& phases) noexcept {
  const __m128d unit = _mm_set1_pd(FLOAT_UNIT_FROM_INT_UNIT);
  const __m128d d0 = _mm_mul_pd(_mm_cvtepi32_pd(pair0), unit);
  _mm_store_sd(&distance, d0);
  _mm_storeh_pd(&phases[0], d0);
  _mm_storeu_pd(&phases[1], _mm_mul_pd(_mm_cvtepi32_pd(phases1To4), unit));
  _mm_storeu_pd(&phases[3], _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(phases1To4, 8)), unit));
}

#endif

#if defined(ORX_POINTS_AVX2)

namespace avx2 {

// Four points at a time. Their distances make one vector of four lanes, and
// their twenty phases, which lie one after the other in the output, make
// five: vector j holds phases 4j to 4j + 3 of the block, so its lane l is
// channel (4j + l) mod 5 and takes that channel's parameters. Each value goes
// through the same operations as in the per-point path.
constexpr unsigned BLOCK = 4;
constexpr unsigned VECTORS = BLOCK * CHANNELS / 4;

// The parameters of a run, per lane of the five phase vectors, read once.
struct alignas(32) BlockParameters {
  BlockParameters(const ScanPtCodeInfo& info, const SVec3d<int>& reference) noexcept
      : f(info.getDistFactor()), o(info.getDistOffset()) {
    const SVec5d<double>& factors = info.getRawDistFact();
    const SVec5d<int>& ranges = info.getRawDistRange();
    for (unsigned j = 0; j < VECTORS; ++j) {
      for (unsigned l = 0; l < 4; ++l) {
        const unsigned channel = (4 * j + l) % CHANNELS;
        k[j][l] = factors[channel];
        p[j][l] = channel < 3 ? static_cast<double>(reference[channel]) : 0.0;
        r[j][l] = static_cast<double>(ranges[channel]);
        rf[j][l] = r[j][l] * f;  // R * f, as the per-point path computes it
      }
    }
  }
  double k[VECTORS][4];
  double p[VECTORS][4];
  double r[VECTORS][4];
  double rf[VECTORS][4];
  double f;
  double o;
};

// The parameters of one phase vector's lanes, in registers for the run.
struct VectorParameters {
  __m256d k;
  __m256d p;
  __m256d r;
  __m256d rf;
};

ORX_TARGET_AVX2 inline VectorParameters vectorParameters(const BlockParameters& bp, unsigned j) noexcept {
  return {_mm256_load_pd(bp.k[j]), _mm256_load_pd(bp.p[j]), _mm256_load_pd(bp.r[j]), _mm256_load_pd(bp.rf[j])};
}

// Rounded half away from zero and truncated to int32 lanes, as
// int64FromRounding does it; 0x80000000 where that does not fit.
ORX_TARGET_AVX2 inline __m128i int32FromRounding(__m256d x) noexcept {
  const __m256d half = _mm256_or_pd(_mm256_and_pd(x, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
  return _mm256_cvttpd_epi32(_mm256_add_pd(x, half));
}

// Four coded phases from p on as int32 lanes.
ORX_TARGET_AVX2 inline __m128i phasesAt(const unsigned char* p) noexcept {
  return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Four unrounded values rounded and stored as the output wants them, and
// a note of whether they all fitted.
template <class T>
struct Rounding;

// To int32 lanes; the least lane of all is 0x80000000 when one did not fit.
template <>
struct Rounding<int> {
  ORX_TARGET_AVX2 void start() noexcept { least = _mm_set1_epi32(std::numeric_limits<int>::max()); }
  ORX_TARGET_AVX2 void put(__m256d x, unsigned char* out) noexcept {
    const __m128i decoded = int32FromRounding(x);
    least = _mm_min_epi32(least, decoded);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), decoded);
  }
  // Four coded values that are the decoded ones.
  ORX_TARGET_AVX2 static void putWhole(__m128i whole, unsigned char* out) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), whole);
  }
  ORX_TARGET_AVX2 bool isMisfit() const noexcept {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(least, _mm_set1_epi32(std::numeric_limits<int>::min()))) != 0;
  }
  __m128i least;
};

// To doubles without the detour through int32 lanes: the rounded value as
// a whole double is what the int32 would convert back to, once a zero
// reached from below loses its sign (-0 + 0 is +0). The fit is judged on
// |x + copysign(0.5, x)| < 2^31: the high halves of such doubles grow with
// their values, NaN's beyond all, so their largest tells.
template <>
struct Rounding<double> {
  ORX_TARGET_AVX2 void start() noexcept { largest = _mm256_setzero_si256(); }
  ORX_TARGET_AVX2 void put(__m256d x, unsigned char* out) noexcept {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d t = _mm256_add_pd(x, _mm256_or_pd(_mm256_and_pd(x, sign), _mm256_set1_pd(0.5)));
    largest = _mm256_max_epi32(largest, _mm256_castpd_si256(_mm256_andnot_pd(sign, t)));
    const __m256d whole =
        _mm256_add_pd(_mm256_round_pd(t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _mm256_setzero_pd());
    _mm256_storeu_pd(reinterpret_cast<double*>(out), _mm256_mul_pd(whole, _mm256_set1_pd(FLOAT_UNIT_FROM_INT_UNIT)));
  }
  ORX_TARGET_AVX2 static void putWhole(__m128i whole, unsigned char* out) noexcept {
    _mm256_storeu_pd(reinterpret_cast<double*>(out),
                     _mm256_mul_pd(_mm256_cvtepi32_pd(whole), _mm256_set1_pd(FLOAT_UNIT_FROM_INT_UNIT)));
  }
  ORX_TARGET_AVX2 bool isMisfit() const noexcept {
    // 0x41E00000 is the high half of 2^31; only the high halves count.
    const __m256i above = _mm256_cmpgt_epi32(largest, _mm256_set1_epi32(0x41DFFFFF));
    return _mm256_movemask_pd(_mm256_castsi256_pd(above)) != 0;
  }
  __m256i largest;
};

}  // namespace avx2

#endif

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
  ORX_TARGET_AVX2 static void putDistances(avx2::Rounding<T>& /*rounding*/, __m256d /*f*/, __m256d /*o*/,
                                           __m128i coded, unsigned char* out) noexcept {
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
    case DistanceValues::ID: return op(DistanceValues{});
    case RawValues::ID: return op(RawValues{});
    case RawRelativeValues::ID: return op(RawRelativeValues{});
    default: return false;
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
[[gnu::always_inline]] inline void decodePhasesIn(const ScanPtCodeInfo& info, const SVec3d<int>& reference, const SVec5d<unsigned short>& coded,
                    SVec5d<T>& phases) noexcept {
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

// The other phase operations, which copy the parameters once and build the
// result in a temporary.
bool codePhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<int>& phases,
                  SVec5d<unsigned short>& coded) noexcept {
  return withDataMode(info, [&](auto mode) {
    const Parameters p(*info, reference);
    SVec5d<unsigned short> result;
    for (unsigned i = 0; i < CHANNELS; ++i) result[i] = decltype(mode)::codePhase(phases[i], p.channel(i), p.f, p.o);
    coded = result;
    return true;
  });
}

bool decodeRawPhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<unsigned short>& coded,
                       SVec5d<int>& rawPhases) noexcept {
  return withDataMode(info, [&](auto mode) {
    const Parameters p(*info, reference);
    SVec5d<int> result;
    for (unsigned i = 0; i < CHANNELS; ++i) {
      result[i] = decltype(mode)::decodeRawPhase(static_cast<double>(coded[i]), p.channel(i), p.f, p.o);
    }
    rawPhases = result;
    return true;
  });
}

bool codeRawPhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<int>& rawPhases,
                     SVec5d<unsigned short>& coded) noexcept {
  return withDataMode(info, [&](auto mode) {
    const Parameters p(*info, reference);
    SVec5d<unsigned short> result;
    for (unsigned i = 0; i < CHANNELS; ++i) {
      result[i] = decltype(mode)::codeRawPhase(rawPhases[i], p.channel(i), p.f, p.o);
    }
    coded = result;
    return true;
  });
}

// One point decoded as the per-point members decode it, in a known mode.
template <class Mode, class T>
void decodePointIn(const ScanPtCodeInfo& info, const SVec3d<int>& reference, const RawScanLinePt& point,
                   T& distance, SVec5d<T>& phases) noexcept {
  store(Mode::decodeDistance(point.distance, info.getDistFactor(), info.getDistOffset()), distance);
  decodePhasesIn<Mode>(info, reference, point.phases, phases);
}

#if defined(__SSE2__)

// One pair of coded values (as int32 lanes 0 and 1) to the unrounded
// decoded values.
template <class Mode>
inline __m128d unroundedIn(const LaneParameters& lp, unsigned pair, __m128i coded) noexcept {
  return Mode::unroundedPair(lp, pair, _mm_cvtepi32_pd(coded));
}

template <class Mode, class T>
void decodePointsIn(const ScanPtCodeInfo& info, const SVec3d<int>& reference, const RawScanLinePt* points,
                    std::uint32_t count, T* distances, SVec5d<T>* phases) noexcept {
  const LaneParameters lp(info, reference);
  const __m128i doesNotFit = _mm_set1_epi32(std::numeric_limits<int>::min());
  for (std::uint32_t i = 0; i < count; ++i) {
    // The distance and the five phases are the first 16 bytes of a point:
    // as int32 lanes the distance, value | phase 0 << 16, phase 1 | phase 2
    // << 16, phase 3 | phase 4 << 16.
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&points[i]));
    const __m128i pair0 = _mm_castps_si128(
        _mm_move_ss(_mm_castsi128_ps(_mm_srli_epi32(raw, 16)), _mm_castsi128_ps(raw)));  // distance, phase 0
    const __m128i high = _mm_unpackhi_epi16(raw, _mm_setzero_si128());                   // phases 1 to 4
    const __m128i r0 = int32FromRounding(unroundedIn<Mode>(lp, 0, pair0));
    const __m128i r1 = int32FromRounding(unroundedIn<Mode>(lp, 1, high));
    const __m128i r2 = int32FromRounding(unroundedIn<Mode>(lp, 2, _mm_shuffle_epi32(high, 0xEE)));
    const __m128i phases1To4 = _mm_unpacklo_epi64(r1, r2);
    storePoint(r0, phases1To4, distances[i], phases[i]);
    // r0's upper lanes are 0.
    const __m128i misfit = _mm_or_si128(_mm_cmpeq_epi32(r0, doesNotFit), _mm_cmpeq_epi32(phases1To4, doesNotFit));
    if (_mm_movemask_epi8(misfit) != 0) decodePointIn<Mode>(info, reference, points[i], distances[i], phases[i]);
  }
}

#endif

#if defined(ORX_POINTS_AVX2)

namespace avx2 {

// A phase vector (coded values as int32 lanes) to the unrounded decoded
// values.
template <class Mode>
ORX_TARGET_AVX2 inline __m256d unroundedPhasesIn(const VectorParameters& vp, __m256d f, __m256d o,
                                                 __m128i coded) noexcept {
  return Mode::unroundedPhases(vp, f, o, _mm256_cvtepi32_pd(coded));
}

template <class Mode, class T>
ORX_TARGET_AVX2 void decodePointsIn(const ScanPtCodeInfo& info, const SVec3d<int>& reference,
                                    const RawScanLinePt* points, std::uint32_t count, T* distances,
                                    SVec5d<T>* phases) noexcept {
  static_assert(sizeof(SVec5d<T>) == CHANNELS * sizeof(T), "the phases of a run are contiguous");
  constexpr std::size_t STRIDE = sizeof(RawScanLinePt);
  constexpr std::size_t PHASES = offsetof(RawScanLinePt, phases);
  const BlockParameters bp(info, reference);
  const __m256d f = _mm256_set1_pd(bp.f);
  const __m256d o = _mm256_set1_pd(bp.o);
  const VectorParameters vp0 = vectorParameters(bp, 0);
  const VectorParameters vp1 = vectorParameters(bp, 1);
  const VectorParameters vp2 = vectorParameters(bp, 2);
  const VectorParameters vp3 = vectorParameters(bp, 3);
  const VectorParameters vp4 = vectorParameters(bp, 4);
  const std::uint32_t blocks = count / BLOCK;
  for (std::uint32_t b = 0; b < blocks; ++b) {
    const RawScanLinePt* block = points + BLOCK * b;
    // Phases 0 to 3 (first) and 1 to 4 (last) of each point; their lanes
    // make up the five vectors of the block without reading beyond it.
    const auto* in = reinterpret_cast<const unsigned char*>(block) + PHASES;
    const __m128i first0 = phasesAt(in);
    const __m128i last0 = phasesAt(in + 2);
    const __m128i first1 = phasesAt(in + STRIDE);
    const __m128i last1 = phasesAt(in + STRIDE + 2);
    const __m128i first2 = phasesAt(in + 2 * STRIDE);
    const __m128i last2 = phasesAt(in + 2 * STRIDE + 2);
    const __m128i first3 = phasesAt(in + 3 * STRIDE);
    const __m128i last3 = phasesAt(in + 3 * STRIDE + 2);
    Rounding<T> rounding;
    rounding.start();
    auto* out = reinterpret_cast<unsigned char*>(phases + BLOCK * b);
    constexpr std::size_t VECTOR = 4 * sizeof(T);
    rounding.put(unroundedPhasesIn<Mode>(vp0, f, o, first0), out);
    rounding.put(unroundedPhasesIn<Mode>(vp1, f, o, _mm_alignr_epi8(first1, last0, 12)), out + VECTOR);
    rounding.put(unroundedPhasesIn<Mode>(vp2, f, o, _mm_alignr_epi8(first2, last1, 8)), out + 2 * VECTOR);
    rounding.put(unroundedPhasesIn<Mode>(vp3, f, o, _mm_alignr_epi8(first3, last2, 4)), out + 3 * VECTOR);
    rounding.put(unroundedPhasesIn<Mode>(vp4, f, o, last3), out + 4 * VECTOR);
    const __m128i codedDistances =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(block[0].distance), _mm_cvtsi32_si128(block[1].distance)),
                           _mm_unpacklo_epi32(_mm_cvtsi32_si128(block[2].distance), _mm_cvtsi32_si128(block[3].distance)));
    auto* distanceOut = reinterpret_cast<unsigned char*>(distances + BLOCK * b);
    Mode::putDistances(rounding, f, o, codedDistances, distanceOut);
    if (rounding.isMisfit()) {
      for (std::uint32_t i = BLOCK * b; i < BLOCK * (b + 1); ++i) {
        decodePointIn<Mode>(info, reference, points[i], distances[i], phases[i]);
      }
    }
  }
  const std::uint32_t done = BLOCK * blocks;
  ::ORXBASE_NAMESPACE::decodePointsIn<Mode>(info, reference, points + done, count - done, distances + done,
                                            phases + done);
}

}  // namespace avx2

#endif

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
      default: break;
    }
    for (std::uint32_t i = 0; i < count; ++i) decodePointIn<Mode>(*info, reference, points[i], distances[i], phases[i]);
    return true;
  });
}

}  // namespace

namespace pointdecoding {

bool isKernelAvailable(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::PerPoint: return true;
#if defined(__SSE2__)
    case Kernel::Sse2: return true;
#endif
    case Kernel::Avx2: return hasAvx2();
    default: return false;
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
