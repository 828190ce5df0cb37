// ScanHalf: the two halves of a scan line, one on either side of the top of
// the mirror's circle. It selects a half and indexes per-half pairs.
#pragma once

namespace Orxv4m8p0i23502t0 {

enum ScanHalf {
  // Rows taken with falling scan line index from the half's first point.
  FirstHalf = 0,
  // Rows taken with rising scan line index from the half's first point.
  SecondHalf = 1,
};

}  // namespace Orxv4m8p0i23502t0
