/*
 * Gives the abstract mapper its class descriptor, based on BaseNode, and destructor.
 */
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(EncoderAngleMapperInterface, BaseNode)

EncoderAngleMapperInterface::~EncoderAngleMapperInterface() = default;

}  // namespace ORXBASE_NAMESPACE
