// SimulatedScan: one scan through the library's whole road, with a
// simulated scanner in place of the hardware.
//
// A ScannerHW with calibrated mirror and horizontal encoders defines the
// scan; a producer thread measures SimulatedRoom line by line into a
// ScanLineRing (coded distances and phases), and a consumer thread decodes,
// reduces and places every point by its row's theta and its line's
// horizontal angle. The result holds the placed points, a reflectance
// panorama and the row angle tables of both scan halves.
//
// The noise of a line depends only on the seed and the line's number, so a
// run without dropped lines gives the same points for the same seed.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/RowAngleConverterStorage.h"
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
};

struct PlacedPoint {
  float x;
  float y;
  float z;
  float intensity;
};
static_assert(sizeof(PlacedPoint) == 16);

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
  std::vector<PlacedPoint> points;
  // The line number of each consumed line, in the order consumed.
  std::vector<std::uint32_t> consumedLines;
  std::vector<std::uint8_t> panorama;
  Orxv4m8p0i23502t0::SmartPtr<Orxv4m8p0i23502t0::RowAngleConverterStorage> rowAngles;
};

// Runs the scan; progress (if not null) counts the lines handled so far.
SimulationResult runSimulation(const SimulatedRoom& room, const SimulationSettings& settings,
                               std::atomic<std::uint32_t>* progress);

}  // namespace orxscan
