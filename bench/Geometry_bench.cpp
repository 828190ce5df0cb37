// Speed of the angle conversions that run per row and per scan line, on the
// mirror encoder of a real scanner (N = 40000, subsampling 1, the first rows
// of both halves at the top), with an even mapper and with a calibration
// whose deviation spans a few pulses.
//
// Baselines in the same run:
// - thetaFromRow and nearestRowFromTheta on the even mapper against the even
//   mapper's own conversion of the same indices and angles, and the
//   calibrated converter against the even one;
// - the calibrated encoderIndexFromAlpha against the even one, for the
//   realistic calibration scaled by 1, 2, 4 and 8 (the counter
//   "searchOffsets" is the number of indices the search tries beyond its
//   start, the whole steps of maxDeviation), and against one evaluation of
//   the calibrated angle (alphaFromEncoderIndex), which is what each tried
//   index costs; that against the cosines of its terms alone, the library's
//   own and the C library's.
//
// - the same conversions on the horizontal encoder (N = 1 978 368), the
//   even mapper the baseline of each.
//
// The calibrated mapper builds its table on first use (outside the timed
// loops: the setup of each benchmark converts once).
//
// Every benchmark converts all rows of one half (or all their angles) per
// iteration and reports them as items, so the items_per_second columns
// compare directly.
//
// The planar angle: SVec2ddMathInterf::evalPhi of vectors all round the
// circle against the C library's atan2 of the same vectors, and setFromPhi
// against the C library's cos and sin (the library's own functions give the
// same bits on every processor, the C library's do not). And
// LinearInterpolatedFunction::evaluateAt, which walks its samples from the
// first: over the whole range of functions of 2 (the baseline, one segment),
// 16, 128 and 1024 samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/Cosine_p.h"
#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"
#include "OrxBase/geometry/LinearInterpolatedFunction.h"
#include "OrxBase/geometry/SVec2ddMathInterf.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"

namespace {

using namespace orx;

constexpr std::uint32_t pulses = 40000;
constexpr std::uint32_t rowsOfHalf = pulses / 2;
constexpr double step = 2 * std::numbers::pi / pulses;

// About 3.1 steps of deviation at scale 1; slopes far below one step per step.
CompressedEncoderCalibParams realisticCalibration(double scale) {
  return {{{2.6e-4 * scale, 1.0, 0.3},
           {1.5e-4 * scale, 2.0, -1.1},
           {0.6e-4 * scale, 5.0, 2.0},
           {0.2e-4 * scale, 7.5, 0.7}}};
}

SmartPtr<const EncoderAngleMapperInterface> mapperFor(bool calibrated, double scale = 1.0) {
  if (!calibrated) return makeNode<EncoderAngleMapperHomogen>(pulses);
  return makeNode<EncoderAngleMapperCalib>(pulses, realisticCalibration(scale));
}

SmartPtr<const ScanDataRowToThetaConverter> converterOn(SmartPtr<const EncoderAngleMapperInterface> mapper) {
  SmartPtr<ScanDataRowToThetaConverter> converter(makeNode<ScanDataRowToThetaConverter>(std::move(mapper)));
  const std::uint32_t firstRows[2] = {19999, 20000};
  converter->init(firstRows, 1, 0.0, 1);
  return converter;
}

// The angles of all points of the first half, the input of the inverses.
std::vector<double> anglesOfTheHalf(const EncoderAngleMapperInterface& mapper) {
  std::vector<double> angles;
  for (std::uint32_t i = 0; i < rowsOfHalf; ++i) angles.push_back(mapper.alphaFromEncoderIndex(19999 - i));
  return angles;
}

void BM_EvenAlphaFromEncoderIndex_Baseline(benchmark::State& state) {
  const auto mapper = mapperFor(false);
  for (auto _ : state) {
    for (std::uint32_t r = 0; r < rowsOfHalf; ++r) benchmark::DoNotOptimize(mapper->alphaFromEncoderIndex(19999 - r));
  }
  state.SetItemsProcessed(state.iterations() * rowsOfHalf);
}
BENCHMARK(BM_EvenAlphaFromEncoderIndex_Baseline);

// What one evaluation of the calibrated angle is made of: per term of the
// realistic calibration one cosine of the argument the deviation forms,
// 2π frac(frequency i / N) + phase. The library's own cosine (the same bits
// on every processor) against the C library's.
template <class Cosine>
void cosinesOfTheTerms(benchmark::State& state, Cosine cosine) {
  const CompressedEncoderCalibParams calibration = realisticCalibration(1.0);
  for (auto _ : state) {
    for (std::uint32_t r = 0; r < rowsOfHalf; ++r) {
      const double i = 19999 - r;
      double sum = 0.0;
      for (const EncoderCalibTerm& term : calibration.terms) {
        double whole;
        sum += cosine(2 * std::numbers::pi * std::modf(1.0 / pulses * term.frequency * i, &whole) + term.phase);
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  state.SetItemsProcessed(state.iterations() * rowsOfHalf);
}

void BM_StdCosOfTheTerms_Baseline(benchmark::State& state) {
  cosinesOfTheTerms(state, [](double x) { return std::cos(x); });
}
BENCHMARK(BM_StdCosOfTheTerms_Baseline);

void BM_LibraryCosineOfTheTerms(benchmark::State& state) {
  cosinesOfTheTerms(state, [](double x) { return detail::cosine(x); });
}
BENCHMARK(BM_LibraryCosineOfTheTerms);

// One evaluation of the calibrated angle: the even angle plus one cosine per term.
void BM_CalibAlphaFromEncoderIndex(benchmark::State& state) {
  const auto mapper = mapperFor(true);
  for (auto _ : state) {
    for (std::uint32_t r = 0; r < rowsOfHalf; ++r) benchmark::DoNotOptimize(mapper->alphaFromEncoderIndex(19999 - r));
  }
  state.SetItemsProcessed(state.iterations() * rowsOfHalf);
}
BENCHMARK(BM_CalibAlphaFromEncoderIndex);

// thetaFromRow over all rows of the first half; argument 1 on the calibrated mapper.
void BM_ThetaFromRow_AllRowsOfHalf(benchmark::State& state) {
  const auto converter = converterOn(mapperFor(state.range(0) != 0));
  for (auto _ : state) {
    for (std::uint32_t r = 0; r < rowsOfHalf; ++r) benchmark::DoNotOptimize(converter->thetaFromRow(r, FirstHalf));
  }
  state.SetItemsProcessed(state.iterations() * rowsOfHalf);
}
BENCHMARK(BM_ThetaFromRow_AllRowsOfHalf)->ArgName("calibrated")->Arg(0)->Arg(1);

// nearestRowFromTheta for the thetas of all rows of the first half.
void BM_NearestRowFromTheta_AllRowsOfHalf(benchmark::State& state) {
  const auto converter = converterOn(mapperFor(state.range(0) != 0));
  std::vector<double> thetas;
  for (std::uint32_t r = 0; r < rowsOfHalf; ++r) thetas.push_back(converter->thetaFromRow(r, FirstHalf));
  for (auto _ : state) {
    for (double theta : thetas) benchmark::DoNotOptimize(converter->nearestRowFromTheta(theta, FirstHalf));
  }
  state.SetItemsProcessed(state.iterations() * rowsOfHalf);
}
BENCHMARK(BM_NearestRowFromTheta_AllRowsOfHalf)->ArgName("calibrated")->Arg(0)->Arg(1);

void BM_EvenEncoderIndexFromAlpha_Baseline(benchmark::State& state) {
  const auto mapper = mapperFor(false);
  const std::vector<double> angles = anglesOfTheHalf(*mapperFor(true));
  for (auto _ : state) {
    for (double alpha : angles) benchmark::DoNotOptimize(mapper->encoderIndexFromAlpha(alpha));
  }
  state.SetItemsProcessed(state.iterations() * rowsOfHalf);
}
BENCHMARK(BM_EvenEncoderIndexFromAlpha_Baseline);

// The calibrated inverse of the calibrated angles of all points of a half,
// for the calibration scaled by the argument.
void BM_CalibEncoderIndexFromAlpha(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  const SmartPtr<const EncoderAngleMapperCalib> mapper(
      makeNode<EncoderAngleMapperCalib>(pulses, realisticCalibration(scale)));
  const std::vector<double> angles = anglesOfTheHalf(*mapper);
  benchmark::DoNotOptimize(mapper->encoderIndexFromAlpha(angles[0]));
  for (auto _ : state) {
    for (double alpha : angles) benchmark::DoNotOptimize(mapper->encoderIndexFromAlpha(alpha));
  }
  state.SetItemsProcessed(state.iterations() * rowsOfHalf);
  state.counters["searchOffsets"] = static_cast<double>(static_cast<std::uint32_t>(mapper->getMaxDeviation() / step));
}
BENCHMARK(BM_CalibEncoderIndexFromAlpha)->ArgName("scale")->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// The horizontal encoder of a real scanner: N = 1 978 368 (a step of 3.2 µrad)
// with a calibration of about 3.4 steps of deviation. Both conversions over
// 20 000 indices spread over the revolution, the even mapper as baseline.
constexpr std::uint32_t horizontalPulses = 1978368;
constexpr std::uint32_t horizontalSamples = 20000;

SmartPtr<const EncoderAngleMapperInterface> horizontalMapperFor(bool calibrated) {
  if (!calibrated) return new EncoderAngleMapperHomogen(horizontalPulses);
  return new EncoderAngleMapperCalib(horizontalPulses, {{{6.0e-6, 1.0, 0.4}, {3.5e-6, 2.0, -0.9}, {1.5e-6, 4.0, 2.2}}});
}

std::uint32_t horizontalIndex(std::uint32_t i) { return i * (horizontalPulses / horizontalSamples) + i % 97; }

void BM_HorizontalAlphaFromEncoderIndex(benchmark::State& state) {
  const auto mapper = horizontalMapperFor(state.range(0) != 0);
  benchmark::DoNotOptimize(mapper->alphaFromEncoderIndex(horizontalIndex(1)));  // the table is built on first use
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < horizontalSamples; ++i) {
      benchmark::DoNotOptimize(mapper->alphaFromEncoderIndex(horizontalIndex(i)));
    }
  }
  state.SetItemsProcessed(state.iterations() * horizontalSamples);
}
BENCHMARK(BM_HorizontalAlphaFromEncoderIndex)->ArgName("calibrated")->Arg(0)->Arg(1);

// The inverse of the calibrated angles of the sampled indices.
void BM_HorizontalEncoderIndexFromAlpha(benchmark::State& state) {
  const auto mapper = horizontalMapperFor(state.range(0) != 0);
  const auto calibrated = horizontalMapperFor(true);
  std::vector<double> angles;
  for (std::uint32_t i = 0; i < horizontalSamples; ++i)
    angles.push_back(calibrated->alphaFromEncoderIndex(horizontalIndex(i)));
  benchmark::DoNotOptimize(mapper->encoderIndexFromAlpha(angles[0]));  // the table is built on first use
  for (auto _ : state) {
    for (double alpha : angles) benchmark::DoNotOptimize(mapper->encoderIndexFromAlpha(alpha));
  }
  state.SetItemsProcessed(state.iterations() * horizontalSamples);
}
BENCHMARK(BM_HorizontalEncoderIndexFromAlpha)->ArgName("calibrated")->Arg(0)->Arg(1);

constexpr int planarCount = 4096;

// Vectors of varying length in every direction.
std::vector<SVec2d<double>> vectorsAllRound() {
  std::vector<SVec2d<double>> vectors;
  for (int i = 0; i < planarCount; ++i) {
    const double a = (i + 0.37) * (2 * std::numbers::pi / planarCount);
    const double r = 0.5 + (i % 7);
    vectors.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return vectors;
}

void BM_StdAtan2OfVectors_Baseline(benchmark::State& state) {
  const auto vectors = vectorsAllRound();
  for (auto _ : state) {
    for (const auto& v : vectors) benchmark::DoNotOptimize(std::atan2(v.y, v.x));
  }
  state.SetItemsProcessed(state.iterations() * planarCount);
}
BENCHMARK(BM_StdAtan2OfVectors_Baseline);

void BM_EvalPhiOfVectors(benchmark::State& state) {
  auto vectors = vectorsAllRound();
  for (auto _ : state) {
    for (auto& v : vectors) benchmark::DoNotOptimize(SVec2ddMathInterf(v).evalPhi());
  }
  state.SetItemsProcessed(state.iterations() * planarCount);
}
BENCHMARK(BM_EvalPhiOfVectors);

void BM_StdCosSinOfAngles_Baseline(benchmark::State& state) {
  SVec2d<double> v;
  for (auto _ : state) {
    for (int i = 0; i < planarCount; ++i) {
      const double a = (i + 0.37) * (2 * std::numbers::pi / planarCount);
      v = {std::cos(a), std::sin(a)};
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * planarCount);
}
BENCHMARK(BM_StdCosSinOfAngles_Baseline);

void BM_SetFromPhiOfAngles(benchmark::State& state) {
  SVec2d<double> v;
  SVec2ddMathInterf math(v);
  for (auto _ : state) {
    for (int i = 0; i < planarCount; ++i) {
      math.setFromPhi((i + 0.37) * (2 * std::numbers::pi / planarCount));
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * planarCount);
}
BENCHMARK(BM_SetFromPhiOfAngles);

// evaluateAt at 4096 points spread over the whole range of a function of
// range(0) samples; argument 2 (a single segment) is the baseline.
void BM_EvaluateAt(benchmark::State& state) {
  const auto samples = static_cast<int>(state.range(0));
  LinearInterpolatedFunction f;
  for (int i = 0; i < samples; ++i) f.addSample(i, std::sqrt(static_cast<double>(i)));
  const double last = samples - 1;
  for (auto _ : state) {
    for (int i = 0; i < planarCount; ++i) {
      const double x = last * (i + 0.5) / planarCount;
      double y = 0.0;
      benchmark::DoNotOptimize(f.evaluateAt(x, y));
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(state.iterations() * planarCount);
}
BENCHMARK(BM_EvaluateAt)->ArgName("samples")->Arg(2)->Arg(16)->Arg(128)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
