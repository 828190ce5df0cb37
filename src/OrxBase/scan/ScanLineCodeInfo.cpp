#include "OrxBase/scan/ScanLineCodeInfo.h"

namespace Orxv4m8p0i23502t0 {

ORX_DEFINE_CLASS(ScanLineCodeInfo, BaseNode)

ScanLineCodeInfo::~ScanLineCodeInfo() = default;

}  // namespace Orxv4m8p0i23502t0
