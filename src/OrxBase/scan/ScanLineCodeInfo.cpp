/*
 * Defines the class descriptor, with BaseNode as its base, and the destructor.
 */
#include "OrxBase/scan/ScanLineCodeInfo.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScanLineCodeInfo, BaseNode)

ScanLineCodeInfo::~ScanLineCodeInfo() = default;

}  // namespace ORXBASE_NAMESPACE
