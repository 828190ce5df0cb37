#include "OrxBase/geometry/EncoderAngleMapperInterface.h"

namespace Orxv4m8p0i23502t0 {

ORX_DEFINE_CLASS(EncoderAngleMapperInterface, BaseNode)

EncoderAngleMapperInterface::~EncoderAngleMapperInterface() = default;

}  // namespace Orxv4m8p0i23502t0
