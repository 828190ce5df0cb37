// CompressedEncoderCalibParams: the calibration of an encoder as a short list
// of cosine terms, the deviation of the calibrated angle from the even one.
//
// The deviation at index i of an encoder of N pulses is the sum over the
// terms of amplitude * cos(2π * frac(frequency * i / N) + phase). The library
// only stores and evaluates the terms; they are produced by the calibration
// of the scanner, outside the library. An empty list means no deviation.
#pragma once

#include <vector>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {

// One cosine term of an encoder deviation.
struct EncoderCalibTerm {
  double amplitude = 0.0;  // radians
  double frequency = 0.0;  // periods per revolution; need not be whole
  double phase = 0.0;      // radians

  bool operator==(const EncoderCalibTerm&) const = default;
};

struct CompressedEncoderCalibParams {
  std::vector<EncoderCalibTerm> terms;

  bool operator==(const CompressedEncoderCalibParams&) const = default;
};

}  // namespace ORXBASE_NAMESPACE
