/*
 * Defines the class descriptors of the scanner-side classes, each directly below BaseNode, and
 * their destructors, which are protected, so outside code cannot delete such objects directly.
 */
#include "OrxBase/hardware/ScannerClasses.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScannerStatus, BaseNode)
ORX_DEFINE_CLASS(ScanStorage, BaseNode)
ORX_DEFINE_CLASS(ScanOperator, BaseNode)
ORX_DEFINE_CLASS(ScanOperation, BaseNode)
ORX_DEFINE_CLASS(ScanCounter, BaseNode)

ScannerStatus::~ScannerStatus() = default;
ScanStorage::~ScanStorage() = default;
ScanOperator::~ScanOperator() = default;
ScanOperation::~ScanOperation() = default;
ScanCounter::~ScanCounter() = default;

}  // namespace ORXBASE_NAMESPACE
