#include "OrxBase/hardware/ScannerClasses.h"

namespace Orxv4m8p0i23502t0 {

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

}  // namespace Orxv4m8p0i23502t0
