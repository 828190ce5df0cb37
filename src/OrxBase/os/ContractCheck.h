// Contract checks: the library's one way to say that a caller broke a rule
// of an interface (a null where an object is required, an index out of
// range, a lock released by a thread that does not hold it).
//
//   if (!ORX_CHECK(calib != nullptr)) return false;  // the documented result
//
// ORX_CHECK evaluates its condition once and yields it. When it is false the
// violation is reported through the debugger output channel as one message,
//   "Contract violated: <condition> (<file>:<line>)"
// and then, while violations stop the program, the process aborts, so that
// the fault is seen where it happens. Violations stop the program in a debug
// build of the library (one built without NDEBUG) and are reported only in a
// release build, where the function goes on with its documented failure
// result. Tests that exercise a failure result set the mode with
// ContractViolationsReportOnly.
//
// Failures that a caller cannot prevent (a missing file, a full disk, a
// malformed record) are not contract violations: they give the documented
// failure result without a report.
#pragma once

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Reports a violated contract; aborts while violations stop the program.
ORXBASE_API void reportContractViolation(const char* condition, const char* file, int line) noexcept;

// Whether a violated contract aborts the process; returns the previous mode.
ORXBASE_API bool setContractViolationsStop(bool stop) noexcept;
ORXBASE_API bool inqContractViolationsStop() noexcept;

// While it lives, contract violations are reported and do not abort.
class ContractViolationsReportOnly {
 public:
  ContractViolationsReportOnly() noexcept : previous_(setContractViolationsStop(false)) {}
  ~ContractViolationsReportOnly() { setContractViolationsStop(previous_); }
  ContractViolationsReportOnly(const ContractViolationsReportOnly&) = delete;
  ContractViolationsReportOnly& operator=(const ContractViolationsReportOnly&) = delete;

 private:
  bool previous_;
};

}  // namespace ORXBASE_NAMESPACE

#define ORX_CHECK(condition)    \
  (static_cast<bool>(condition) \
       ? true                   \
       : (::ORXBASE_NAMESPACE::reportContractViolation(#condition, __FILE__, __LINE__), false))
