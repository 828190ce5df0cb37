// Helpers for the String tests: readable failure messages and short ways to
// state expected texts.
#pragma once

#include <ostream>
#include <string>

#include "OrxBase/os/Utf.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// GoogleTest prints a String as its UTF-8 text in quotes, NIL as NIL.
inline void PrintTo(const String& s, std::ostream* out) {
  if (s.isNil()) {
    *out << "NIL";
    return;
  }
  *out << '"' << utf8FromUtf16(s.view()) << '"' << " (length " << s.length() << ")";
}

// The text of a string as a std::u16string, for comparing with literals.
inline std::u16string textOf(const String& s) { return std::u16string(s.view()); }

// Whether two strings hold the same block (two NILs do too).
inline bool sameBlock(const String& a, const String& b) {
  return a.isNil() == b.isNil() && (a.isNil() || a.str() == b.str());
}

}  // namespace ORXBASE_NAMESPACE
