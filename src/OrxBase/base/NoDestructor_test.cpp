/*
 * Checks that NoDestructor builds its object from the forwarded arguments, reaches that same
 * object through ->, * and get(), and does not destroy it when the wrapper goes out of scope.
 */
#include "OrxBase/base/NoDestructor.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace ORXBASE_NAMESPACE {
namespace {

struct Counted {
  static inline int destroyed = 0;
  Counted(char c, int n) : letter(c), number(n) {}
  ~Counted() { ++destroyed; }
  char letter;
  int number;
};

static_assert(std::is_trivially_destructible_v<NoDestructor<Counted>>,
              "no exit-time destructor may be registered for a NoDestructor");

TEST(NoDestructor, MakesTheObjectFromItsArgumentsAndNeverDestroysIt) {
  {
    NoDestructor<Counted> object('x', 7);
    EXPECT_EQ(object->letter, 'x');
    EXPECT_EQ((*object).number, 7);
    object->number = 8;
    EXPECT_EQ(object.get()->number, 8);
  }
  // The wrapper's scope has ended here; a plain Counted would have made this 1.
  EXPECT_EQ(Counted::destroyed, 0);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
