// SimulatedScan: one scan through the library's whole road, with a
// simulated scanner in place of the hardware.
//
// A ScannerHW with calibrated mirror and horizontal encoders defines the
// scan; a producer thread takes ring slots of a ScanLineRing line by line,
// has up to eight measuring threads (the simulated scanner's units) measure
// SimulatedRoom into them (coded distances and phases) and publishes the
// lines in their order; a consumer thread, asleep in the ring's wait while
// no line is there, decodes, reduces and places every point by its row's
// theta and its line's horizontal angle, and hands each placed line to a
// LineSink (the writers of the files, say), so that no run holds more than
// one line's points. The result holds the counts, a reflectance panorama
// and the row angle tables of both scan halves.
//
// The noise of a line depends only on the seed and the line's number, and
// the lines arrive in their order, so a run without dropped lines gives the
// same points for the same seed, however many threads measure.
//
// SimulatedRoad holds what the scan sets up once and does the work of one
// line for each side: runSimulation runs it on its threads, and a caller
// that wants to look at one stage alone (a benchmark, say) can run the
// stages itself on lines it measured before.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/RowAngleConverterStorage.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/scan/ScanLineBase.h"
#include "OrxBase/scan/ScanLineRing.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"
#include "OrxBase/scan/StaticVector.h"
#include "SimulatedRoom.h"

namespace orxscan {

struct SimulationSettings {
  std::uint32_t lines = 500;
  int subsample = 8;
  std::uint32_t slots = 8;
  std::uint64_t seed = 1;
  // The standard deviation of the distance noise, metres.
  double distanceNoise = 0.002;
  // How long the producer waits for a free slot before it drops the line:
  // the time the simulated scanner's own buffer bridges.
  double patienceSeconds = 0.2;
  // A pause of the consumer after each line, to make the producer drop lines.
  double consumerDelaySeconds = 0.0;
  // Whether the result gets the reflectance panorama (rows x columns bytes,
  // twice: by column while placing, then by row); without it a run holds
  // no memory that grows with its size.
  bool panorama = true;
};

struct PlacedPoint {
  // Left unset, so that making room for a line's points costs nothing.
  PlacedPoint() noexcept {}  // not "= default", which would have std::vector zero them
  PlacedPoint(float px, float py, float pz, float pIntensity) noexcept : x(px), y(py), z(pz), intensity(pIntensity) {}

  float x;
  float y;
  float z;
  float intensity;
};
static_assert(sizeof(PlacedPoint) == 16);

// One placed line as the consumer hands it on: its points in the order in
// which they were placed (the order of the PLY file), and for each point
// its panorama row and column. The spans are the consumer's: they are valid
// only during the call that receives them.
struct PlacedLine {
  // The line's number in the scan (lines that were dropped have none).
  std::uint32_t line = 0;
  // The panorama column of the line's first and second half.
  std::uint32_t halfColumns[2] = {0, 0};
  std::span<const PlacedPoint> points;
  std::span<const std::uint32_t> rows;
  std::span<const std::uint32_t> columns;
};

// The grid of a scan, as a sink learns it before the first line: the
// panorama's rows and columns (line l fills column l with its first half
// and column lines + l with its second), the points of a line, the angle
// between neighbouring columns and rows, and the scanner.
struct ScanGeometry {
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::uint32_t pointsPerLine = 0;
  double columnRadians = 0.0;
  double rowRadians = 0.0;
  const orx::ScannerHW* scanner = nullptr;
};

// What receives the placed lines of a run, on the consumer thread, one line
// after the other in the order they were placed, after onBegin. An
// exception that onBegin or onLine throws ends the run, and runSimulation
// throws it.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void onBegin(const ScanGeometry& geometry) { (void)geometry; }
  virtual void onLine(const PlacedLine& line) = 0;

 protected:
  LineSink() = default;
  LineSink(const LineSink&) = default;
  LineSink& operator=(const LineSink&) = default;
};

// A sink that keeps every point (and, when asked, each point's row and
// column), for the tests and for callers that want the whole cloud at once.
class PointCollector final : public LineSink {
 public:
  explicit PointCollector(bool keepGrid = false) : keepGrid_(keepGrid) {}
  void onLine(const PlacedLine& line) override {
    points.insert(points.end(), line.points.begin(), line.points.end());
    if (!keepGrid_) return;
    rows.insert(rows.end(), line.rows.begin(), line.rows.end());
    columns.insert(columns.end(), line.columns.begin(), line.columns.end());
  }

  std::vector<PlacedPoint> points;
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> columns;

 private:
  bool keepGrid_;
};

struct SimulationResult {
  std::uint32_t linesMeasured = 0;
  std::uint32_t linesPublished = 0;
  std::uint32_t linesDropped = 0;
  std::uint32_t linesConsumed = 0;
  std::uint32_t maxUsedScans = 0;
  std::uint32_t pointsPerLine = 0;
  double seconds = 0.0;
  // Panorama size: rows of a half as the scan view suggests them, and one
  // column per half line.
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::uint32_t suggestedColumns = 0;
  // The angles between neighbouring columns and rows of the panorama.
  double columnRadians = 0.0;
  double rowRadians = 0.0;
  // The points of every placed line.
  std::uint64_t pointsPlaced = 0;
  // The line number of each consumed line, in the order consumed.
  std::vector<std::uint32_t> consumedLines;
  // Row by row, rows x columns bytes, once finishPanorama has made it
  // (empty when the settings ask for no panorama).
  std::vector<std::uint8_t> panorama;
  // The panorama column by column, as the lines are placed (each line fills
  // two whole columns, one per half, so its bytes lie side by side).
  std::vector<std::uint8_t> panoramaByColumn;
  orx::SmartPtr<orx::RowAngleConverterStorage> rowAngles;
};

// The parameter set, the coding and the placement tables of one scan, and
// the per-line work of its producer and consumer. After construction a road
// is only read, so the producer's and the consumer's stages may run on two
// threads at once; each result belongs to one thread.
class SimulatedRoad {
 public:
  // The room must outlive the road.
  SimulatedRoad(const SimulatedRoom& room, const SimulationSettings& settings);

  std::uint32_t getPointsPerLine() const noexcept { return pointsPerLine_; }
  // The grid and the scanner, for the sinks.
  ScanGeometry getGeometry() const noexcept;
  // The codec of the lines' points.
  const orx::ScanPtCodeInterf& getCodec() const noexcept { return codec_; }

  // A ring of settings.slots lines of the scan's size, with the scan's coding;
  // std::bad_alloc when the ring cannot be made.
  orx::SmartPtr<orx::ScanLineRing> createRing() const;
  // An empty result with the scan's panorama size and a blank panorama.
  SimulationResult createResult() const;
  // The room one placed line needs: placeLine fills it and hands it on.
  struct LineBuffer {
    std::vector<PlacedPoint> points;
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> columns;
  };
  LineBuffer createLineBuffer() const;

  // The producer's stage: line number `line` measured and coded into raw,
  // which must hold getPointsPerLine() points.
  void measureLine(std::uint32_t line, orx::ScanLineBase<orx::RawScanLinePt>& raw) const;
  // The consumer's first stage: every point of a raw line decoded in one
  // run (distance and phases, in the codec's integer unit of 0.1 mm, half
  // the bytes of the metres that placing makes of the distances with the
  // codec's own factor) with the codec of the ring's parameters. False when
  // the codec's data mode is unknown.
  struct DecodedLine {
    std::vector<int> distances;
    std::vector<orx::SVec5d<int>> phases;
  };
  DecodedLine createDecodedLine() const;
  static bool decodeLine(const orx::ScanPtCodeInterf& codec, const orx::ScanLineBase<orx::RawScanLinePt>& raw,
                         DecodedLine& decoded);
  // The consumer's stage after decoding and reduction: the points of a line
  // placed by angle (their decoded distances, the reduced line's values and
  // side information) into buffer, and their bytes into the result's
  // panorama; the line counts as consumed. The placed line returned points
  // into buffer.
  PlacedLine placeLine(const orx::ScanLineBase<orx::ScanLinePt>& reduced, const DecodedLine& decoded,
                       SimulationResult& result, LineBuffer& buffer) const;
  // The panorama of the lines placed so far, row by row: panorama from
  // panoramaByColumn.
  void finishPanorama(SimulationResult& result) const;
  // The row angle tables of both halves, for the result's rows.
  void fillRowAngles(SimulationResult& result) const;

 private:
  // Per point of a line: its row (the invalid index when outside the
  // panorama), its half and its theta; and the line's points in runs of
  // one half whose rows follow one another (upwards or downwards), which
  // the placing loop walks without looking at each point's row and half.
  struct Run {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t firstRow;
    std::int32_t rowStep;  // +1 or -1
    std::uint8_t half;
  };
  struct Placement {
    std::vector<std::uint32_t> row;
    std::vector<std::uint8_t> half;
    std::vector<double> cosTheta;
    std::vector<double> sinTheta;
    std::vector<Run> runs;
  };
  void computePlacement();
  // The beam's elevation at each point of a line, for the producer.
  struct Beams {
    std::vector<double> cosElevation;
    std::vector<double> sinElevation;
  };
  void computeBeams();

  const SimulatedRoom& room_;
  SimulationSettings settings_;
  orx::SmartPtr<orx::ScannerHW> hw_;
  orx::SmartPtr<orx::ScanPtCodeInfo> codeInfo_;
  orx::ScanPtCodeInterf codec_;
  std::uint32_t pointsPerLine_ = 0;
  std::uint32_t rows_ = 0;
  std::uint32_t columns_ = 0;
  std::uint32_t suggestedColumns_ = 0;
  double columnRadians_ = 0.0;
  double rowRadians_ = 0.0;
  // Encoder pulses per line.
  std::uint32_t step_ = 0;
  Placement placement_;
  Beams beams_;
  // Per coded value: the intensity (value / 65535 as a float) and its
  // panorama byte.
  std::vector<float> intensityOfValue_;
  std::vector<std::uint8_t> byteOfValue_;
};

// Runs the scan, handing every placed line to sink (if not null); progress
// (if not null) counts the lines handled so far, placed or dropped, so that
// it ends at settings.lines. A failure on any of its threads, or of the
// sink, ends them all and is thrown here: std::bad_alloc when memory runs
// out, std::system_error when a thread cannot be started, the sink's own.
SimulationResult runSimulation(const SimulatedRoom& room, const SimulationSettings& settings,
                               std::atomic<std::uint32_t>* progress, LineSink* sink = nullptr);

}  // namespace orxscan
