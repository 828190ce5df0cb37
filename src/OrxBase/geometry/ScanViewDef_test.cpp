#include "OrxBase/geometry/ScanViewDef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string_view>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/DebugOutputCapture_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using View = SmartPtr<ScanViewDef>;
using Converter = SmartPtr<const ScanDataRowToThetaConverter>;

// A converter on an even mapper of n pulses with subsampling 1, its first
// rows at the top of either half.
Converter converterOf(std::uint32_t n) {
  SmartPtr<ScanDataRowToThetaConverter> converter(
      makeNode<ScanDataRowToThetaConverter>(makeNode<EncoderAngleMapperHomogen>(n)));
  const std::uint32_t firstRows[2] = {n / 2 - 1, n / 2};
  converter->init(firstRows, 1, 0.0, 1);
  return converter;
}

TEST(ScanViewDef, ANewViewHoldsTheDefaults) {
  const View view(makeNode<ScanViewDef>());
  EXPECT_EQ(view->getNumRows(), 1000);
  EXPECT_EQ(view->getNumCols(), 4000);
  EXPECT_EQ(view->getONumRows(), 0);
  EXPECT_EQ(view->getONumCols(), 0);
  EXPECT_EQ(view->getRowStartAngle(), pi / 2);
  EXPECT_EQ(view->getRowEndAngle(), -pi / 2);
  EXPECT_EQ(view->getColStartAngle(), 0.0);
  EXPECT_EQ(view->getColAccAngle(), 0.0);
  EXPECT_EQ(view->getColEndAngle(), 2 * pi);
  EXPECT_TRUE(view->getAutoNumCols());
  EXPECT_EQ(view->getOffsetOfFirstSavedRow(), 0u);
}

// Every value set to its own distinct value, as the setters store them
// (unchecked: negative counts, angles out of order, a NaN); the tests below
// read them back from the view itself and from copies.
View viewWithDistinctValues() {
  View view(makeNode<ScanViewDef>());
  view->setNumRows(-7);
  view->setNumCols(123456);
  view->setONumRows(11);
  view->setONumCols(-13);
  view->setRowStartAngle(-0.25);
  view->setRowEndAngle(1.5);
  view->setColStartAngle(3.5);
  view->setColAccAngle(nan);
  view->setColEndAngle(-2.75);
  view->setAutoNumCols(false);
  view->setOffsetOfFirstSavedRow(0xFFFFFFF0u);
  return view;
}

void expectDistinctValues(const ScanViewDef& view) {
  EXPECT_EQ(view.getNumRows(), -7);
  EXPECT_EQ(view.getNumCols(), 123456);
  EXPECT_EQ(view.getONumRows(), 11);
  EXPECT_EQ(view.getONumCols(), -13);
  EXPECT_EQ(view.getRowStartAngle(), -0.25);
  EXPECT_EQ(view.getRowEndAngle(), 1.5);
  EXPECT_EQ(view.getColStartAngle(), 3.5);
  EXPECT_TRUE(std::isnan(view.getColAccAngle()));
  EXPECT_EQ(view.getColEndAngle(), -2.75);
  EXPECT_FALSE(view.getAutoNumCols());
  EXPECT_EQ(view.getOffsetOfFirstSavedRow(), 0xFFFFFFF0u);
}

TEST(ScanViewDef, EachSetterStoresItsOwnValue) { expectDistinctValues(*viewWithDistinctValues()); }

TEST(ScanViewDef, CopiesHoldEveryValue) {
  const View source = viewWithDistinctValues();
  const View copy(makeNode<ScanViewDef>(*source));
  const View assigned(makeNode<ScanViewDef>());
  *assigned = *source;
  expectDistinctValues(*copy);
  expectDistinctValues(*assigned);
  EXPECT_EQ(copy->getRefCounter(), 1u) << "a copy starts unshared";
}

// 10000 points per scan line (columns 2π/10000 apart) unless given.
TEST(ScanViewDef, SuggestedColumns) {
  const struct {
    double start, end;
    std::uint32_t points;
    std::int32_t columns;
  } cases[] = {
      {0.0, 2 * pi, 10000, 10028},  // a full circle gets one degree more
      {0.0, pi, 10000, 5000},
      {0.0, pi / 3, 10000, 1666},            // 1667 is odd
      {0.0, 0.9994 * 2 * pi, 10000, 9994},   // not within 0.0005 of the circle
      {0.0, 0.9996 * 2 * pi, 10000, 10024},  // within it
      {1.0, 0.5, 10000, 0},                  // a negative span
      {0.5, 0.5, 10000, 0},                  // no span
      {0.0, 2 * pi, 8, 8},
      {-pi, pi, 8, 8},
      {0.0, 4 * pi, 10000, 20000},  // two circles: no extra degree
      {nan, 1.0, 10000, 0},
      {0.0, nan, 10000, 0},
      {0.0, -inf, 10000, 0},
      {0.0, inf, 10000, INT32_MIN},  // beyond the 32-bit range, as the processor converts
      {0.0, 1e300, 10000, INT32_MIN},
  };
  for (const auto& c : cases) {
    const View view(makeNode<ScanViewDef>());
    view->setColStartAngle(c.start);
    view->setColEndAngle(c.end);
    EXPECT_EQ(view->suggestNumCols(converterOf(c.points)), c.columns) << c.start << " ... " << c.end;
  }
}

TEST(ScanViewDef, OnlyTheColumnAnglesAndThePointsPerLineCount) {
  const View view = viewWithDistinctValues();
  view->setColStartAngle(0.0);
  view->setColEndAngle(pi);
  EXPECT_EQ(view->suggestNumCols(converterOf(10000)), 5000);
  SmartPtr<ScanDataRowToThetaConverter> subsampled(
      makeNode<ScanDataRowToThetaConverter>(makeNode<EncoderAngleMapperHomogen>(40000)));
  const std::uint32_t firstRows[2] = {19996, 20000};
  subsampled->init(firstRows, 4, 0.3, 2);
  EXPECT_EQ(view->suggestNumCols(subsampled), 5000);
}

// N = 16, first rows 7 and 8: rows 0 ... 7 cover the default -π/2 ... π/2.
TEST(ScanViewDef, SuggestedRows) {
  const struct {
    double start, end;
    std::int32_t rows;
  } cases[] = {
      {pi / 2, -pi / 2, 8}, {-pi / 2, pi / 2, 8}, {1.0, -1.0, 8},
      {0.5, 0.5, 2},        {0.2, -0.2, 4},  // 3 ... 4, each moved out by one
  };
  const Converter converter = converterOf(16);
  for (const auto& c : cases) {
    const View view(makeNode<ScanViewDef>());
    view->setRowStartAngle(c.start);
    view->setRowEndAngle(c.end);
    EXPECT_EQ(view->suggestNumRows(converter), c.rows) << c.start << " ... " << c.end;
  }
  // Angles that are not finite go to the converter as they are; its bounds
  // stay within the half (though not always in order, so the count may be
  // 0 or below).
  for (double start : {nan, inf, -inf, 0.0}) {
    for (double end : {nan, inf, -inf}) {
      const View view(makeNode<ScanViewDef>());
      view->setRowStartAngle(start);
      view->setRowEndAngle(end);
      const std::int32_t rows = view->suggestNumRows(converter);
      EXPECT_GE(rows, -8) << start << " ... " << end;
      EXPECT_LE(rows, 9) << start << " ... " << end;
    }
  }
}

TEST(ScanViewDef, IsDescribed) {
  const OrxClass* descriptor = ScanViewDef::Class();
  EXPECT_EQ(std::u16string_view(descriptor->getClassName()), u"ScanViewDef");
  EXPECT_EQ(descriptor->getBaseClass(), BaseNode::Class());
  const SmartPtr<BaseNode> node(makeNode<ScanViewDef>());
  EXPECT_EQ(node->getClassType(), descriptor);
  EXPECT_EQ(SmartPtr<const ScanViewDef>(node)->getNumRows(), 1000);
}

TEST(ScanViewDef, SuggestionsForANullConverterAreZero) {
  ContractViolationsReportOnly reportOnly;
  ScopedDebugOutputCapture capture;
  const SmartPtr<ScanViewDef> view = makeNode<ScanViewDef>();
  EXPECT_EQ(view->suggestNumRows(nullptr), 0);
  EXPECT_EQ(view->suggestNumCols(nullptr), 0);
  EXPECT_EQ(capture.messages().size(), 2u);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
