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

namespace Orxv4m8p0i23502t0 {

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

#define ORX_DECLARE_LOCKING_EXCEPTION(Name)                         \
  class ORXBASE_API Name : public GenerateStackTraceException {     \
   public:                                                          \
    Name() = default;                                               \
    Name(const Name& other) noexcept = default;                     \
    Name& operator=(const Name& other) noexcept = default;          \
    ~Name() override;                                               \
    const char* what() const noexcept override;                     \
  };

// "Deadlock: performing wait unter a lock!"
ORX_DECLARE_LOCKING_EXCEPTION(LockingException_WaitUnderLock)
// "Potential deadlock: performing AllocScene under AllocMain!"
ORX_DECLARE_LOCKING_EXCEPTION(LockingException_AllocSceneUnderAllocMain)
// "Potential deadlock: performing global AllocScene under AllocScene!"
ORX_DECLARE_LOCKING_EXCEPTION(LockingException_GlobalAllocSceneUnderAllocScene)
// "Deadlock: performing waitForRenderSleep under AllocScene!"
ORX_DECLARE_LOCKING_EXCEPTION(LockingException_WaitForRenderSleepUnderAllocScene)
// "Attempting to perform AllocMainAll under AllocMain!"
ORX_DECLARE_LOCKING_EXCEPTION(LockingException_AllocMainAllUnderAllocMain)

#undef ORX_DECLARE_LOCKING_EXCEPTION

}  // namespace Orxv4m8p0i23502t0
