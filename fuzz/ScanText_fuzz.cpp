// Fuzz target of the text forms of the scan records: the raw and reduced
// points, the point coding parameters and the vectors they hold, read from
// String (the input as UTF-8 and as UTF-16 code units) and from a narrow
// byte stream. For every reader:
//
// - reading never throws, and leaves the string a tail of its text (or
//   EMPTY) without changing the text of another copy;
// - what was read, written again, reads back to the same values and the same
//   text: integers exactly, doubles through their adaptive form (writing the
//   value read from a written text gives that text again).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/scan/ScanLinePt.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"
#include "OrxBase/scan/StaticVector.h"
#include "OrxBase/text/OrxString.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

bool isTailOf(const String& rest, std::u16string_view text) { return !rest.isNil() && text.ends_with(rest.view()); }

template <class Value>
String textOf(const Value& value) {
  String s;
  s << value;
  return s;
}

bool samePoint(const RawScanLinePt& a, const RawScanLinePt& b) {
  return a.distance == b.distance && a.value == b.value && a.phases == b.phases && a.extra == b.extra;
}

// Reads a Value off a copy of original; then the written form of what was
// read must read back to a value whose written form is the same text (not
// for unsigned ints: the reader converts through a signed 32-bit int, so
// values above 2147483647, which "-5" gives, read back as that limit).
template <class Value>
Value checkRead(const String& original, bool writtenReadsBack = true) {
  const std::u16string_view text = original.view();
  String s(original);
  Value value{};
  s >> value;
  require(original.view() == text, "reading changed another copy");
  require(isTailOf(s, text), "the remainder is not a tail of the text");
  if (!writtenReadsBack) return value;

  const String written = textOf(value);
  String again(written);
  Value back{};
  again >> back;
  require(again.length() == 0, "a written text is not read to its end");
  require(textOf(back).view() == written.view(), "a written text does not read back to itself");
  return value;
}

void checkRawPoint(const String& original) {
  const RawScanLinePt p = checkRead<RawScanLinePt>(original);
  String again = textOf(p);
  RawScanLinePt back{};
  again >> back;
  require(samePoint(p, back), "a raw point does not read back exactly");
}

void checkReducedPoint(const String& original) {
  const ScanLinePt p = checkRead<ScanLinePt>(original);
  String again = textOf(p);
  ScanLinePt back{};
  again >> back;
  require(p.distance == back.distance && p.value == back.value, "a reduced point does not read back exactly");
}

void checkCodeInfo(const String& original) {
  const std::u16string_view text = original.view();
  String s(original);
  const SmartPtr<ScanPtCodeInfo> held = makeNode<ScanPtCodeInfo>();
  ScanPtCodeInfo& info = *held;
  s >> info;
  require(original.view() == text, "reading changed another copy");
  require(isTailOf(s, text), "the remainder is not a tail of the text");

  const String written = textOf(info);
  String again(written);
  const SmartPtr<ScanPtCodeInfo> heldBack = makeNode<ScanPtCodeInfo>(2);
  ScanPtCodeInfo& back = *heldBack;
  again >> back;
  require(again.length() == 0, "a written text is not read to its end");
  require(back.getDataMode() == info.getDataMode() && back.getRawDistRange() == info.getRawDistRange() &&
              back.getSensorMode() == info.getSensorMode(),
          "the integers of the coding parameters do not read back exactly");
  require(textOf(back).view() == written.view(), "written coding parameters do not read back to themselves");
}

void checkText(const String& s) {
  checkRawPoint(s);
  checkReducedPoint(s);
  checkCodeInfo(s);
  checkRead<SVec5d<unsigned short>>(s);
  checkRead<SVec3d<unsigned>>(s, false);
  checkRead<SVec5d<double>>(s);
}

// The byte-stream readers: whatever they read in full writes and reads back
// the same.
void checkStream(const std::string& bytes) {
  std::istringstream in(bytes);
  RawScanLinePt p{};
  in >> p;
  if (in.fail()) return;
  std::ostringstream out;
  out << p;
  std::istringstream again(out.str());
  RawScanLinePt back{};
  again >> back;
  require(!again.fail() && samePoint(p, back), "a raw point does not read back from its stream form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string units = orxfuzz::unitsFromBytePairs(data, size);
  checkText(String(units.data(), static_cast<int>(units.size())));

  const std::string bytes(orxfuzz::bytesOf(data, size));
  checkText(String(bytes.c_str()));
  checkStream(bytes);
  return 0;
}
