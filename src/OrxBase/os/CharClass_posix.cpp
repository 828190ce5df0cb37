// The character classes beyond ASCII from the C library's "C.UTF-8" locale.
//
// They come through one locale object that this file creates on first use
// and never hands to setlocale or uselocale, so the process's locale,
// whatever it is or becomes, has no say.
#include <locale.h>
#include <wctype.h>

#include "OrxBase/os/CharClass_p.h"

namespace ORXBASE_NAMESPACE::detail {
namespace {

// The locale object lives as long as the process: a late caller (a static
// destructor, say) must never find it freed.
locale_t unicodeLocale() noexcept {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  return locale;
}

}  // namespace

bool hasUnicodeClass(char16_t c, UnicodeClass kind) noexcept {
  const locale_t locale = unicodeLocale();
  if (locale == nullptr) return false;
  switch (kind) {
    case UnicodeClass::Alnum:
      return iswalnum_l(c, locale) != 0;
    case UnicodeClass::Alpha:
      return iswalpha_l(c, locale) != 0;
    case UnicodeClass::Graph:
      return iswgraph_l(c, locale) != 0;
    case UnicodeClass::Space:
      return iswspace_l(c, locale) != 0;
  }
  return false;
}

bool hasUnicodeCharClassSource() noexcept { return unicodeLocale() != nullptr; }

}  // namespace ORXBASE_NAMESPACE::detail
