// The kernels of ScanPtCodeInterf::decodePoints: the runs of points decoded
// two values at a time in SSE2 registers, or four points at a time in AVX2
// ones. They are templates on the data mode, whose types (in
// ScanPtCodeInterf.cpp) hold the vector forms of their phase formulas beside
// the per-point ones; a point that a kernel cannot decode goes through the
// per-point path, decodePointIn. Included by ScanPtCodeInterf.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "OrxBase/scan/ScanLinePt.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"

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

namespace ORXBASE_NAMESPACE::pointkernels {

// Integer distances and phases are 10000 times smaller units than the
// floating-point forms.
inline constexpr double FLOAT_UNIT_FROM_INT_UNIT = 0.0001;

inline constexpr unsigned CHANNELS = 5;

// One point decoded as the per-point members decode it, in a known mode
// (defined with the modes).
template <class Mode, class T>
void decodePointIn(const ScanPtCodeInfo& info, const SVec3d<int>& reference, const RawScanLinePt& point, T& distance,
                   SVec5d<T>& phases) noexcept;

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
    const __m128i codedDistances = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(block[0].distance), _mm_cvtsi32_si128(block[1].distance)),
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
  pointkernels::decodePointsIn<Mode>(info, reference, points + done, count - done, distances + done, phases + done);
}

}  // namespace avx2

#endif

}  // namespace ORXBASE_NAMESPACE::pointkernels
