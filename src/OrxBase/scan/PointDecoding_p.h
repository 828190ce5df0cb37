// The kernels behind ScanPtCodeInterf::decodePoints and the choice between
// them. Every kernel gives the same bits as the per-point members; they
// differ only in speed. decodePoints runs the fastest one that this build
// and this processor have, chosen once; the tests and benchmarks set
// another to hold each one against the per-point path and against each
// other.
#pragma once

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE::pointdecoding {

enum class Kernel {
  PerPoint,  // the per-point path for every point; what a build without SSE2 has
  Sse2,      // two values at a time, one point an iteration
  Avx2,      // four values at a time, four points an iteration
};

// Whether this build has kernel and the processor running it can run it.
ORXBASE_API bool isKernelAvailable(Kernel kernel) noexcept;

// The kernel decodePoints runs now.
ORXBASE_API Kernel getKernel() noexcept;

// decodePoints runs kernel from the next call on, in every thread; false,
// and nothing changed, when kernel is not available. Meant for tests and
// benchmarks, which set it while no other thread decodes.
ORXBASE_API bool setKernel(Kernel kernel) noexcept;

// Back to the fastest available kernel.
ORXBASE_API void resetKernel() noexcept;

}  // namespace ORXBASE_NAMESPACE::pointdecoding
