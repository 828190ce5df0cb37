// Numbers that + would take for characters: each case must fail to compile
// (the build's text.String.plusRejects tests compile it with one CASE each);
// CASE 0 must compile, so that the harness itself is checked.
#include "OrxBase/text/OrxString.h"

using namespace orx;

enum Plain { kPlainValue = 65 };

void appends(String& s) {
#if CASE == 0
  s = s + u'A';  // the character
  s = u'A' + s;
  s = s + u"text" + s;
  s += 65;  // the text of the number
  s << 65 << 'A';
#elif CASE == 1
  s = s + 65;  // an int
#elif CASE == 2
  s = 65 + s;
#elif CASE == 3
  s = s + 'A';  // a narrow character
#elif CASE == 4
  s = s + 65u;  // an unsigned
#elif CASE == 5
  s = s + 1.5;  // a double
#elif CASE == 6
  s = s + true;  // a bool
#elif CASE == 7
  s = s + kPlainValue;  // an unscoped enumeration
#elif CASE == 8
  s = s + static_cast<unsigned short>(65);  // the same type as char16_t, but a number
#endif
}
