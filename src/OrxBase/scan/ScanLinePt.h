// The point records of scan lines: RawScanLinePt, a point as the sensor
// delivers it (coded distance, a 16-bit measurement value, five coded phases,
// a further 16-bit value), and ScanLinePt, the reduced point that consumers
// keep (coded distance and the measurement value). The coded values are
// those of ScanPtCodeInterf.
//
// Both are plain records, naturally aligned: the 32-bit distance sits on a 4
// byte boundary in every point of an array, so the codec's int outputs bind
// to it directly. A raw point is therefore 20 bytes (18 of fields, 2 of
// padding at its end) and a reduced point 8 (6 and 2); arrays of them are
// sized with sizeof.
//
// Text forms: the fields in order as decimal numbers, one space between
// them and nothing around ("-5 7" for a reduced point, "-5 7 1 2 3 4 5 9"
// for a raw one: distance, value, the five phases, extra). From a String
// every number is read with the int extractor and a 16-bit field keeps its
// low 16 bits; missing numbers read 0. On narrow streams each field goes
// through the stream's own inserter and extractor for its type (int for the
// distance, unsigned short for the rest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

#include "OrxBase/base/Export.h"
#include "OrxBase/scan/StaticVector.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

struct ORXBASE_API RawScanLinePt {
  int distance;
  unsigned short value;
  SVec5d<unsigned short> phases;
  unsigned short extra;

  // Every field 0.
  static const RawScanLinePt NIL;
};

struct ORXBASE_API ScanLinePt {
  int distance;
  unsigned short value;
};

static_assert(std::is_trivially_copyable_v<RawScanLinePt> && std::is_standard_layout_v<RawScanLinePt>);
static_assert(offsetof(RawScanLinePt, distance) == 0 && offsetof(RawScanLinePt, value) == 4 &&
              offsetof(RawScanLinePt, phases) == 6 && offsetof(RawScanLinePt, extra) == 16);
static_assert(sizeof(RawScanLinePt) == 20 && alignof(RawScanLinePt) == 4, "naturally aligned raw point");
static_assert(std::is_trivially_copyable_v<ScanLinePt> && std::is_standard_layout_v<ScanLinePt>);
static_assert(sizeof(ScanLinePt) == 8 && alignof(ScanLinePt) == 4, "naturally aligned reduced point");

ORXBASE_API String& operator<<(String& s, const ScanLinePt& pt);
ORXBASE_API String& operator<<(String& s, const RawScanLinePt& pt);
ORXBASE_API String& operator>>(String& s, ScanLinePt& pt);
ORXBASE_API String& operator>>(String& s, RawScanLinePt& pt);
ORXBASE_API std::ostream& operator<<(std::ostream& out, const ScanLinePt& pt);
ORXBASE_API std::ostream& operator<<(std::ostream& out, const RawScanLinePt& pt);
// A failure stays in the stream's state; the fields not reached keep their
// values.
ORXBASE_API std::istream& operator>>(std::istream& in, ScanLinePt& pt);
ORXBASE_API std::istream& operator>>(std::istream& in, RawScanLinePt& pt);

}  // namespace ORXBASE_NAMESPACE
