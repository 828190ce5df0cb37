// ScanHalf: the two halves of a scan line, one on either side of the top of
// the mirror's circle. It selects a half and indexes per-half pairs.
#pragma once

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {

enum ScanHalf {
  // Rows taken with falling scan line index from the half's first point.
  FirstHalf = 0,
  // Rows taken with rising scan line index from the half's first point.
  SecondHalf = 1,
};

}  // namespace ORXBASE_NAMESPACE
