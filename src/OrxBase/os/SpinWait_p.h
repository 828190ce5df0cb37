// Helpers of the seam's spin-waits: a thread that expects another to finish
// within a few microseconds looks again a number of times before it sleeps,
// because sleeping and being woken costs far more.
#pragma once

#include <thread>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {

// Tells the CPU that this is a spin-wait loop: it saves power and lets the
// other hardware thread of the core run.
inline void pauseCpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// On a machine with a single CPU, spinning only takes time from the thread
// that is waited for.
inline bool isSpinningUseful() {
  static const bool useful = std::thread::hardware_concurrency() > 1;
  return useful;
}

}  // namespace ORXBASE_NAMESPACE
