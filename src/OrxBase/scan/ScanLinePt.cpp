/*
 * Writes and reads both point records as text, field by field in one fixed order, so that each
 * extractor can take back what its inserter wrote. Every operator returns the stream it was given,
 * which lets calls be chained.
 */
#include "OrxBase/scan/ScanLinePt.h"

#include <istream>
#include <ostream>

namespace ORXBASE_NAMESPACE {

namespace {

// A 16-bit field read from a String: an int, of which the low 16 bits stay.
unsigned short shortFrom(String& s) {
  // Wider than the field, so 65541 is read whole and then cut to 5, and -1 becomes 65535.
  int value = 0;
  s >> value;
  return static_cast<unsigned short>(value);
}

}  // namespace

// The space keeps the numbers apart: without it, 5 and 7 would read back as 57.
String& operator<<(String& s, const ScanLinePt& pt) { return s << pt.distance << u' ' << pt.value; }

String& operator<<(String& s, const RawScanLinePt& pt) {
  return s << pt.distance << u' ' << pt.value << u' ' << pt.phases << u' ' << pt.extra;
}

String& operator>>(String& s, ScanLinePt& pt) {
  s >> pt.distance;
  pt.value = shortFrom(s);
  return s;
}

String& operator>>(String& s, RawScanLinePt& pt) {
  s >> pt.distance;
  pt.value = shortFrom(s);
  s >> pt.phases;
  pt.extra = shortFrom(s);
  return s;
}

std::ostream& operator<<(std::ostream& out, const ScanLinePt& pt) { return out << pt.distance << ' ' << pt.value; }

std::ostream& operator<<(std::ostream& out, const RawScanLinePt& pt) {
  return out << pt.distance << ' ' << pt.value << ' ' << pt.phases << ' ' << pt.extra;
}

std::istream& operator>>(std::istream& in, ScanLinePt& pt) { return in >> pt.distance >> pt.value; }

std::istream& operator>>(std::istream& in, RawScanLinePt& pt) {
  return in >> pt.distance >> pt.value >> pt.phases >> pt.extra;
}

}  // namespace ORXBASE_NAMESPACE
