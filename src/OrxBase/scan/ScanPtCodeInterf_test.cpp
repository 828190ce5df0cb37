/*
 * Tests the coding and decoding of scan points bottom up: first the rounding helpers, then single
 * distances and phases, then whole runs. The single-value tests take their cases from tables,
 * where each row names parameters, an operation, an input and the expected result. The run tests
 * treat the per-point members as the reference and demand the same bits from decodePoints under
 * each kernel they are given. The kernel choice is shared by the whole process, so a test that
 * sets one must reset it. A codec only points to its parameters, so every test keeps its
 * ScanPtCodeInfo alive beside the codec.
 */
#include "OrxBase/scan/ScanPtCodeInterf.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/scan/PointDecoding_p.h"
#include "OrxBase/scan/PointRounding_p.h"
#include "OrxBase/scan/ScanLinePt.h"

namespace ORXBASE_NAMESPACE {
namespace {

// ---------------------------------------------------------------------------
// Rounding, against the plain definitions through libm's floor.

double plainRound(double x) { return x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x); }

// The expected value comes from plainRound, not from exact arithmetic, so the known quirks of
// adding 0.5 in double are part of the contract. For example nearHalf gives 1 although it is below
// one half, and -4503599627370497.0 gives -4503599627370498, because the sum ends on a tie that
// goes to the even neighbour.
TEST(PointRounding, RoundsHalfAwayFromZeroBitForBitAsFloorDoes) {
  // The largest double below 0.5. Its exact sum with 0.5 lies halfway between 1 and the double
  // just below 1, and the tie goes to the even one, which is 1.
  const double nearHalf = 0.49999999999999994;  // x + 0.5 rounds up to 1 in double
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           -0.5,
                           1.5,
                           -1.5,
                           2.5,
                           -2.5,
                           2.4999999999999996,
                           -2.4999999999999996,
                           nearHalf,
                           -nearHalf,
                           0.3,
                           -0.3,
                           1235.37225,
                           -111.04,
                           4503599627370495.5,
                           4503599627370496.0,
                           -4503599627370497.0,
                           9007199254740993.0,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double x : values) {
    // Comparing bits also pins the sign of zero, which == would ignore: -0.3 gives -floor(0.8) =
    // -0.0, while -0.0 passes the test x >= 0.0 and gives +0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(pointrounding::roundHalfAwayFromZero(x)),
              std::bit_cast<std::uint64_t>(plainRound(x)))
        << x;
  }
  // NaN stays out of the table above because a NaN has many bit patterns; only the fact that it
  // stays NaN is required.
  EXPECT_TRUE(std::isnan(pointrounding::roundHalfAwayFromZero(std::nan(""))));
  // plainRound could share a mistake with the function under test, so two halves are also checked
  // against literal results.
  EXPECT_EQ(pointrounding::roundHalfAwayFromZero(2.5), 3.0);
  EXPECT_EQ(pointrounding::roundHalfAwayFromZero(-2.5), -3.0);
}

// The one-conversion form against rounding to a double and converting that.
TEST(PointRounding, FastIntegerRoundingEqualsRoundingThenConverting) {
  // 2^63 is the first value past the range of a signed 64-bit integer, and -2^63 is the last one
  // inside it. The neighbours in the list are the nearest doubles: they lie 1024 apart just below
  // 2^63 in magnitude and 2048 apart just above it, so twoPow63 - 1024.0 still fits and -twoPow63
  // - 2048.0 no longer does.
  const double twoPow63 = 9223372036854775808.0;
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                -0.5,
                                2.5,
                                -2.5,
                                0.49999999999999994,
                                -0.49999999999999994,
                                4503599627370495.5,
                                -4503599627370495.5,
                                4503599627370497.0,
                                twoPow63,
                                -twoPow63,
                                twoPow63 - 1024.0,
                                -twoPow63 - 2048.0,
                                -twoPow63 + 0.5,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::nan(""),
                                -std::nan("")};
  // Quarter steps are exact in binary, so the sweep meets whole numbers, exact halves and the
  // quarters on both sides of them, for both signs and past 65536 in magnitude.
  for (double x = -70000.25; x < 70000.0; x += 0.25) values.push_back(x);
  for (double x : values) {
    // The results are integers, so the NaNs in the list can be compared with == like the other
    // values.
    EXPECT_EQ(pointrounding::int64FromRounding(x),
              pointrounding::int64FromWhole(pointrounding::roundHalfAwayFromZero(x)))
        << x;
  }
}

// Covers the two stages behind a coded or int result: first a 64-bit integer, with 0 for what does
// not fit, then a cut to the low 16 or 32 bits. The order matters, because a large finite value
// wraps while an infinite one gives 0.
TEST(PointRounding, IntegersComeThroughSixtyFourBitsOrAreZero) {
  using pointrounding::codedFromRounding;
  using pointrounding::int64FromWhole;
  using pointrounding::intFromRounding;
  const double twoPow63 = 9223372036854775808.0;
  EXPECT_EQ(int64FromWhole(-twoPow63), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(int64FromWhole(twoPow63), 0);
  // 2^63 - 1024 is the largest double below 2^63, so this is the highest value that still
  // converts; one step further, at 2^63, the result is 0.
  EXPECT_EQ(int64FromWhole(twoPow63 - 1024.0), std::int64_t{9223372036854774784});
  EXPECT_EQ(int64FromWhole(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(int64FromWhole(-std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(int64FromWhole(std::nan("")), 0);
  // 16 bits: modulo 65536; 32 bits: the low 32 bits.
  EXPECT_EQ(codedFromRounding(70000.0), 4464);
  EXPECT_EQ(codedFromRounding(-1.0), 65535);
  // Rounding comes before the cut: 65535.5 becomes 65536, which is 0x10000, and its low 16 bits
  // are 0.
  EXPECT_EQ(codedFromRounding(65535.5), 0);
  EXPECT_EQ(codedFromRounding(1.0 / 0.0), 0);
  EXPECT_EQ(intFromRounding(4294967296.0 + 5.0), 5);
  // 2^31 fits in 64 bits but is one more than the largest int. Its low 32 bits are 0x80000000,
  // which read as an int is the smallest one.
  EXPECT_EQ(intFromRounding(2147483648.0), std::numeric_limits<int>::min());
  EXPECT_EQ(intFromRounding(-2.5), -3);
}

// ---------------------------------------------------------------------------
// The codec.

// Parameters: the defaults of a sensor mode with some fields replaced.
struct Parameters {
  int sensorMode = 0;
  int dataMode = 0;
  // An empty optional leaves the default of the sensor mode in place, which is not the same as 0:
  // a row that wants a factor or offset of 0 has to say so.
  std::optional<double> f = std::nullopt;
  std::optional<double> o = std::nullopt;
  std::optional<std::array<double, 5>> k = std::nullopt;
  std::optional<std::array<int, 5>> range = std::nullopt;
  // Belongs to the codec and not to the ScanPtCodeInfo, so codeInfoFrom ignores it and codecOn
  // applies it. A test that builds its codec directly from the info gets references of 0.
  std::array<int, 3> reference = {0, 0, 0};
};

// The constructor fills in the defaults of the sensor mode, so it has to run first; the setters
// then replace only what the row gives. The caller must hold the returned pointer for as long as
// it uses a codec built on it.
SmartPtr<ScanPtCodeInfo> codeInfoFrom(const Parameters& p) {
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(p.sensorMode);
  info->setDataMode(p.dataMode);
  if (p.f) info->setDistFactor(*p.f);
  if (p.o) info->setDistOffset(*p.o);
  if (p.k) {
    SVec5d<double> k;
    for (unsigned i = 0; i < 5; ++i) k[i] = (*p.k)[i];
    info->setRawDistFact(k);
  }
  if (p.range) {
    SVec5d<int> range;
    for (unsigned i = 0; i < 5; ++i) range[i] = (*p.range)[i];
    info->setRawDistRange(range);
  }
  return info;
}

// Takes a plain pointer because the codec does not own its parameters. Returning the codec by
// value is fine, since a copy carries the same pointer and the same reference values.
ScanPtCodeInterf codecOn(const ScanPtCodeInfo* info, const Parameters& p) {
  ScanPtCodeInterf codec(info);
  SVec3d<int> reference;
  for (unsigned i = 0; i < 3; ++i) reference[i] = p.reference[i];
  codec.setPhaseRefVal(reference);
  return codec;
}

// Names the member that a table row calls. Both tables share it: for DistanceCase it selects a
// distance member, for PhaseCase the phase member of the same kind.
enum class Op { DecodeInt, DecodeDouble, CodeInt, CodeDouble, DecodeRaw, CodeRaw };

// There is no default label, so a compiler that warns about unhandled enumerators points here when
// Op grows. The return after the switch only serves values outside the enumeration.
std::string nameOf(Op op) {
  switch (op) {
    case Op::DecodeInt:
      return "decode to int";
    case Op::DecodeDouble:
      return "decode to double";
    case Op::CodeInt:
      return "code from int";
    case Op::CodeDouble:
      return "code from double";
    case Op::DecodeRaw:
      return "decode raw";
    case Op::CodeRaw:
      return "code raw";
  }
  return "?";
}

// Inputs and results are held as double so that one row type serves the int and the double
// operations; a double holds each 32-bit int exactly. Where ok is false, expected is not looked
// at, because the output must then keep its sentinel.
struct DistanceCase {
  const char* what;
  Parameters p;
  Op op;
  double input;  // an int for every operation but CodeDouble
  bool ok;
  double expected;  // an int for every operation but DecodeDouble
};

// The three data modes with the defaults of sensor mode 0. The rows below give an offset of 650
// and a factor of 5.8537225, from 100 * f + 650 = 1235.37225.
const Parameters sensor0Mode0{.dataMode = 0};
const Parameters sensor0Mode1{.dataMode = 1};
const Parameters sensor0Mode2{.dataMode = 2};
// A factor of 0.5 turns odd coded values into exact halves when decoding: 3 gives 1.5 and then 2,
// -5 gives -2.5 and then -3.
const Parameters halfFactor{.dataMode = 1, .f = 0.5, .o = 0.0};
// The factor is 4, so coding divides by 4 and the input 2 gives exactly 0.5, which rounds to 1.
const Parameters quarterFactor{.dataMode = 1, .f = 4.0, .o = 0.0};
// 3000 * 0.3 rounds to exactly 900 and 900 - 897.5 is exactly 2.5, which
// rounds to 3; fused into one multiply-add, the exact product (a little below
// 900) gives 2.4999999999999667, which rounds to 2.
const Parameters notFused{.dataMode = 1, .f = 0.3, .o = -897.5};
// In data mode 0 it is codeRawDist that applies factor and offset, so the same numbers reach the
// multiply and add on a second path: 3000 * 0.3 - 897.5 = 2.5, coded as 3.
const Parameters notFusedMode0{.dataMode = 0, .f = 0.3, .o = -897.5};

// Coding 1235 gives (1235 - 650) / 5.8537225 = 99.94, so 100; coding 0 gives -111.04, so -111.
// Decoding to double rounds to int units before scaling, so 100 gives 1235 * 0.0001. That result
// is written as a product because it is compared bit for bit, and a decimal literal may differ in
// the last bit. The wide result is 100000 * 1e6 = 1e11, which modulo 2^32 is 1215752192.
const std::vector<DistanceCase> distanceCases = {
    {"mode 1 defaults: 0 is the offset", sensor0Mode1, Op::DecodeInt, 0, true, 650},
    {"mode 1 defaults: 100 * f + o = 1235.37225", sensor0Mode1, Op::DecodeInt, 100, true, 1235},
    {"mode 2 decodes distances as mode 1", sensor0Mode2, Op::DecodeInt, 100, true, 1235},
    {"mode 1 defaults: codes back to 100", sensor0Mode1, Op::CodeInt, 1235, true, 100},
    {"mode 1 defaults: below the offset", sensor0Mode1, Op::CodeInt, 0, true, -111},
    {"mode 1: double form is the int form times 0.0001", sensor0Mode1, Op::DecodeDouble, 100, true, 1235 * 0.0001},
    {"mode 1: double input is rounded to int units first", sensor0Mode1, Op::CodeDouble, 0.1235, true, 100},
    {"mode 0: the distance itself", sensor0Mode0, Op::DecodeInt, -12345, true, -12345},
    {"mode 0: 12345 is 1.2345", sensor0Mode0, Op::DecodeDouble, 12345, true, 12345 * 0.0001},
    {"mode 0: coded as given", sensor0Mode0, Op::CodeInt, -7, true, -7},
    {"mode 0: 1.23456 is 12346 units", sensor0Mode0, Op::CodeDouble, 1.23456, true, 12346},
    {"mode 0: -1.23455 is -12346 units", sensor0Mode0, Op::CodeDouble, -1.23455, true, -12346},
    {"halves away from zero: 1.5", halfFactor, Op::DecodeInt, 3, true, 2},
    {"halves away from zero: -1.5", halfFactor, Op::DecodeInt, -3, true, -2},
    {"halves away from zero: 2.5", halfFactor, Op::DecodeInt, 5, true, 3},
    {"halves away from zero: -2.5", halfFactor, Op::DecodeInt, -5, true, -3},
    {"halves away from zero when coding: 2 / 4", quarterFactor, Op::CodeInt, 2, true, 1},
    {"halves away from zero when coding: -2 / 4", quarterFactor, Op::CodeInt, -2, true, -1},
    {"not contracted into a fused multiply-add", notFused, Op::DecodeInt, 3000, true, 3},
    {"not contracted: raw distance in mode 0", notFusedMode0, Op::CodeRaw, 3000, true, 3},
    {"f = 0.000004 cannot code", {.dataMode = 1, .f = 0.000004, .o = 0.0}, Op::CodeInt, 1, false, 0},
    {"f = -0.000004 cannot code", {.dataMode = 2, .f = -0.000004, .o = 0.0}, Op::CodeInt, 1, false, 0},
    {"f = 0 cannot code", {.dataMode = 1, .f = 0.0, .o = 0.0}, Op::CodeDouble, 1.0, false, 0},
    {"f = 0.000005 codes: 0.5 rounds to 1", {.dataMode = 1, .f = 0.000005, .o = 0.0}, Op::CodeInt, 1, true, 200000},
    {"f = -0.000005 codes", {.dataMode = 1, .f = -0.000005, .o = 0.0}, Op::CodeInt, 1, true, -200000},
    {"a tiny f still codes in mode 0", {.dataMode = 0, .f = 0.0, .o = 0.0}, Op::CodeInt, 5, true, 5},
    {"mode 0: raw distance from the coded distance", sensor0Mode0, Op::DecodeRaw, 1235, true, 100},
    {"mode 1: the coded distance is the raw one", sensor0Mode1, Op::DecodeRaw, 1235, true, 1235},
    {"mode 2: the coded distance is the raw one", sensor0Mode2, Op::DecodeRaw, -8, true, -8},
    {"mode 0: raw distance coded as a distance", sensor0Mode0, Op::CodeRaw, 100, true, 1235},
    {"mode 1: raw distance coded as it is", sensor0Mode1, Op::CodeRaw, 100, true, 100},
    {"an int result keeps its low 32 bits",
     {.dataMode = 1, .f = 1e6, .o = 0.0},
     Op::DecodeInt,
     100000,
     true,
     1215752192},
    {"a zero f in mode 0 divides to infinity, then 0", {.dataMode = 0, .f = 0.0, .o = 0.0}, Op::DecodeRaw, 7, true, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DistanceCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.what; }

class DistanceCoding : public ::testing::TestWithParam<DistanceCase> {};

// Both outputs start at a sentinel and both are checked at the end. So a failed call that writes
// shows up, and so does a call that reaches the overload for the other output type.
TEST_P(DistanceCoding, GivesTheExpectedValueOrFailsWithoutWriting) {
  const DistanceCase& c = GetParam();
  SCOPED_TRACE(c.what);
  SmartPtr<ScanPtCodeInfo> info = codeInfoFrom(c.p);
  const ScanPtCodeInterf codec = codecOn(info.get(), c.p);
  const int sentinel = 0x5EED;
  const double doubleSentinel = -777.25;
  int out = sentinel;
  double doubleOut = doubleSentinel;
  // For CodeDouble this cuts the input, 0.1235 to 0 for instance, which does no harm because that
  // operation reads c.input itself.
  const int intInput = static_cast<int>(c.input);
  bool ok = false;
  switch (c.op) {
    case Op::DecodeInt:
      ok = codec.decodeDistance(intInput, out);
      break;
    case Op::DecodeDouble:
      ok = codec.decodeDistance(intInput, doubleOut);
      break;
    case Op::CodeInt:
      ok = codec.codeDistance(intInput, out);
      break;
    case Op::CodeDouble:
      ok = codec.codeDistance(c.input, out);
      break;
    case Op::DecodeRaw:
      ok = codec.decodeRawDist(intInput, out);
      break;
    case Op::CodeRaw:
      ok = codec.codeRawDist(intInput, out);
      break;
  }
  // Fatal, because the checks below choose between the expected value and the sentinel by c.ok and
  // would mislead if the call had ended the other way.
  ASSERT_EQ(ok, c.ok);
  if (c.op == Op::DecodeDouble) {
    EXPECT_EQ(out, sentinel);
    // Compared as bits, so a change in the last place or in the sign of zero fails too.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(doubleOut),
              std::bit_cast<std::uint64_t>(c.ok ? c.expected : doubleSentinel));
  } else {
    EXPECT_EQ(doubleOut, doubleSentinel);
    EXPECT_EQ(out, c.ok ? static_cast<int>(c.expected) : sentinel);
  }
}

// GoogleTest allows only letters, digits and underscores in these names, so the texts in what
// cannot serve. The number is the position in the table: a row inserted in the middle renames all
// that follow, while SCOPED_TRACE still shows the text.
INSTANTIATE_TEST_SUITE_P(Cases, DistanceCoding, ::testing::ValuesIn(distanceCases),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

using Five = std::array<double, 5>;

// Unlike DistanceCase this has no ok field: each row is expected to succeed, and failing calls are
// covered by the tests of unknown data modes.
struct PhaseCase {
  const char* what;
  Parameters p;
  Op op;
  Five input;     // ints for every operation but CodeDouble; coded values for decoding
  Five expected;  // ints for every operation but DecodeDouble
};

// The tests of the wrapping: f 1, o 0, every k 1 and every period 100.
const Parameters wrap{.sensorMode = 2,
                      .dataMode = 2,
                      .f = 1.0,
                      .o = 0.0,
                      .k = Five{1, 1, 1, 1, 1},
                      .range = std::array<int, 5>{100, 100, 100, 100, 100},
                      .reference = {30, 0, 0}};
// The same with f 2: the wrap of decoding compares distances, not raw values.
const Parameters wrapF2{.sensorMode = 2,
                        .dataMode = 2,
                        .f = 2.0,
                        .o = 10.0,
                        .k = Five{1, 1, 1, 1, 1},
                        .range = std::array<int, 5>{100, 100, 100, 100, 100}};
// The negative offset puts low coded values below zero distance, which the wrap must lift by R f =
// 200: 5 gives 2 * 5 - 20 = -10 and so 190, while 10 gives exactly 0 and stays.
const Parameters wrapF2Below{.sensorMode = 2,
                             .dataMode = 2,
                             .f = 2.0,
                             .o = -20.0,
                             .k = Five{1, 1, 1, 1, 1},
                             .range = std::array<int, 5>{100, 100, 100, 100, 100}};
// With every k at 1 a coded phase in data mode 0 is the phase itself, so only the cut to 16 bits
// shows: 70000 - 65536 = 4464.
const Parameters unitK{.dataMode = 0, .k = Five{1, 1, 1, 1, 1}};
const Parameters sensor1Mode1{.sensorMode = 1, .dataMode = 1};
const Parameters sensor2Mode1{.sensorMode = 2, .dataMode = 1};
const Parameters sensor2Mode0{.sensorMode = 2, .dataMode = 0};

// The wrap rows can be traced by hand. With wrap, coding 80 gives 80 + 30 = 110 and so 10, and
// decoding 10 gives 10 - 30 = -20 and so 80. With wrapF2 the period in distance is 100 * 2 = 200:
// code 94 gives 198 and stays, code 95 gives 200 and becomes 0, so the upper end is excluded. Raw
// phases wrap on one side only, which is why 150 stays 150 when decoding and -40 becomes 65536 -
// 40 = 65496 when coding. In the default rows 1937 is -111.04 + 2048, rounded.
const std::vector<PhaseCase> phaseCases = {
    // Data mode 0, sensor mode 0: k = 1, 10, 100, 0, 0.
    {"mode 0: divided by k, channels 3 and 4 have k 0",
     sensor0Mode0,
     Op::CodeInt,
     {5, 55, 1234, 7, 9},
     {5, 6, 12, 0, 0}},
    {"mode 0: times k", sensor0Mode0, Op::DecodeInt, {5, 6, 12, 0, 0}, {5, 60, 1200, 0, 0}},
    {"mode 0: double forms",
     sensor0Mode0,
     Op::DecodeDouble,
     {5, 6, 12, 9, 9},
     {5 * 0.0001, 60 * 0.0001, 1200 * 0.0001, 0, 0}},
    {"mode 0: double inputs in int units",
     sensor0Mode0,
     Op::CodeDouble,
     {0.0005, 0.0055, 0.1234, 1, 1},
     {5, 6, 12, 0, 0}},
    {"mode 0: raw phases back from distances, wrapped up",
     sensor0Mode0,
     Op::DecodeRaw,
     {0, 0, 0, 0, 0},
     {1937, 16273, 130961, -111, -111}},
    {"mode 0: raw phases coded as distances / k",
     sensor0Mode0,
     Op::CodeRaw,
     {100, 100, 100, 100, 100},
     {1235, 124, 12, 0, 0}},
    {"mode 0, sensor 2: all five channels", sensor2Mode0, Op::CodeInt, {5, 55, 55, 55, 55}, {5, 6, 6, 6, 6}},
    {"16-bit wrap: 70000 is 4464", unitK, Op::CodeInt, {70000, -1, 65536, 65535, 131073}, {4464, 65535, 0, 65535, 1}},
    // Data mode 1.
    {"mode 1: raw times k, then f and o",
     sensor1Mode1,
     Op::DecodeInt,
     {100, 100, 100, 0, 0},
     {1235, 6504, 6504, 650, 650}},
    {"mode 1, sensor 2: channels 3 and 4 decode too",
     sensor2Mode1,
     Op::DecodeInt,
     {1, 1, 1, 1, 1},
     {656, 709, 709, 709, 709}},
    {"mode 1: distances to raw, then / k",
     sensor1Mode1,
     Op::CodeInt,
     {1235, 6504, 6504, 650, 650},
     {100, 100, 100, 0, 0}},
    {"mode 1: below the offset wraps up by R", sensor1Mode1, Op::CodeInt, {0, 0, 0, 0, 0}, {1937, 1627, 1627, 0, 0}},
    {"mode 1: raw phases are coded times k",
     sensor1Mode1,
     Op::DecodeRaw,
     {100, 100, 100, 7, 7},
     {100, 1000, 1000, 0, 0}},
    {"mode 1: raw phases / k", sensor1Mode1, Op::CodeRaw, {100, 1000, 1005, 5, 5}, {100, 100, 101, 0, 0}},
    // Data mode 2: relative to the reference, wrapped into one period.
    {"mode 2: 20 + 30", wrap, Op::CodeInt, {20, 0, 0, 0, 0}, {50, 0, 0, 0, 0}},
    {"mode 2: 80 + 30 = 110 wraps to 10", wrap, Op::CodeInt, {80, 0, 0, 0, 0}, {10, 0, 0, 0, 0}},
    {"mode 2: -40 + 30 = -10 wraps to 90", wrap, Op::CodeInt, {-40, 0, 0, 0, 0}, {90, 0, 0, 0, 0}},
    {"mode 2: channels 3 and 4 use reference 0", wrap, Op::CodeInt, {0, 0, 0, 150, -10}, {30, 0, 0, 50, 90}},
    {"mode 2: decoding is relative and wraps into [0, R f)",
     wrap,
     Op::DecodeInt,
     {50, 10, 150, 90, 0},
     {20, 10, 50, 90, 0}},
    {"mode 2: below zero wraps up", wrap, Op::DecodeInt, {10, 0, 0, 0, 0}, {80, 0, 0, 0, 0}},
    {"mode 2: decoding compares distances f v + o", wrapF2, Op::DecodeInt, {50, 95, 94, 0, 0}, {110, 0, 198, 10, 10}},
    {"mode 2: a distance below 0 wraps up", wrapF2Below, Op::DecodeInt, {5, 10, 0, 0, 0}, {190, 0, 180, 180, 180}},
    {"mode 2: raw phases wrap from below only", wrap, Op::DecodeRaw, {10, 150, 50, 0, 0}, {80, 150, 50, 0, 0}},
    {"mode 2: raw phases plus reference wrap from above only",
     wrap,
     Op::CodeRaw,
     {80, 120, -40, 0, 0},
     {10, 20, 65496, 0, 0}},
    {"mode 2: double inputs", wrap, Op::CodeDouble, {0.008, 0, 0, 0.015, -0.001}, {10, 0, 0, 50, 90}},
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.what; }

class PhaseCoding : public ::testing::TestWithParam<PhaseCase> {};

// Fills an input array of each type from the row, calls the one member that op selects, and checks
// only the output array that this member writes.
TEST_P(PhaseCoding, GivesTheExpectedValues) {
  const PhaseCase& c = GetParam();
  SCOPED_TRACE(c.what);
  SmartPtr<ScanPtCodeInfo> info = codeInfoFrom(c.p);
  const ScanPtCodeInterf codec = codecOn(info.get(), c.p);
  SVec5d<unsigned short> codedIn;
  SVec5d<int> intIn;
  SVec5d<double> doubleIn;
  for (unsigned i = 0; i < 5; ++i) {
    // The step through int is needed because all three arrays are filled for every row, also with
    // inputs such as 70000 or -1. Converting a double outside the range to unsigned short directly
    // is undefined, while int to unsigned short wraps.
    codedIn[i] = static_cast<unsigned short>(static_cast<int>(c.input[i]));
    intIn[i] = static_cast<int>(c.input[i]);
    doubleIn[i] = c.input[i];
  }
  SVec5d<unsigned short> codedOut{};
  SVec5d<int> intOut{};
  SVec5d<double> doubleOut{};
  bool ok = false;
  switch (c.op) {
    case Op::DecodeInt:
      ok = codec.decodePhases(codedIn, intOut);
      break;
    case Op::DecodeDouble:
      ok = codec.decodePhases(codedIn, doubleOut);
      break;
    case Op::CodeInt:
      ok = codec.codePhases(intIn, codedOut);
      break;
    case Op::CodeDouble:
      ok = codec.codePhases(doubleIn, codedOut);
      break;
    case Op::DecodeRaw:
      ok = codec.decodeRawPhases(codedIn, intOut);
      break;
    case Op::CodeRaw:
      ok = codec.codeRawPhases(intIn, codedOut);
      break;
  }
  ASSERT_TRUE(ok) << nameOf(c.op);
  for (unsigned i = 0; i < 5; ++i) {
    switch (c.op) {
      case Op::DecodeInt:
      case Op::DecodeRaw:
        EXPECT_EQ(intOut[i], static_cast<int>(c.expected[i])) << "channel " << i;
        break;
      case Op::DecodeDouble:
        EXPECT_EQ(std::bit_cast<std::uint64_t>(doubleOut[i]), std::bit_cast<std::uint64_t>(c.expected[i]))
            << "channel " << i;
        break;
      // Takes the three coding operations, which share the 16-bit output. Their expected values
      // must be written as already wrapped, from 0 to 65535, for the cast to be defined.
      default:
        EXPECT_EQ(codedOut[i], static_cast<unsigned short>(c.expected[i])) << "channel " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PhaseCoding, ::testing::ValuesIn(phaseCases),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

// Every one of the twelve operations, with outputs set to a pattern first;
// returns the number that succeeded and whether every output kept its
// pattern.
struct AllOperations {
  int succeeded = 0;
  bool outputsUntouched = true;
};

// Makes six distance calls and six phase calls, so 12 is full success. The flag outputsUntouched
// means something only when every call is expected to fail, because a successful call may change
// its output.
AllOperations runAll(const ScanPtCodeInterf& codec) {
  AllOperations r;
  const int sentinel = 0x1357;
  const double doubleSentinel = 13.57;
  const int coded = 100;
  const double distance = 0.5;
  SVec5d<unsigned short> codedPhases{};
  SVec5d<int> intPhases{};
  SVec5d<double> doublePhases{};
  // The lambda hands out an int, and this selects the int overload of decodeDistance. The double
  // overload therefore has its own lines below.
  auto runInt = [&](auto call) {
    int out = sentinel;
    r.succeeded += call(out) ? 1 : 0;
    r.outputsUntouched = r.outputsUntouched && out == sentinel;
  };
  runInt([&](int& out) { return codec.decodeDistance(coded, out); });
  runInt([&](int& out) { return codec.codeDistance(coded, out); });
  runInt([&](int& out) { return codec.codeDistance(distance, out); });
  runInt([&](int& out) { return codec.decodeRawDist(coded, out); });
  runInt([&](int& out) { return codec.codeRawDist(coded, out); });
  double doubleOut = doubleSentinel;
  r.succeeded += codec.decodeDistance(coded, doubleOut) ? 1 : 0;
  r.outputsUntouched = r.outputsUntouched && doubleOut == doubleSentinel;

  auto runVector = [&](auto& out, auto fill, auto call) {
    for (unsigned i = 0; i < 5; ++i) out[i] = fill;
    // The copy is taken after the fill and before the call, so one comparison covers all five
    // channels whatever the element type.
    auto before = out;
    r.succeeded += call(out) ? 1 : 0;
    r.outputsUntouched = r.outputsUntouched && out == before;
  };
  SVec5d<int> intOut;
  SVec5d<double> doubleVecOut;
  SVec5d<unsigned short> codedOut;
  runVector(intOut, sentinel, [&](auto& out) { return codec.decodePhases(codedPhases, out); });
  runVector(doubleVecOut, doubleSentinel, [&](auto& out) { return codec.decodePhases(codedPhases, out); });
  runVector(codedOut, static_cast<unsigned short>(sentinel),
            [&](auto& out) { return codec.codePhases(intPhases, out); });
  runVector(codedOut, static_cast<unsigned short>(sentinel),
            [&](auto& out) { return codec.codePhases(doublePhases, out); });
  runVector(intOut, sentinel, [&](auto& out) { return codec.decodeRawPhases(codedPhases, out); });
  runVector(codedOut, static_cast<unsigned short>(sentinel),
            [&](auto& out) { return codec.codeRawPhases(intPhases, out); });
  return r;
}

// The modes lie just above the known range, just below it, far above it and at the smallest int,
// so a check of one bound only would be noticed.
TEST(ScanPtCodeInterf, UnknownDataModesFailEveryOperationAndWriteNothing) {
  for (int mode : {3, -1, 100, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(mode);
    SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
    info->setDataMode(mode);
    const AllOperations r = runAll(ScanPtCodeInterf(info.get()));
    EXPECT_EQ(r.succeeded, 0);
    EXPECT_TRUE(r.outputsUntouched);
  }
  const AllOperations none = runAll(ScanPtCodeInterf(nullptr));
  EXPECT_EQ(none.succeeded, 0) << "a codec without parameters codes nothing";
  EXPECT_TRUE(none.outputsUntouched);
}

// The counterpart of the test before it: it shows that runAll counts 0 there because of the mode
// and not because of its inputs. Sensor mode 2 is used because all its channels have a nonzero k.
TEST(ScanPtCodeInterf, KnownDataModesRunAllTwelveOperations) {
  for (int mode : {0, 1, 2}) {
    SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(2);
    info->setDataMode(mode);
    EXPECT_EQ(runAll(ScanPtCodeInterf(info.get())).succeeded, 12) << mode;
  }
}

// One const codec is kept while its parameters change underneath, so any value cached in the
// constructor would show. The same input 100 gives 100 in the default data mode 0, then 1235, then
// 585 once the offset of 650 is gone (585.37 rounded), and fails at mode 5.
TEST(ScanPtCodeInterf, ReadsTheParametersAfreshOnEveryCall) {
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
  const ScanPtCodeInterf codec(info.get());
  int out = 0;
  ASSERT_TRUE(codec.decodeDistance(100, out));
  EXPECT_EQ(out, 100);
  info->setDataMode(1);
  ASSERT_TRUE(codec.decodeDistance(100, out));
  EXPECT_EQ(out, 1235);
  info->setDistOffset(0.0);
  ASSERT_TRUE(codec.decodeDistance(100, out));
  EXPECT_EQ(out, 585);
  info->setDataMode(5);
  EXPECT_FALSE(codec.decodeDistance(100, out));
}

TEST(ScanPtCodeInterf, CopiesShareTheParametersAndCopyTheReferenceValues) {
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
  ScanPtCodeInterf codec(info.get());
  EXPECT_TRUE(codec.getPhaseRefVal() == SVec3d<int>{}) << "reference values start at 0";
  SVec3d<int> reference;
  reference[0] = 1;
  reference[1] = -2;
  reference[2] = 3;
  codec.setPhaseRefVal(reference);
  const ScanPtCodeInterf copy(codec);
  EXPECT_EQ(copy.getScanPtCodeInfo(), info.get());
  EXPECT_TRUE(copy.getPhaseRefVal() == reference);
  // Two codecs point to the object by now, yet the count is still the 1 held by info, so the
  // parameters would go away with info whatever codecs remain.
  EXPECT_EQ(info->getRefCounter(), 1u) << "the codec holds no reference";
  // Starts without parameters and with references of 0, so both members have to be replaced by the
  // assignment for the checks to pass.
  ScanPtCodeInterf assigned(nullptr);
  assigned = codec;
  EXPECT_EQ(assigned.getScanPtCodeInfo(), info.get());
  EXPECT_TRUE(assigned.getPhaseRefVal() == reference);
}

// Coding and decoding again lands within half a step of the start, in every
// sensor mode: a wrong sign or order in either direction shows here.
TEST(ScanPtCodeInterf, DistancesSurviveARoundTripWithinHalfAStep) {
  for (int sensorMode : {0, 1, 2}) {
    for (int dataMode : {1, 2}) {
      SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(sensorMode);
      info->setDataMode(dataMode);
      const ScanPtCodeInterf codec(info.get());
      // Coding rounds to a whole number of factor steps and is off by at most half a factor;
      // decoding rounds to an int and adds at most 0.5. With a factor of 5.8537225 the bound is
      // 3.43, so the distance may come back at most 3 units away.
      const double halfStep = info->getDistFactor() / 2 + 0.5;
      // Starts well below the offset so that negative coded values are covered. The stride is a
      // prime, so the distances fall at changing places between two coded steps.
      for (int d = -100000; d <= 2000000; d += 997) {
        int coded = 0;
        int back = 0;
        ASSERT_TRUE(codec.codeDistance(d, coded));
        ASSERT_TRUE(codec.decodeDistance(coded, back));
        ASSERT_LE(std::abs(back - d), halfStep) << d;
      }
    }
  }
}

TEST(ScanPtCodeInterf, PhasesOfDataModeZeroSurviveARoundTripWithinHalfOfK) {
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(2);
  const ScanPtCodeInterf codec(info.get());
  const SVec5d<double>& k = info->getRawDistFact();
  // Every coded value in reach of 16 bits, approached from both sides.
  for (int step = 0; step < 65535; step += 7) {
    // Takes the values -0.4, 0 and 0.4, all less than half a step, so coding must return to step.
    // With k 10, step 14 gives 14.4 * 10 = 144, codes to 14 and decodes to 140, which is 4 away
    // and within k / 2 = 5. Steps stay below 65536, so the 16-bit wrap does not interfere.
    const double aside = (step % 3 - 1) * 0.4;
    SVec5d<int> phases;
    for (unsigned i = 0; i < 5; ++i) phases[i] = static_cast<int>((step + aside) * k[i]);
    SVec5d<unsigned short> coded;
    SVec5d<int> back;
    ASSERT_TRUE(codec.codePhases(phases, coded));
    ASSERT_TRUE(codec.decodePhases(coded, back));
    for (unsigned i = 0; i < 5; ++i) ASSERT_LE(std::abs(back[i] - phases[i]), k[i] / 2) << step << " " << i;
  }
}

// ---------------------------------------------------------------------------
// Runs of points: decodePoints against the per-point members, bit for bit,
// over random parameters and points. The parameters mix plausible sets (where
// data mode 2 wraps often) with extreme ones whose results do not fit 32
// bits, overflow to infinity or divide 0 by 0, which the run decodes through
// its per-point fallback. Every kernel that this build has runs them, on a
// processor that has it.

class PointRuns : public ::testing::TestWithParam<pointdecoding::Kernel> {
 protected:
  // A skip here keeps the test body from running, but TearDown still follows. Reading the kernel
  // back makes sure that the test runs the one it is named after.
  void SetUp() override {
    if (!pointdecoding::isKernelAvailable(GetParam())) GTEST_SKIP() << "the processor or build lacks the kernel";
    ASSERT_TRUE(pointdecoding::setKernel(GetParam()));
    ASSERT_EQ(pointdecoding::getKernel(), GetParam());
  }
  // The choice outlives the fixture, so without the reset later tests would run on this kernel,
  // and the test that expects the fastest one by default would fail.
  void TearDown() override { pointdecoding::resetKernel(); }

  // The list must not be empty: size() - 1 would wrap around and the index would run past the end.
  double pick(std::initializer_list<double> values) {
    std::uniform_int_distribution<std::size_t> index(0, values.size() - 1);
    return values.begin()[index(random_)];
  }
  double uniform(double from, double to) { return std::uniform_real_distribution<double>(from, to)(random_); }
  // The upper bound is left to its default, the largest int, so the draw covers the full range.
  int anyInt() { return std::uniform_int_distribution<int>(std::numeric_limits<int>::min())(random_); }
  bool oneIn(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_) == 0; }

  // Values chosen to break the arithmetic: an infinite factor times a coded 0 gives NaN, 1e300
  // times 1e300 overflows to infinity, and 4294967296.0 is 2^32, which leaves the low 32 bits of
  // its multiples at 0.
  double extreme() {
    const double inf = std::numeric_limits<double>::infinity();
    return pick({0.0, -0.0, 1e300, -1e300, 1e-300, inf, -inf, 1e6, -1e6, 4294967296.0, 0.5, -0.5,
                 std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()});
  }

  // Plausible parameters most of the time: a factor of a few units, an
  // offset of some hundreds, periods that the coded phases reach and
  // references inside them, so that decoding wraps both ways.
  void randomParameters(ScanPtCodeInfo& info, ScanPtCodeInterf& codec) {
    // Drawn once for the whole set, so the parameters are either all plausible or all extreme;
    // three sets in four are plausible on average.
    const bool plausible = !oneIn(4);
    info.setDistFactor(plausible ? uniform(-8.0, 8.0) : extreme());
    info.setDistOffset(plausible ? uniform(-2000.0, 2000.0) : extreme());
    SVec5d<double> k;
    SVec5d<int> range;
    for (unsigned i = 0; i < 5; ++i) {
      k[i] = plausible ? pick({1.0, 10.0, 100.0, 0.0, uniform(-20.0, 20.0)}) : extreme();
      // The period depends on the k drawn just before. Coded phases reach 65535 * |k|, so most
      // periods lie within reach and some just beyond it. The largest bound, for k 100, is 7864320
      // and fits an int; for k 0 the period is 0.
      range[i] = plausible ? static_cast<int>(uniform(0.0, 65536.0 * std::abs(k[i]) * 1.2))
                           : (oneIn(2) ? anyInt() : std::numeric_limits<int>::min());
    }
    info.setRawDistFact(k);
    info.setRawDistRange(range);
    SVec3d<int> reference;
    for (unsigned i = 0; i < 3; ++i) {
      // Needs the periods from the loop above. The factor from -0.2 to 1.2 puts some references a
      // little below 0 or above the period.
      reference[i] = plausible ? static_cast<int>(uniform(-0.2, 1.2) * range[i]) : anyInt();
    }
    codec.setPhaseRefVal(reference);
  }

  // Half of the distances may be any int, and half come from a range where ordinary parameters
  // give results that fit. The fields value and extra do not appear in the output, but they get
  // random content so that a kernel reading at a wrong offset gives a visibly wrong result.
  std::vector<RawScanLinePt> randomPoints(std::size_t n) {
    std::vector<RawScanLinePt> points(n);
    std::uniform_int_distribution<int> coded(0, 65535);
    for (RawScanLinePt& p : points) {
      p.distance = oneIn(2) ? anyInt() : std::uniform_int_distribution<int>(-1000, 400000)(random_);
      p.value = static_cast<unsigned short>(coded(random_));
      for (unsigned i = 0; i < 5; ++i) {
        // One phase in eight on average is drawn from the ends of the 16-bit range, which a
        // uniform draw would seldom hit.
        p.phases[i] = static_cast<unsigned short>(oneIn(8) ? pick({0, 1, 65535}) : coded(random_));
      }
      p.extra = static_cast<unsigned short>(coded(random_));
    }
    return points;
  }

  // The run against the per-point members for both output types; returns
  // the number of points that differ.
  static int differences(const ScanPtCodeInterf& codec, const std::vector<RawScanLinePt>& points) {
    const auto n = static_cast<std::uint32_t>(points.size());
    std::vector<int> distances(n);
    std::vector<SVec5d<int>> phases(n);
    std::vector<double> doubleDistances(n);
    std::vector<SVec5d<double>> doublePhases(n);
    EXPECT_TRUE(codec.decodePoints(points.data(), n, distances.data(), phases.data()));
    EXPECT_TRUE(codec.decodePoints(points.data(), n, doubleDistances.data(), doublePhases.data()));
    int differing = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      int distance = 0;
      double doubleDistance = 0.0;
      SVec5d<int> onePhases{};
      SVec5d<double> oneDoublePhases{};
      EXPECT_TRUE(codec.decodeDistance(points[i].distance, distance));
      EXPECT_TRUE(codec.decodeDistance(points[i].distance, doubleDistance));
      EXPECT_TRUE(codec.decodePhases(points[i].phases, onePhases));
      EXPECT_TRUE(codec.decodePhases(points[i].phases, oneDoublePhases));
      // The double results are compared as bits, so a kernel that gives -0.0 where the per-point
      // member gives 0.0 counts as different.
      bool same = distance == distances[i] && phases[i] == onePhases &&
                  std::bit_cast<std::uint64_t>(doubleDistance) == std::bit_cast<std::uint64_t>(doubleDistances[i]);
      for (unsigned c = 0; c < 5; ++c) {
        same = same &&
               std::bit_cast<std::uint64_t>(oneDoublePhases[c]) == std::bit_cast<std::uint64_t>(doublePhases[i][c]);
      }
      if (!same) {
        ADD_FAILURE() << "point " << i << ": distance " << points[i].distance << " phases " << points[i].phases;
        ++differing;
      }
    }
    return differing;
  }

  // The seed is fixed and GoogleTest builds a new fixture for each test, so a test draws the same
  // sequence under every kernel and a failure can be repeated. Adding or reordering draws changes
  // all the data that follows.
  std::mt19937 random_{20240611};
};

TEST_P(PointRuns, DecodeEveryPointAsThePerPointMembersDo) {
  for (int dataMode : {0, 1, 2}) {
    // 300 trials go through the 71 run lengths a little more than four times, and the parameters
    // are drawn anew from trial 1 on, so each length meets several parameter sets in each data
    // mode.
    for (int trial = 0; trial < 300; ++trial) {
      SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(trial % 3);
      info->setDataMode(dataMode);
      ScanPtCodeInterf codec(info.get());
      if (trial > 0) randomParameters(*info, codec);  // trial 0 keeps the defaults
      SCOPED_TRACE(::testing::Message() << "data mode " << dataMode << ", trial " << trial << ": f "
                                        << info->getDistFactor() << " o " << info->getDistOffset() << " k "
                                        << info->getRawDistFact() << " R " << info->getRawDistRange() << " p "
                                        << codec.getPhaseRefVal());
      // Every count from 0 to 70: a kernel's blocks and every tail after them.
      ASSERT_EQ(differences(codec, randomPoints(trial % 71)), 0);
    }
  }
}

// Values that round to exactly 0x80000000, just beside it, or to halves:
// where the run's 32-bit conversion and the per-point 64-bit one meet.
TEST_P(PointRuns, DecodeTheEdgesOfThirtyTwoBitsAndHalvesAsThePerPointMembersDo) {
  const double twoPow31 = 2147483648.0;
  for (int dataMode : {1, 2}) {
    // With factor 1 and coded distance 0 the result is o itself: 2^31 - 0.5 rounds to 2^31 and its
    // low 32 bits are the smallest int, while 2^31 - 1 is the largest int and must stay. The x86
    // packed conversion to 32 bits answers 0x80000000 for values that do not fit, so a true -2^31
    // looks just like an overflow.
    for (double o : {-twoPow31, -twoPow31 - 0.5, -twoPow31 + 0.5, twoPow31 - 0.5, twoPow31 - 1.0, twoPow31, 0.5, -0.5,
                     2.5, -2.5}) {
      SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(2);
      info->setDataMode(dataMode);
      info->setDistOffset(o);
      // In data mode 2 the coded distances -2 to 1 then move the result by -1, -0.5, 0 and 0.5, so
      // halves fall right beside the limits.
      info->setDistFactor(dataMode == 1 ? 1.0 : 0.5);
      SVec5d<double> k;
      for (unsigned i = 0; i < 5; ++i) k[i] = i < 2 ? 1.0 : -1.0;
      info->setRawDistFact(k);
      const ScanPtCodeInterf codec(info.get());
      // The edge points lead a block and end the run in its tail.
      std::vector<RawScanLinePt> points = randomPoints(18);
      for (std::size_t i : {0, 1, 2, 3, 16, 17}) {
        // Gives -2, -1, 0, 1 for the first four points and -2, -1 for the last two. Eighteen
        // points make four blocks of four and a tail of two, so the edges pass through both paths
        // of a kernel that takes four at a time.
        points[i].distance = static_cast<int>(i % 4) - 2;
        points[i].phases = SVec5d<unsigned short>{};
      }
      SCOPED_TRACE(::testing::Message() << "data mode " << dataMode << ", o " << o);
      EXPECT_EQ(differences(codec, points), 0);
    }
  }
}

// Data mode 2 at both ends of the period: every coded value from 0 to 139
// in turn, so that some land exactly on a boundary.
TEST_P(PointRuns, WrapAtTheEndsOfThePeriodAsThePerPointMembersDo) {
  for (const Parameters& p : {wrap, wrapF2, wrapF2Below}) {
    SmartPtr<ScanPtCodeInfo> info = codeInfoFrom(p);
    const ScanPtCodeInterf codec = codecOn(info.get(), p);
    std::vector<RawScanLinePt> points = randomPoints(29);
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Point i gets the codes 5i to 5i + 4, so 28 points cover 0 to 139 and the 29th starts again
      // at 0 as a tail. Since 140 is a multiple of 5, channel 0 sees multiples of 5 only, and the
      // boundaries lie there: codes 30 and 130 for wrap, 95 for wrapF2, 10 and 110 for
      // wrapF2Below. A change of the stride should keep these codes on their channel.
      for (unsigned c = 0; c < 5; ++c) points[i].phases[c] = static_cast<unsigned short>((5 * i + c) % 140);
    }
    SCOPED_TRACE(::testing::Message() << "f " << info->getDistFactor() << " o " << info->getDistOffset());
    EXPECT_EQ(differences(codec, points), 0);
  }
}

TEST_P(PointRuns, FailWithoutWritingWhereThePerPointMembersFail) {
  const std::vector<RawScanLinePt> points = randomPoints(3);
  for (int mode : {3, -1}) {
    SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
    info->setDataMode(mode);
    // Covers both ways to fail: parameters with an unknown mode, and no parameters at all.
    for (const ScanPtCodeInterf& codec : {ScanPtCodeInterf(info.get()), ScanPtCodeInterf(nullptr)}) {
      std::vector<int> distances(3, 0x1357);
      std::vector<SVec5d<double>> phases(3);
      std::vector<double> doubleDistances(3, 13.57);
      std::vector<SVec5d<int>> intPhases(3);
      for (auto& p : phases) p.clear();
      for (auto& p : intPhases) p.clear();
      EXPECT_FALSE(codec.decodePoints(points.data(), 3, distances.data(), intPhases.data()));
      EXPECT_FALSE(codec.decodePoints(points.data(), 3, doubleDistances.data(), phases.data()));
      EXPECT_EQ(distances, std::vector<int>(3, 0x1357));
      EXPECT_EQ(doubleDistances, std::vector<double>(3, 13.57));
      for (unsigned i = 0; i < 3; ++i) EXPECT_TRUE(intPhases[i] == SVec5d<int>{} && phases[i] == SVec5d<double>{});
    }
  }
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>();
  // The cast selects the int overload: a bare nullptr would fit int* and double* alike and the
  // call would be ambiguous. With a count of 0 the output pointers may be null.
  EXPECT_TRUE(ScanPtCodeInterf(info.get()).decodePoints(points.data(), 0, static_cast<int*>(nullptr), nullptr))
      << "an empty run decodes";
}

// The span forms decode the whole of points as the counted form does, and
// refuse outputs that are too short without writing to them.
TEST(ScanPtCodeInterf, DecodePointsOverSpans) {
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(2);
  info->setDataMode(1);
  const ScanPtCodeInterf codec(info.get());
  std::vector<RawScanLinePt> points(5);
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].distance = static_cast<int>(1000 * i + 7);
    for (unsigned c = 0; c < 5; ++c) points[i].phases[c] = static_cast<unsigned short>(100 * i + c);
  }
  // The sixth distance is there to catch a call that sizes the run by the output and not by the
  // points; it must still be -1 afterwards.
  std::vector<int> expectedDistances(5), distances(6, -1);
  std::vector<SVec5d<int>> expectedPhases(5), phases(5);
  ASSERT_TRUE(codec.decodePoints(points.data(), 5, expectedDistances.data(), expectedPhases.data()));
  // The vectors convert to spans by themselves, and the element type of the outputs picks the
  // overload, since a vector of int does not convert to a span of double.
  ASSERT_TRUE(codec.decodePoints(points, distances, phases));  // a longer output keeps its tail
  EXPECT_EQ(std::vector<int>(distances.begin(), distances.begin() + 5), expectedDistances);
  EXPECT_EQ(distances[5], -1);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(phases[i] == expectedPhases[i]) << i;

  std::vector<double> expectedDoubles(5), doubles(5);
  std::vector<SVec5d<double>> expectedDoublePhases(5), doublePhases(5);
  ASSERT_TRUE(codec.decodePoints(points.data(), 5, expectedDoubles.data(), expectedDoublePhases.data()));
  ASSERT_TRUE(codec.decodePoints(std::span<const RawScanLinePt>(points), doubles, doublePhases));
  EXPECT_EQ(doubles, expectedDoubles);

  // The two numbers are the sizes of the outputs, against a run of 5 points. One element short on
  // one side alone is the closest miss, so each of the two sizes has to be checked on its own.
  struct Case {
    const char* what;
    std::size_t distances;
    std::size_t phases;
  } const shortOutputs[] = {{"distances", 4, 5}, {"phases", 5, 4}, {"both", 0, 0}};
  for (const Case& c : shortOutputs) {
    std::vector<int> d(c.distances, -1);
    std::vector<SVec5d<int>> p(c.phases);
    EXPECT_FALSE(codec.decodePoints(points, d, p)) << c.what;
    EXPECT_EQ(d, std::vector<int>(c.distances, -1)) << c.what;
    std::vector<double> dd(c.distances, -1.0);
    std::vector<SVec5d<double>> pd(c.phases);
    EXPECT_FALSE(codec.decodePoints(points, dd, pd)) << c.what;
    EXPECT_EQ(dd, std::vector<double>(c.distances, -1.0)) << c.what;
  }
  // The span types are spelled out because empty braces would fit both the int and the double
  // overload.
  EXPECT_TRUE(codec.decodePoints(std::span<const RawScanLinePt>(), std::span<int>(), std::span<SVec5d<int>>()))
      << "an empty run decodes";
}

// Both kernels are listed on every machine, and SetUp skips the one that cannot run, so a missing
// kernel shows up as a skipped test.
INSTANTIATE_TEST_SUITE_P(Kernels, PointRuns,
                         ::testing::Values(pointdecoding::Kernel::Sse2, pointdecoding::Kernel::Avx2),
                         [](const auto& param) {
                           // Only two names are possible here. A third kernel added to the list
                           // would also be called Avx2, and GoogleTest rejects duplicate names, so
                           // this needs a case for each kernel.
                           return param.param == pointdecoding::Kernel::Sse2 ? std::string("Sse2")
                                                                             : std::string("Avx2");
                         });

TEST(PointDecoding, RunsTheFastestKernelUnlessOneIsSet) {
  using pointdecoding::Kernel;
  // Read before any kernel is set, so it is the default only if earlier tests have reset theirs,
  // as PointRuns does in TearDown.
  const Kernel fastest = pointdecoding::getKernel();
  EXPECT_TRUE(pointdecoding::isKernelAvailable(fastest));
  EXPECT_TRUE(pointdecoding::isKernelAvailable(Kernel::PerPoint));
  if (pointdecoding::isKernelAvailable(Kernel::Avx2)) {
    EXPECT_EQ(fastest, Kernel::Avx2);
  }
  ASSERT_TRUE(pointdecoding::setKernel(Kernel::PerPoint));
  EXPECT_EQ(pointdecoding::getKernel(), Kernel::PerPoint);
  // Must come before the last block, which expects a refused setKernel to leave the default in
  // force and not PerPoint.
  pointdecoding::resetKernel();
  EXPECT_EQ(pointdecoding::getKernel(), fastest);
  if (!pointdecoding::isKernelAvailable(Kernel::Avx2)) {
    EXPECT_FALSE(pointdecoding::setKernel(Kernel::Avx2));
    EXPECT_EQ(pointdecoding::getKernel(), fastest) << "an unavailable kernel changes nothing";
  }
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
