// The scanner-side classes that the suite's scanner modules implement: the
// scanner's status, the storage of scans, the operator that runs a scanner,
// one operation of it and the scan counter. This library registers their
// class descriptors, so that every module sees them in one class forest, and
// gives them nothing else: their members belong to the modules that derive
// from them. Like every descriptor of the library, theirs create no objects.
#pragma once

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScannerStatus : public BaseNode {
  ORX_DECLARE_CLASS(ScannerStatus)
 protected:
  ScannerStatus() noexcept = default;
  ~ScannerStatus() override;
};

class ORXBASE_API ScanStorage : public BaseNode {
  ORX_DECLARE_CLASS(ScanStorage)
 protected:
  ScanStorage() noexcept = default;
  ~ScanStorage() override;
};

class ORXBASE_API ScanOperator : public BaseNode {
  ORX_DECLARE_CLASS(ScanOperator)
 protected:
  ScanOperator() noexcept = default;
  ~ScanOperator() override;
};

class ORXBASE_API ScanOperation : public BaseNode {
  ORX_DECLARE_CLASS(ScanOperation)
 protected:
  ScanOperation() noexcept = default;
  ~ScanOperation() override;
};

class ORXBASE_API ScanCounter : public BaseNode {
  ORX_DECLARE_CLASS(ScanCounter)
 protected:
  ScanCounter() noexcept = default;
  ~ScanCounter() override;
};

}  // namespace ORXBASE_NAMESPACE
