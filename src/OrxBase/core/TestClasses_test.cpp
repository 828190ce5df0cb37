#include "OrxBase/core/TestClasses_test.h"

namespace Orxv4m8p0i23502t0::testing {

ORX_DEFINE_CLASS(Animal, BaseNode)
ORX_DEFINE_CLASS(Dog, Animal)
ORX_DEFINE_CLASS(Cat, Animal)

}  // namespace Orxv4m8p0i23502t0::testing
