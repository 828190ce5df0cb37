// Formats whose arguments do not fit: each case must fail to compile (the
// build's text.formatString.rejects tests compile it with one CASE each);
// CASE 0 must compile, so that the harness itself is checked.
#include <cstdint>
#include <string>

#include "OrxBase/text/StringPrintf.h"

using namespace orx;

void formats() {
#if CASE == 0
  (void)formatString(u"%d %u %s %S %c %.2f %p %lld", 1, 2u, String(u"a"), "b", u'c', 3.0, &formats, std::int64_t{4});
#elif CASE == 1
  (void)formatString(u"%d", 1.5);  // a double for an integer
#elif CASE == 2
  (void)formatString(u"%s", "narrow");  // a narrow text for %s
#elif CASE == 3
  (void)formatString(u"%S", u"wide");  // a wide text for %S
#elif CASE == 4
  (void)formatString(u"%d %d", 1);  // too few arguments
#elif CASE == 5
  (void)formatString(u"%d", 1, 2);  // too many arguments
#elif CASE == 6
  (void)formatString(u"%u", -1);  // a signed value for an unsigned conversion
#elif CASE == 7
  (void)formatString(u"%d", std::int64_t{1});  // a 64-bit value for a 32-bit conversion
#elif CASE == 8
  (void)formatString(u"%n", nullptr);  // refused conversion
#elif CASE == 9
  (void)formatString(u"%y", 1);  // unknown conversion
#elif CASE == 10
  (void)formatString(u"%c", 'x');  // a narrow character for %c
#elif CASE == 11
  (void)formatString(u"%d", true);  // a bool
#elif CASE == 12
  (void)formatString(u"%*d", 2.0, 1);  // a width that is not an int
#endif
}
