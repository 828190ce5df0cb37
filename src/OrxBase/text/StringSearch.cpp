// String: searching by character class, cutting, shortening paths for
// display, the trailing number of names, replacing, and the backslash escapes.
//
// Edits that keep the characters' places (replacing one character by
// another, decoding escapes, which only ever moves text towards the front)
// work in place on an unshared block; edits that move text around build the
// new text in a new block and swap it in, like appending does.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string_view>

#include "OrxBase/os/CharClass.h"
#include "OrxBase/text/OrxString.h"
#include "OrxBase/text/OrxString_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr auto npos = std::u16string_view::npos;

template <class Predicate>
int findFirst(const String& s, int start, Predicate matches) noexcept {
  const int len = s.length();
  if (start < 0 || start >= len) return -1;
  const char16_t* text = s.str();
  for (int i = start; i < len; ++i) {
    if (matches(text[i])) return i;
  }
  return -1;
}

// The first position in [from, end) of text that holds c, or -1. Skips
// four units at a time while none of them is c.
int findUnit(const char16_t* text, int from, int end, char16_t c) noexcept {
  const std::uint64_t pattern = 0x0001000100010001u * c;
  int i = from;
  while (i + 4 <= end && !detail::hasZeroUnit(detail::loadUnits(text + i) ^ pattern)) i += 4;
  for (; i < end; ++i) {
    if (text[i] == c) return i;
  }
  return -1;
}

// Whether the n units at a and b are equal; needles are short, so a loop
// beats a call.
bool equalUnits(const char16_t* a, const char16_t* b, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The first position >= from where needle (not empty) occurs in text, or -1:
// candidates by their first unit, each then checked whole.
int findText(std::u16string_view text, std::u16string_view needle, int from) noexcept {
  if (needle.size() > text.size()) return -1;
  const int lastStart = static_cast<int>(text.size() - needle.size());
  for (int at = from; at <= lastStart; ++at) {
    at = findUnit(text.data(), at, lastStart + 1, needle[0]);
    if (at < 0) return -1;
    if (equalUnits(text.data() + at + 1, needle.data() + 1, needle.size() - 1)) return at;
  }
  return -1;
}

bool isAlphaNumMark(char16_t c) { return isAlnum(c) || c == u'-' || c == u'.' || c == u'+'; }
bool isSignedDigit(char16_t c) { return isDigit(c) || c == u'-'; }
bool isNumeric(char16_t c) { return isDigit(c) || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E'; }

int checkedLength(std::int64_t length) {
  if (length > INT_MAX) detail::throwBadAllocation();
  return static_cast<int>(length);
}

// --- Trailing numbers ------------------------------------------------------

// Where the trailing run of digits begins (the length when there is none).
int trailingDigitsStart(const char16_t* text, int len) {
  int start = len;
  while (start > 0 && isDigit(text[start - 1])) --start;
  return start;
}

// The value of a run of digits as a 32-bit conversion gives it: saturated
// at 2147483647.
std::int64_t valueOfDigits(const char16_t* digits, int count) {
  std::int64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = value * 10 + (digits[i] - u'0');
    if (value >= INT_MAX) return INT_MAX;
  }
  return value;
}

// The decimal text of value into out (room for 21 characters); its length.
int decimalText(std::int64_t value, char16_t* out) {
  char narrow[24];
  const auto result = std::to_chars(narrow, narrow + sizeof narrow, value);
  const auto count = static_cast<int>(result.ptr - narrow);
  std::copy(narrow, result.ptr, out);
  return count;
}

// --- Escapes -----------------------------------------------------------------

enum class EscapeKind { Converted, Kept, Invalid };

struct Escape {
  EscapeKind kind;
  int units;         // the characters that the sequence takes in the text
  char16_t decoded;  // the character it stands for, when Converted
};

// The sequence that begins with the backslash at text[at]. A backslash at
// the very end, and "\u" without unicode, stay as they are.
Escape readEscape(const char16_t* text, int len, int at, bool unicode) {
  if (at + 1 == len) return {EscapeKind::Kept, 1, 0};
  switch (text[at + 1]) {
    case u'n':
      return {EscapeKind::Converted, 2, u'\n'};
    case u'r':
      return {EscapeKind::Converted, 2, u'\r'};
    case u'"':
      return {EscapeKind::Converted, 2, u'"'};
    case u'\\':
      return {EscapeKind::Converted, 2, u'\\'};
    case u'u': {
      if (!unicode) return {EscapeKind::Kept, 2, 0};
      if (len - at < 6) return {EscapeKind::Invalid, 0, 0};
      unsigned value = 0;
      for (int i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) return {EscapeKind::Invalid, 0, 0};
        value = value << 4 | static_cast<unsigned>(digit);
      }
      return {EscapeKind::Converted, 6, static_cast<char16_t>(value)};
    }
    default:
      return {EscapeKind::Invalid, 0, 0};
  }
}

struct EscapeCheck {
  int invalidAt = -1;  // the backslash of the first invalid sequence, or -1
  bool converts = false;
};

EscapeCheck checkEscapes(const char16_t* text, int len, int first, bool unicode) {
  EscapeCheck check;
  for (int i = first; i < len;) {
    if (text[i] != u'\\') {
      ++i;
      continue;
    }
    const Escape escape = readEscape(text, len, i, unicode);
    if (escape.kind == EscapeKind::Invalid) {
      check.invalidAt = i;
      return check;
    }
    check.converts |= escape.kind == EscapeKind::Converted;
    i += escape.units;
  }
  return check;
}

// Decodes a text that checkEscapes passed, in place; the new length, or -1
// when a decoded NUL ends the text early.
int decodeEscapes(char16_t* text, int len, int first, bool unicode) {
  int out = first;
  bool decodedNul = false;
  for (int in = first; in < len;) {
    if (text[in] != u'\\') {
      text[out++] = text[in++];
      continue;
    }
    const Escape escape = readEscape(text, len, in, unicode);
    if (escape.kind == EscapeKind::Converted) {
      text[out++] = escape.decoded;
      decodedNul |= escape.decoded == u'\0';
    } else {
      for (int i = 0; i < escape.units; ++i) text[out++] = text[in + i];
    }
    in += escape.units;
  }
  text[out] = u'\0';
  return decodedNul ? -1 : out;
}

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

}  // namespace

// ---------------------------------------------------------------------------
// Class searches

int String::findAlphaNum(int start) const noexcept { return findFirst(*this, start, isAlphaNumMark); }
int String::findNonAlphaNum(int start) const noexcept {
  return findFirst(*this, start, [](char16_t c) { return !isAlphaNumMark(c); });
}
int String::findWS(int start) const noexcept {
  return findFirst(*this, start, [](char16_t c) { return !isGraph(c); });
}
int String::findNonWS(int start) const noexcept { return findFirst(*this, start, isGraph); }
int String::findAlpha(int start) const noexcept { return findFirst(*this, start, isAlpha); }
int String::findNonAlpha(int start) const noexcept {
  return findFirst(*this, start, [](char16_t c) { return !isAlpha(c); });
}
int String::findDigit(int start) const noexcept { return findFirst(*this, start, isDigit); }
int String::findNonDigit(int start) const noexcept {
  return findFirst(*this, start, [](char16_t c) { return !isDigit(c); });
}
int String::findSignedDigit(int start) const noexcept { return findFirst(*this, start, isSignedDigit); }
int String::findNonSignedDigit(int start) const noexcept {
  return findFirst(*this, start, [](char16_t c) { return !isSignedDigit(c); });
}
int String::findNumeric(int start) const noexcept { return findFirst(*this, start, isNumeric); }

// ---------------------------------------------------------------------------
// Other searches

int String::find(char16_t c, int start) const noexcept {
  const int len = length();
  if (start < 0 || start >= len) return -1;
  return findUnit(str(), start, len, c);
}

int String::find(const char16_t* text, int start) const noexcept {
  if (text == nullptr || text[0] == u'\0' || start < 0 || start >= length()) return -1;
  return findText(view(), text, start);
}

int String::findLastOf(char16_t c, int start) const noexcept {
  if (start < 0 || start >= length()) return -1;
  const std::size_t found = view().rfind(c);
  return found == npos || found < static_cast<std::size_t>(start) ? -1 : static_cast<int>(found);
}

bool String::startsWith(const String& prefix) const noexcept { return view().starts_with(prefix.view()); }

bool String::endsWith(const String& suffix) const noexcept { return view().ends_with(suffix.view()); }

// ---------------------------------------------------------------------------
// Cutting

String String::substr(int start, int end) const {
  const int len = length();
  if (end < 0 || end > len) end = len;
  start = std::clamp(start, 0, len);
  if (start == 0 && end == len) return *this;
  if (start >= end) return EMPTY;
  char16_t* characters;
  String part = withLength(end - start, characters);
  std::copy(str() + start, str() + end, characters);
  return part;
}

String String::trim(bool leading, bool trailing) const {
  const int len = length();
  if (len == 0) return *this;
  const char16_t* text = str();
  int front = 0;
  int back = len;
  if (leading) {
    while (front < len && isSpace(text[front])) ++front;
  }
  if (trailing) {
    while (back > front && isSpace(text[back - 1])) --back;
  }
  return substr(front, back);
}

void String::eatwhite() {
  const int first = findNonWS(0);
  if (first <= 0) return;
  dropFront(first);
}

String String::shortenString(int maxLen, int headLen) const {
  const int len = length();
  if (len <= maxLen) return *this;
  String head = headLen > 0 ? substr(0, headLen) : EMPTY;
  const int slash = head.findLastOf(u'/', 0);
  if (slash > 1 && slash + 1 < headLen) head = head.substr(0, slash + 1);
  head += u"...";
  const int rest = maxLen - head.length();
  String tail = rest > 0 ? substr(len - rest) : EMPTY;
  const int tailSlash = tail.find(u'/', 0);
  if (tailSlash >= 1) tail = tail.substr(tailSlash);
  return head + tail;
}

// ---------------------------------------------------------------------------
// The trailing number

unsigned String::getIndex() const noexcept {
  const int len = length();
  const int start = trailingDigitsStart(str(), len);
  return static_cast<unsigned>(valueOfDigits(str() + start, len - start));
}

void String::setIndex(unsigned value) {
  String rest = substr(0, trailingDigitsStart(str(), length()));
  if (value != 0) {
    char16_t digits[24];
    rest.write(digits, decimalText(value, digits));
  } else if (rest.length() == 0) {
    rest += u"0";
  }
  *this = std::move(rest);
}

namespace {

// The string with its trailing number stepped by delta, keeping the run's
// width with leading zeros (in front of a minus sign too: x000 - 1 gives
// x0-1); "1" appended where there is no number.
String steppedIndex(const String& s, int delta) {
  const int len = s.length();
  const int start = trailingDigitsStart(s.str(), len);
  if (start == len) return s + u"1";
  const int width = len - start;
  char16_t digits[24];
  const int count = decimalText(valueOfDigits(s.str() + start, width) + delta, digits);
  String stepped = s.substr(0, start);
  if (count < width) stepped += String(u'0', width - count);
  stepped.write(digits, count);
  return stepped;
}

}  // namespace

void String::incrementIndex() { *this = steppedIndex(*this, 1); }

void String::decrementIndex() { *this = steppedIndex(*this, -1); }

// ---------------------------------------------------------------------------
// Replacing

int String::replace(char16_t from, char16_t to) {
  const int len = length();
  const char16_t* first = std::find(str(), str() + len, from);
  if (first == str() + len) return 0;
  if (from == to) return static_cast<int>(std::count(first, str() + len, from));
  const auto at = first - str();
  unshare();
  char16_t* text = value_->str();
  int count = 0;
  for (char16_t* c = text + at; c != text + len; ++c) {
    if (*c != from) continue;
    *c = to;
    ++count;
  }
  value_->setLength(to == u'\0' ? -1 : len);
  return count;
}

int String::replace(const char16_t* needle, const char16_t* replacement) {
  if (needle == nullptr || needle[0] == u'\0') return 0;
  const std::u16string_view text = view();
  const std::u16string_view from(needle);
  const std::u16string_view to = replacement ? std::u16string_view(replacement) : std::u16string_view();
  // The first hits are kept, so that the text is searched once; beyond them
  // the copying finds the rest again.
  constexpr int kKeptHits = 256;
  std::size_t hits[kKeptHits];
  int count = 0;
  const auto step = static_cast<int>(from.size());
  for (int at = findText(text, from, 0); at >= 0; at = findText(text, from, at + step)) {
    if (count < kKeptHits) hits[count] = static_cast<std::size_t>(at);
    ++count;
  }
  if (count == 0) {
    if (isNil()) *this = EMPTY;
    return 0;
  }
  const int len =
      checkedLength(static_cast<std::int64_t>(text.size()) +
                    count * (static_cast<std::int64_t>(to.size()) - static_cast<std::int64_t>(from.size())));
  char16_t* out;
  String replaced = withLength(len, out);
  std::size_t done = 0;
  for (int hit = 0; hit < count; ++hit) {
    const std::size_t at =
        hit < kKeptHits ? hits[hit] : static_cast<std::size_t>(findText(text, from, static_cast<int>(done)));
    out = std::copy(text.begin() + static_cast<std::ptrdiff_t>(done), text.begin() + static_cast<std::ptrdiff_t>(at),
                    out);
    out = std::copy(to.begin(), to.end(), out);
    done = at + from.size();
  }
  std::copy(text.begin() + static_cast<std::ptrdiff_t>(done), text.end(), out);
  *this = std::move(replaced);
  return count;
}

int String::replace(const String& needle, const char16_t* replacement) {
  return replace(needle.isNil() ? nullptr : needle.str(), replacement);
}

int String::replace(const char16_t* needle, const String& replacement) {
  return replace(needle, replacement.isNil() ? nullptr : replacement.str());
}

int String::replace(const String& needle, const String& replacement) {
  return replace(needle.isNil() ? nullptr : needle.str(), replacement.isNil() ? nullptr : replacement.str());
}

// ---------------------------------------------------------------------------
// Escapes

void String::controlsToEsc(bool unicode) {
  const std::u16string_view text = view();
  std::int64_t added = 0;
  for (const char16_t c : text) {
    if (c == u'\n' || c == u'\r' || c == u'"' || c == u'\\')
      added += 1;
    else if (unicode && c > 0x7F)
      added += 5;
  }
  if (added == 0) return;
  char16_t* out;
  String escaped = withLength(checkedLength(static_cast<std::int64_t>(text.size()) + added), out);
  for (const char16_t c : text) {
    switch (c) {
      case u'\n':
        *out++ = u'\\';
        *out++ = u'n';
        continue;
      case u'\r':
        *out++ = u'\\';
        *out++ = u'r';
        continue;
      case u'"':
      case u'\\':
        *out++ = u'\\';
        *out++ = c;
        continue;
      default:
        break;
    }
    if (!unicode || c <= 0x7F) {
      *out++ = c;
      continue;
    }
    *out++ = u'\\';
    *out++ = u'u';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHexDigits[(c >> shift) & 0xF];
  }
  *this = std::move(escaped);
}

int String::escToControls(bool unicode) {
  const int len = length();
  const std::size_t first = view().find(u'\\');
  if (first == npos) return -1;
  const EscapeCheck check = checkEscapes(str(), len, static_cast<int>(first), unicode);
  if (check.invalidAt >= 0) return check.invalidAt;
  if (!check.converts) return -1;
  unshare();
  value_->setLength(decodeEscapes(value_->str(), len, static_cast<int>(first), unicode));
  return -1;
}

}  // namespace ORXBASE_NAMESPACE
