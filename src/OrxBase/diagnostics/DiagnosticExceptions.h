// The diagnostic exceptions: GenerateStackTraceException writes a stack
// trace (StackTrace.h) to the debugger output when it is made, and the five
// locking exceptions report a breach of the lock order of the product's
// scene and main memory allocation. The library's message pumps
// (platform/MessagePumps.h) let four of them pass without ending the loop.
//
// Only a newly made exception writes a trace; its copies (as when it is
// thrown by value and caught) write none. The texts of what() are fixed;
// other programs and logs match them as they stand.
#pragma once

#include <exception>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API GenerateStackTraceException : public std::exception {
 public:
  // Writes a trace with no reason. If writing it throws, the construction
  // throws a plain std::exception instead.
  GenerateStackTraceException();
  // Copies only the std::exception part: no trace.
  GenerateStackTraceException(const GenerateStackTraceException& other) noexcept;
  GenerateStackTraceException& operator=(const GenerateStackTraceException& other) noexcept;
  ~GenerateStackTraceException() override;
};

// The locking exceptions; each writes a trace when it is made, as its base
// does, and its what() gives the text in its comment.

// "Deadlock: performing wait unter a lock!"
class ORXBASE_API LockingException_WaitUnderLock : public GenerateStackTraceException {
 public:
  LockingException_WaitUnderLock() = default;
  LockingException_WaitUnderLock(const LockingException_WaitUnderLock& other) noexcept = default;
  LockingException_WaitUnderLock& operator=(const LockingException_WaitUnderLock& other) noexcept = default;
  ~LockingException_WaitUnderLock() override;
  const char* what() const noexcept override;
};

// "Potential deadlock: performing AllocScene under AllocMain!"
class ORXBASE_API LockingException_AllocSceneUnderAllocMain : public GenerateStackTraceException {
 public:
  LockingException_AllocSceneUnderAllocMain() = default;
  LockingException_AllocSceneUnderAllocMain(const LockingException_AllocSceneUnderAllocMain& other) noexcept = default;
  LockingException_AllocSceneUnderAllocMain& operator=(
      const LockingException_AllocSceneUnderAllocMain& other) noexcept = default;
  ~LockingException_AllocSceneUnderAllocMain() override;
  const char* what() const noexcept override;
};

// "Potential deadlock: performing global AllocScene under AllocScene!"
class ORXBASE_API LockingException_GlobalAllocSceneUnderAllocScene : public GenerateStackTraceException {
 public:
  LockingException_GlobalAllocSceneUnderAllocScene() = default;
  LockingException_GlobalAllocSceneUnderAllocScene(
      const LockingException_GlobalAllocSceneUnderAllocScene& other) noexcept = default;
  LockingException_GlobalAllocSceneUnderAllocScene& operator=(
      const LockingException_GlobalAllocSceneUnderAllocScene& other) noexcept = default;
  ~LockingException_GlobalAllocSceneUnderAllocScene() override;
  const char* what() const noexcept override;
};

// "Deadlock: performing waitForRenderSleep under AllocScene!"
class ORXBASE_API LockingException_WaitForRenderSleepUnderAllocScene : public GenerateStackTraceException {
 public:
  LockingException_WaitForRenderSleepUnderAllocScene() = default;
  LockingException_WaitForRenderSleepUnderAllocScene(
      const LockingException_WaitForRenderSleepUnderAllocScene& other) noexcept = default;
  LockingException_WaitForRenderSleepUnderAllocScene& operator=(
      const LockingException_WaitForRenderSleepUnderAllocScene& other) noexcept = default;
  ~LockingException_WaitForRenderSleepUnderAllocScene() override;
  const char* what() const noexcept override;
};

// "Attempting to perform AllocMainAll under AllocMain!"
class ORXBASE_API LockingException_AllocMainAllUnderAllocMain : public GenerateStackTraceException {
 public:
  LockingException_AllocMainAllUnderAllocMain() = default;
  LockingException_AllocMainAllUnderAllocMain(const LockingException_AllocMainAllUnderAllocMain& other) noexcept =
      default;
  LockingException_AllocMainAllUnderAllocMain& operator=(
      const LockingException_AllocMainAllUnderAllocMain& other) noexcept = default;
  ~LockingException_AllocMainAllUnderAllocMain() override;
  const char* what() const noexcept override;
};

}  // namespace ORXBASE_NAMESPACE
