// Fuzz target of the narrow-stream readers of the scan records: the reduced
// point (ScanLinePt) and every StaticVector (3 and 5 elements of unsigned
// short, int, unsigned int and double). For each reader, on the input as a
// byte stream:
//
// - it reads what the stream's own extractors read field by field (the
//   oracle): the same values, the same stream state and the same position;
// - what it read in full, written with the stream inserter (doubles at 17
//   digits), reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "OrxBase/scan/ScanLinePt.h"
#include "OrxBase/scan/StaticVector.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;
using orxfuzz::sameBits;

using namespace orx;

// The stream after a read: its state and where it stands.
bool sameStream(std::istringstream& a, std::istringstream& b) {
  if (a.rdstate() != b.rdstate()) return false;
  a.clear();
  b.clear();
  return a.tellg() == b.tellg();
}

void checkPoint(const std::string& bytes) {
  std::istringstream in(bytes);
  ScanLinePt p{-3, 9};
  in >> p;
  std::istringstream oracle(bytes);
  ScanLinePt q{-3, 9};
  oracle >> q.distance >> q.value;
  const bool read = !in.fail();
  require(sameStream(in, oracle), "the point reader leaves the stream elsewhere than its fields' extractors");
  require(p.distance == q.distance && p.value == q.value, "the point reader reads other values than its fields'");
  if (!read) return;
  std::ostringstream out;
  out << p;
  std::istringstream again(out.str());
  ScanLinePt back{};
  again >> back;
  require(!again.fail() && back.distance == p.distance && back.value == p.value,
          "a point does not read back from its stream form");
}

template <unsigned N, class T>
void checkVector(const std::string& bytes) {
  std::istringstream in(bytes);
  StaticVector<N, T> v;
  for (unsigned i = 0; i < N; ++i) v[i] = static_cast<T>(i + 1);
  StaticVector<N, T> w = v;
  in >> v;
  std::istringstream oracle(bytes);
  for (unsigned i = 0; i < N && oracle; ++i) oracle >> w[i];
  const bool read = !in.fail();
  require(sameStream(in, oracle), "a vector reader leaves the stream elsewhere than its elements' extractors");
  for (unsigned i = 0; i < N; ++i)
    require(sameBits(v[i], w[i]), "a vector reader reads other values than its elements'");
  if (!read) return;
  std::ostringstream out;
  out.precision(17);
  out << v;
  std::istringstream again(out.str());
  StaticVector<N, T> back;
  again >> back;
  require(!again.fail(), "a vector does not read back from its stream form");
  for (unsigned i = 0; i < N; ++i) require(sameBits(back[i], v[i]), "a vector element changed through its stream form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(orxfuzz::bytesOf(data, size));
  checkPoint(bytes);
  checkVector<3, unsigned short>(bytes);
  checkVector<5, unsigned short>(bytes);
  checkVector<3, int>(bytes);
  checkVector<5, int>(bytes);
  checkVector<3, unsigned>(bytes);
  checkVector<5, unsigned>(bytes);
  checkVector<3, double>(bytes);
  checkVector<5, double>(bytes);
  return 0;
}
