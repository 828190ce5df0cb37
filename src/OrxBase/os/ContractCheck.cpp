// Contract checks: the report and the stop.

#include "OrxBase/os/ContractCheck.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "OrxBase/os/DebugOutput.h"

namespace ORXBASE_NAMESPACE {
namespace {

#ifdef NDEBUG
constexpr bool kStopByDefault = false;
#else
constexpr bool kStopByDefault = true;
#endif

// A reader needs just the flag's value and no other data published with it, so relaxed loads are
// enough.
std::atomic<bool> violationsStop{kStopByDefault};

}  // namespace

void reportContractViolation(const char* condition, const char* file, int line) noexcept {
  char message[512];
  // Longer text is cut to 511 characters and a terminator, so a very long condition can push out
  // its file and line.
  std::snprintf(message, sizeof message, "Contract violated: %s (%s:%d)", condition, file, line);
  outputDebugString(std::string_view(message));
  // Comes after the output, since abort does not return.
  if (violationsStop.load(std::memory_order_relaxed)) std::abort();
}

bool setContractViolationsStop(bool stop) noexcept { return violationsStop.exchange(stop); }

bool inqContractViolationsStop() noexcept { return violationsStop.load(std::memory_order_relaxed); }

}  // namespace ORXBASE_NAMESPACE
