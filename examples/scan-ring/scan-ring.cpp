// A producer and a consumer of scan lines, the way a scanner program moves
// its measurements: the acquiring thread codes the points of each line into
// a slot of a ScanLineRing, the consuming thread takes the full slots in
// order and decodes their points with a ScanPtCodeInterf on the ring's
// coding parameters. Nothing is copied or allocated per line: the ring's
// slots are made once and handed back and forth.
//
//   scan-ring [lines]      default 200 lines of 1000 points
#include <OrxBase/OrxBase.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <thread>
#include <vector>

namespace {

using namespace orx;

constexpr std::uint32_t kPointsPerLine = 1000;
constexpr std::uint32_t kSlots = 8;

// The distance that the producer measures for point i of a line: a wall
// between 2 and 3 units away, as doubles in the codec's unit.
double distanceOf(std::uint32_t line, std::uint32_t i) { return 2.0 + 0.5 * (1.0 + std::sin(0.01 * (line + i))); }

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t lines = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 200;

  // The coding parameters of the lines: the defaults of sensor mode 2 in
  // data mode 1. The ring holds a reference on them, so both sides code
  // with the same ones.
  SmartPtr<ScanPtCodeInfo> codeInfo = makeNode<ScanPtCodeInfo>(2);
  codeInfo->setDataMode(1);

  // create gives an object with count 0 (null without memory); the SmartPtr
  // takes the first reference.
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(kSlots, kPointsPerLine);
  if (!ring) {
    std::puts("scan-ring: no memory for the ring");
    return 1;
  }
  ring->setScanPtCodeInfo(codeInfo.get());

  std::uint32_t dropped = 0;
  bool coded = true;
  std::thread producer([&] {
    // Each side holds one of the ring's two locks for as long as it works
    // on the ring; by convention the producer takes the first.
    AllocScanLineRing side(ring, false);
    const ScanPtCodeInterf codec(ring->getScanPtCodeInfo().get());
    for (std::uint32_t line = 0; line < lines; ++line) {
      // The next free slot, waiting up to a second for the consumer to free
      // one. A scanner cannot wait for long: a line without a slot is dropped.
      const std::uint32_t slot = ring->waitNextWriteScan(false, 1000);
      if (slot == ScanLineRing::INVALID_INDEX) {
        ++dropped;
        continue;
      }
      ScanLineRing::Line& raw = ring->getScanLine(slot);
      raw.setLineTag(line);
      for (std::uint32_t i = 0; i < kPointsPerLine; ++i) {
        RawScanLinePt& point = raw[i];
        point = RawScanLinePt::NIL;
        point.value = static_cast<unsigned short>(i);
        // The codec writes its result only when it succeeds.
        coded = codec.codeDistance(distanceOf(line, i), point.distance) && coded;
      }
      // Publishing hands the slot to the consumer, its contents visible.
      ring->releaseWriteLock(slot);
    }
    // No more lines: the consumer's waits end once it has taken the last.
    ring->setWaitingStopped(true);
  });

  std::uint64_t decodedPoints = 0;
  std::uint32_t consumedLines = 0;
  double largestError = 0.0;
  bool decoded = true;
  std::thread consumer([&] {
    AllocScanLineRing side(ring, true);
    const ScanPtCodeInterf codec(ring->getScanPtCodeInfo().get());
    // Buffers for one line's decoded values, made once.
    std::vector<double> distances(kPointsPerLine);
    std::vector<SVec5d<double>> phases(kPointsPerLine);
    for (;;) {
      // Whether the producer was done before this wait: a wait that then
      // finds no line means that every line has been taken.
      const bool finished = ring->isWaitingStopped();
      // Frees the line read before and takes the next full one, sleeping
      // while there is none.
      const std::uint32_t slot = ring->waitNextReadScan(true, ScanLineRing::WAIT_FOREVER);
      if (slot == ScanLineRing::INVALID_INDEX) {
        if (finished) break;
        continue;
      }
      const ScanLineRing::Line& raw = ring->getScanLine(slot);
      // The whole line in one call, over spans of the points and outputs.
      if (!codec.decodePoints(std::span(raw.getPoints(), raw.getNumPoints()), distances, phases)) {
        decoded = false;
        continue;
      }
      for (std::uint32_t i = 0; i < raw.getNumPoints(); ++i) {
        largestError = std::max(largestError, std::abs(distances[i] - distanceOf(raw.getLineTag(), i)));
      }
      decodedPoints += raw.getNumPoints();
      ++consumedLines;
    }
    ring->nextReadScan(true);  // frees the last line
  });

  producer.join();
  consumer.join();
  std::printf(
      "scan-ring: %u lines of %u points through %u slots, %llu points decoded, %u dropped, "
      "largest coding error %.6f\n",
      consumedLines, kPointsPerLine, kSlots, static_cast<unsigned long long>(decodedPoints), dropped, largestError);
  // Coding keeps the distance to a fraction of a unit.
  const bool ok = coded && decoded && consumedLines + dropped == lines && largestError < 1e-3;
  return ok ? 0 : 1;
}
