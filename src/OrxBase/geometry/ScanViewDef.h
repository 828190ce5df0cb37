// ScanViewDef: the area and resolution of a scan as the user chose them.
//
// It holds the vertical angle range of the rows (from the top of the area
// down), the horizontal angle range of the columns and the row and column
// counts, as plain settings: the setters store what they are given, without
// checks and without coupling one value to another. From a row/theta
// converter it suggests the number of rows that covers the vertical range and
// the number of columns that spaces the columns horizontally as the points of
// a scan line are spaced vertically. Angles are in radians.
//
// A ScanViewDef is not synchronised: it must not be changed while another
// thread reads it.
#pragma once

#include <cstdint>
#include <numbers>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanViewDef : public BaseNode {
  ORX_DECLARE_CLASS(ScanViewDef)

  // 1000 rows, 4000 columns, second counts 0; rows from π/2 down to -π/2,
  // columns from 0 to 2π, further horizontal angle 0; automatic column count;
  // first saved row 0.
  ScanViewDef() noexcept = default;
  ScanViewDef(const ScanViewDef& other) noexcept;
  ScanViewDef& operator=(const ScanViewDef& other) noexcept;

  std::int32_t getNumRows() const noexcept { return numRows_; }
  void setNumRows(std::int32_t numRows) noexcept { numRows_ = numRows; }
  std::int32_t getNumCols() const noexcept { return numCols_; }
  void setNumCols(std::int32_t numCols) noexcept { numCols_ = numCols; }
  std::int32_t getONumRows() const noexcept { return oNumRows_; }
  void setONumRows(std::int32_t oNumRows) noexcept { oNumRows_ = oNumRows; }
  std::int32_t getONumCols() const noexcept { return oNumCols_; }
  void setONumCols(std::int32_t oNumCols) noexcept { oNumCols_ = oNumCols; }
  // The vertical angle of the top of the area.
  double getRowStartAngle() const noexcept { return rowStartAngle_; }
  void setRowStartAngle(double angle) noexcept { rowStartAngle_ = angle; }
  // The vertical angle of the bottom of the area.
  double getRowEndAngle() const noexcept { return rowEndAngle_; }
  void setRowEndAngle(double angle) noexcept { rowEndAngle_ = angle; }
  double getColStartAngle() const noexcept { return colStartAngle_; }
  void setColStartAngle(double angle) noexcept { colStartAngle_ = angle; }
  // A further horizontal angle, stored and copied only.
  double getColAccAngle() const noexcept { return colAccAngle_; }
  void setColAccAngle(double angle) noexcept { colAccAngle_ = angle; }
  double getColEndAngle() const noexcept { return colEndAngle_; }
  void setColEndAngle(double angle) noexcept { colEndAngle_ = angle; }
  bool getAutoNumCols() const noexcept { return autoNumCols_; }
  void setAutoNumCols(bool autoNumCols) noexcept { autoNumCols_ = autoNumCols; }
  std::uint32_t getOffsetOfFirstSavedRow() const noexcept { return offsetOfFirstSavedRow_; }
  void setOffsetOfFirstSavedRow(std::uint32_t offset) noexcept { offsetOfFirstSavedRow_ = offset; }

  // The number of rows of the converter's including row range of the row
  // start and end angles (ScanDataRowToThetaConverter::computeIncludingRowRange),
  // last - first + 1 in 32-bit arithmetic. A null converter is a contract
  // violation and gives 0.
  std::int32_t suggestNumRows(SmartPtr<const ScanDataRowToThetaConverter> converter) const;

  // The even number of columns, nearest below or at L times the share of the
  // circle that the column angles span, L being the points of the
  // converter's scan line, so that columns lie 2π/L apart. A span within
  // about 0.0005 of a full circle gets one degree more, so that the scan
  // closes on itself. A span that is negative or not a number gives 0; one
  // whose count lies outside the 32-bit range (an infinite one, say) gives
  // -2^31, as the processor's conversion does. A null converter is a
  // contract violation and gives 0.
  std::int32_t suggestNumCols(SmartPtr<const ScanDataRowToThetaConverter> converter) const;

 protected:
  ~ScanViewDef() override;

  // Copies every value of the other view.
  void init(const ScanViewDef& other) noexcept;

 private:
  std::int32_t numRows_ = 1000;
  std::int32_t numCols_ = 4000;
  std::int32_t oNumRows_ = 0;
  std::int32_t oNumCols_ = 0;
  double rowStartAngle_ = std::numbers::pi / 2;
  double rowEndAngle_ = -std::numbers::pi / 2;
  double colStartAngle_ = 0.0;
  double colAccAngle_ = 0.0;
  double colEndAngle_ = 2 * std::numbers::pi;
  bool autoNumCols_ = true;
  std::uint32_t offsetOfFirstSavedRow_ = 0;
};

}  // namespace ORXBASE_NAMESPACE
