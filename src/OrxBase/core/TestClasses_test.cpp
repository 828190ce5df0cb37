/*
 * Defines the descriptors that the hierarchy's ORX_DECLARE_CLASS lines declare, each naming its
 * base.
 */
#include "OrxBase/core/TestClasses_test.h"

namespace ORXBASE_NAMESPACE::testing {

ORX_DEFINE_CLASS(Animal, BaseNode)
ORX_DEFINE_CLASS(Dog, Animal)
ORX_DEFINE_CLASS(Cat, Animal)

}  // namespace ORXBASE_NAMESPACE::testing
