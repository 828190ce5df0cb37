/*
 * Everything here turns on one side effect: the base's default constructor writes a trace, and the
 * five derived classes add only a text. Copying and assigning go through functions that forward
 * the std::exception part alone.
 */
#include "OrxBase/diagnostics/DiagnosticExceptions.h"

#include "OrxBase/diagnostics/StackTrace.h"

namespace ORXBASE_NAMESPACE {

GenerateStackTraceException::GenerateStackTraceException() {
  try {
    // This trace has no frames, so at most the header goes out. A false result, given when there
    // is no debug information source, is ignored and the exception is still made.
    StackTrace().writeCallstack(0, String::NIL);
  } catch (...) {
    // Leaving a constructor by throwing makes no object, so a throw expression for a derived class
    // ends up raising this exception, which handlers for the diagnostic types do not match.
    throw std::exception();
  }
}

GenerateStackTraceException::GenerateStackTraceException(const GenerateStackTraceException& other) noexcept
    : std::exception(other) {}

GenerateStackTraceException& GenerateStackTraceException::operator=(const GenerateStackTraceException& other) noexcept {
  std::exception::operator=(other);
  return *this;
}

GenerateStackTraceException::~GenerateStackTraceException() = default;

LockingException_WaitUnderLock::~LockingException_WaitUnderLock() = default;
const char* LockingException_WaitUnderLock::what() const noexcept { return "Deadlock: performing wait unter a lock!"; }

LockingException_AllocSceneUnderAllocMain::~LockingException_AllocSceneUnderAllocMain() = default;
const char* LockingException_AllocSceneUnderAllocMain::what() const noexcept {
  return "Potential deadlock: performing AllocScene under AllocMain!";
}

LockingException_GlobalAllocSceneUnderAllocScene::~LockingException_GlobalAllocSceneUnderAllocScene() = default;
const char* LockingException_GlobalAllocSceneUnderAllocScene::what() const noexcept {
  return "Potential deadlock: performing global AllocScene under AllocScene!";
}

LockingException_WaitForRenderSleepUnderAllocScene::~LockingException_WaitForRenderSleepUnderAllocScene() = default;
const char* LockingException_WaitForRenderSleepUnderAllocScene::what() const noexcept {
  return "Deadlock: performing waitForRenderSleep under AllocScene!";
}

LockingException_AllocMainAllUnderAllocMain::~LockingException_AllocMainAllUnderAllocMain() = default;
const char* LockingException_AllocMainAllUnderAllocMain::what() const noexcept {
  return "Attempting to perform AllocMainAll under AllocMain!";
}

}  // namespace ORXBASE_NAMESPACE
