#include "OrxBase/diagnostics/DiagnosticExceptions.h"

#include "OrxBase/diagnostics/StackTrace.h"

namespace Orxv4m8p0i23502t0 {

GenerateStackTraceException::GenerateStackTraceException() {
  try {
    StackTrace().writeCallstack(0, String::NIL);
  } catch (...) {
    throw std::exception();
  }
}

GenerateStackTraceException::GenerateStackTraceException(const GenerateStackTraceException& other) noexcept
    : std::exception(other) {}

GenerateStackTraceException& GenerateStackTraceException::operator=(
    const GenerateStackTraceException& other) noexcept {
  std::exception::operator=(other);
  return *this;
}

GenerateStackTraceException::~GenerateStackTraceException() = default;

#define ORX_DEFINE_LOCKING_EXCEPTION(Name, text) \
  Name::~Name() = default;                       \
  const char* Name::what() const noexcept { return text; }

ORX_DEFINE_LOCKING_EXCEPTION(LockingException_WaitUnderLock, "Deadlock: performing wait unter a lock!")
ORX_DEFINE_LOCKING_EXCEPTION(LockingException_AllocSceneUnderAllocMain,
                             "Potential deadlock: performing AllocScene under AllocMain!")
ORX_DEFINE_LOCKING_EXCEPTION(LockingException_GlobalAllocSceneUnderAllocScene,
                             "Potential deadlock: performing global AllocScene under AllocScene!")
ORX_DEFINE_LOCKING_EXCEPTION(LockingException_WaitForRenderSleepUnderAllocScene,
                             "Deadlock: performing waitForRenderSleep under AllocScene!")
ORX_DEFINE_LOCKING_EXCEPTION(LockingException_AllocMainAllUnderAllocMain,
                             "Attempting to perform AllocMainAll under AllocMain!")

#undef ORX_DEFINE_LOCKING_EXCEPTION

}  // namespace Orxv4m8p0i23502t0
