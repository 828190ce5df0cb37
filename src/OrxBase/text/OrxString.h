// String: the library's text type, a shared copy-on-write string of UTF-16
// code units (char16_t).
//
// A String is one pointer wide. Its characters live in a StringVal block that
// copies share through an atomic reference count, so copying a String costs
// one atomic increment; a holder that changes the text in place first takes a
// private copy of a shared block (unshare). Appending never changes a block:
// it builds a new block of exactly the new length and swaps it in.
//
// A String may be NIL (no block at all), which is a value of its own, distinct
// from the empty text EMPTY: both have length 0 and read as "", but NIL
// compares unequal to, and less than, every other string, EMPTY included.
//
// Each block can also keep a narrow copy of its text (UTF-8, the library's
// "system code page"), made on request and cached, so that every copy of the
// string shares it. Copies of one string may be read on several threads at
// once, narrow copy and length included: both are published atomically. A
// single String object, and a block that only one String holds, is changed by
// one thread at a time.
//
// StringBuffer lends out a writable C-style buffer (wide or narrow) whose
// content becomes the string's text when the StringBuffer is destroyed:
//
//   String name;
//   readName(name.buffer(260), 260);       // text up to the first NUL
//
// Lengths and positions are 32-bit ints; -1 means "up to the NUL", "unknown"
// or "not found" as each operation says. Character access is not range
// checked: callers keep their indexes within the text.
//
// Memory comes from the C heap; when it runs out the operations throw
// std::bad_alloc (what() is "bad allocation") and the string keeps the block
// it had.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class Module;

class String;
class StringBuffer;
namespace detail {
struct StringFormatAccess;
struct CheckedPrintf;
}  // namespace detail

// The shared block of a String: the reference count, the length (or -1 while
// it is unknown), the cached narrow copy and, right behind these fields, the
// characters with their NUL terminator. The block has room for a number of
// characters fixed when it is made; it never grows and does not record that
// room, so whatever makes a block fills it at once. Its sole holder may drop
// characters off the front of its text (the extraction operators do, so
// that reading n values off one string costs time in proportion to n): the
// text then starts that many characters into the room.
class ORXBASE_API StringVal {
 public:
  // A new block with count 1 holding len characters of text (len -1: up to
  // its NUL; one NUL at the end of a counted text is dropped), room for
  // capacity characters (-1: len) and no narrow copy.
  static StringVal* construct(const char16_t* text, int len, int capacity);
  // A new block with count 1 holding the narrow (UTF-8) text converted, or
  // null when it yields no characters at all: a counted text of length 0 (a
  // single NUL counts as 0). len -1 converts up to the NUL, so the empty text
  // gives an empty block. Invalid UTF-8 becomes U+FFFD.
  static StringVal* construct(const char* text, int len, int capacity);

  // A new block with count 1 holding this block's text followed by exactly n
  // characters of text (n -1: up to its NUL), room for exactly that. This
  // block is not changed and keeps its count.
  StringVal* concatenation(const char16_t* text, int n) const;

  void ref() noexcept { refCount_.fetch_add(1, std::memory_order_relaxed); }
  // Drops a reference; the last one releases the block and its narrow copy
  // and returns true.
  bool unref() noexcept {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    destruct(this);
    return true;
  }

  // The number of characters before the terminator. When the text may have
  // been changed through operator[], finds it again and drops the narrow copy,
  // which no longer matches.
  int length() const noexcept {
    const std::int32_t len = length_.load(std::memory_order_acquire);
    return len >= 0 ? len : resolveLength();
  }
  // The stored length as it is: -1 while it is unknown.
  int lazyLength() const noexcept {
    const std::int32_t len = length_.load(std::memory_order_acquire);
    return len >= 0 ? len : -1;
  }
  // Plain read, for diagnostics.
  unsigned inqRefCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

  const char16_t* stringValue() const noexcept { return str(); }
  const char16_t* str() const noexcept { return reinterpret_cast<const char16_t*>(this + 1) + front_; }
  char16_t at(int index) const noexcept { return str()[index]; }
  // A writable character: the length becomes unknown, since the caller may
  // write a NUL. Only the sole holder of a block may write.
  char16_t& operator[](int index) noexcept {
    length_.store(kUnknownLength, std::memory_order_relaxed);
    return str()[index];
  }

  // The text as NUL-terminated UTF-8, cached in the block. The empty text
  // gives a static "" that is not cached. The pointer stays valid until the
  // text is changed through operator[] and its length is next found, or the
  // block is released.
  const char* stringAnsi() const;

 private:
  friend class String;
  friend class StringBuffer;

  // The length while the text may have changed, and while one thread finds
  // it again (the others wait for that thread to publish it).
  static constexpr std::int32_t kUnknownLength = -1;
  static constexpr std::int32_t kResolvingLength = -2;

  StringVal(std::int32_t len) noexcept : refCount_(1), length_(len), ansi_(nullptr), front_(0) {}
  ~StringVal() = default;
  StringVal(const StringVal&) = delete;
  StringVal& operator=(const StringVal&) = delete;

  // Room for capacity characters and the terminator; throws when there is
  // no memory.
  static void* allocate(int capacity);
  // Initialises the block in memory from allocate (null memory: null) with
  // exactly len characters of text, terminated.
  static StringVal* construct(void* memory, const char16_t* text, int len);
  // A block of room capacity, count 1, length 0, terminated at 0: for the
  // operations that write the characters themselves and then setLength.
  static StringVal* constructEmpty(int capacity);
  // Makes the header of a block in memory from allocate whose characters
  // (len of them, terminated) are written already.
  static StringVal* constructAround(void* memory, int len) noexcept;
  // The characters of a block's memory before its header is made.
  static char16_t* charactersOf(void* memory) noexcept;
  // Releases the narrow copy and the block, whatever the count.
  static void destruct(StringVal* block) noexcept;

  char16_t* str() noexcept { return reinterpret_cast<char16_t*>(this + 1) + front_; }
  // For a block's sole holder after it wrote the characters itself: -1 when
  // the terminator has to be found again. Drops the narrow copy.
  void setLength(int len) noexcept;
  int resolveLength() const noexcept;

  std::atomic<std::uint32_t> refCount_;
  mutable std::atomic<std::int32_t> length_;
  mutable std::atomic<char*> ansi_;
  // Characters dropped off the front of the room (see dropFront).
  std::int32_t front_;
};

// See the top of this file.
class ORXBASE_API String {
 public:
  // The string with no block; needs no construction.
  static const String NIL;
  // The empty text; created first thing in the library's start-up.
  static const String EMPTY;
  // What operator[] gives for a NIL string. Starts as U+0007; writes to it
  // change only it.
  static char16_t outOfRange;

  // The text with the id from a module's string table: from its resource
  // module (its language module) first, else from the module itself, in the
  // thread's language; "Error loading string resource!" when neither has it.
  // An empty text gives EMPTY. (Defined with the module registry, core/.)
  static String loadFromResource(std::uint32_t id, const Module& module);

  constexpr String() noexcept = default;
  // NIL for a null pointer, otherwise exactly the text.
  String(const char16_t* text) : value_(text ? StringVal::construct(text, -1, -1) : nullptr) {}
  // len characters of text (-1: up to the NUL; one NUL at the end is dropped).
  String(const char16_t* text, int len) : value_(text ? StringVal::construct(text, len, -1) : nullptr) {}
  // The narrow (UTF-8) text converted; NIL for a null pointer.
  String(const char* text) : value_(text ? StringVal::construct(text, -1, -1) : nullptr) {}
  // The characters of a view, read as a counted text (one NUL at its end is
  // dropped). A view is always a text: an empty one gives the empty text,
  // never NIL.
  String(std::u16string_view text);
  // The UTF-8 bytes of a view converted, read as a counted text (invalid
  // UTF-8 becomes U+FFFD); an empty view gives the empty text, never NIL.
  String(std::string_view text);
  // n copies of c. n = 0 gives the empty text, not NIL; so does c = NUL.
  String(char16_t c, int n);

  String(const String& other) noexcept : value_(other.value_) {
    if (value_) value_->ref();
  }
  String(String&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  ~String() {
    if (value_) value_->unref();
  }

  // Self-assignment is safe: the new reference is taken first.
  String& operator=(const String& other) noexcept {  // NOLINT(bugprone-unhandled-self-assignment)
    takeOverDataFrom(other);
    return *this;
  }
  String& operator=(String&& other) noexcept {
    StringVal* previous = value_;
    value_ = other.value_;
    other.value_ = nullptr;
    if (previous) previous->unref();
    return *this;
  }
  // A new block with the text; NIL for a null pointer.
  String& operator=(const char16_t* text) {
    adopt(text ? StringVal::construct(text, -1, -1) : nullptr);
    return *this;
  }

  bool isNil() const noexcept { return value_ == nullptr; }
  int length() const noexcept { return value_ ? value_->length() : 0; }
  // The characters, NUL-terminated; EMPTY's for NIL, never null.
  const char16_t* str() const noexcept { return (value_ ? value_ : EMPTY.value_)->str(); }
  operator const char16_t*() const noexcept { return str(); }
  std::u16string_view view() const noexcept { return std::u16string_view(str(), static_cast<std::size_t>(length())); }
  // The characters as a range, for range-for and the standard algorithms
  // (empty for NIL). Read-only: writing goes through operator[].
  const char16_t* begin() const noexcept { return str(); }
  const char16_t* end() const noexcept { return str() + length(); }
  // The number of holders of the block; 0 for NIL. For diagnostics.
  unsigned inqRefCount() const noexcept { return value_ ? value_->inqRefCount() : 0; }

  // Reads a character; index 0 of NIL reads EMPTY's terminator.
  char16_t at(int index) const noexcept { return str()[index]; }
  char16_t operator[](int index) const noexcept { return str()[index]; }
  // A writable character: unshares the block and makes its length unknown,
  // so writing a NUL shortens the text. NIL gives outOfRange.
  char16_t& operator[](int index) {
    if (value_ == nullptr) return outOfRange;
    unshare();
    return (*value_)[index];
  }

  // Appending: a NIL argument (or null text) changes nothing; appending to
  // NIL shares the other string's block (or makes one of the text).
  String& operator+=(const String& other);
  String& operator+=(const char16_t* text);
  String& operator<<(const String& other) { return *this += other; }
  String& operator<<(const char16_t* text) { return *this += text; }
  // Appends exactly n characters of text (-1: up to its NUL), NULs among
  // them included; to NIL, one NUL at the end of the n is dropped.
  void write(const char16_t* text, int n);

  // The text as NUL-terminated UTF-8 (see StringVal::stringAnsi); null for NIL.
  const char* stringAnsi() const { return value_ ? value_->stringAnsi() : nullptr; }

  // A buffer lender for this string: see StringBuffer. With copy, the buffers
  // start with the current text, and size is raised to the text's length.
  StringBuffer buffer(int size, bool copy = false);

  // Ordinal comparison, one code unit at a time: -1, 0 or 1. NIL is less than
  // every other string. The non-const forms merge: when the texts are equal
  // and the blocks differ, this string takes the other's block.
  int compare(const String& other) const noexcept;
  int compare(const String& other) noexcept;
  // A null pointer is equal to NIL and less than every other string.
  int compare(const char16_t* text) const noexcept;
  int compare(const char16_t* text) noexcept { return static_cast<const String*>(this)->compare(text); }
  int compare(char16_t c) const noexcept;
  // The same with A-Z folded to a-z (no other character is folded); the
  // result is the difference of the first folded units that differ.
  int compareIgnoreCase(const String& other) const noexcept;
  int compareIgnoreCase(const char16_t* text) const noexcept;
  int compareIgnoreCase(char16_t c) const noexcept;
  // Equal texts (NIL equals only NIL). The non-const form merges like compare.
  bool compareEquality(const String& other) const noexcept;
  bool compareEquality(const String& other) noexcept;

  friend bool operator==(const String& a, const String& b) noexcept { return a.compareEquality(b); }
  friend bool operator==(const String& a, const char16_t* b) noexcept { return a.compare(b) == 0; }
  // The same characters; a view is always a text, so NIL equals none.
  friend bool operator==(const String& a, std::u16string_view b) noexcept { return !a.isNil() && a.view() == b; }
  friend std::strong_ordering operator<=>(const String& a, const String& b) noexcept { return a.compare(b) <=> 0; }
  friend std::strong_ordering operator<=>(const String& a, const char16_t* b) noexcept { return a.compare(b) <=> 0; }

  // --- Searching (StringSearch.cpp) -------------------------------------
  // The class searches: the first position p >= start, p < length, whose
  // character is in the class; -1 if start is out of range or there is none.
  // "Alphanumeric" is a letter, a digit or one of - . +; "white space" is
  // every character that is not graphic; "numeric" is a digit or one of
  // . + - e E. The classes are those of os/CharClass.h.
  int findAlphaNum(int start = 0) const noexcept;
  int findNonAlphaNum(int start = 0) const noexcept;
  int findWS(int start = 0) const noexcept;
  int findNonWS(int start = 0) const noexcept;
  int findAlpha(int start = 0) const noexcept;
  int findNonAlpha(int start = 0) const noexcept;
  int findDigit(int start = 0) const noexcept;
  int findNonDigit(int start = 0) const noexcept;
  int findSignedDigit(int start = 0) const noexcept;
  int findNonSignedDigit(int start = 0) const noexcept;
  int findNumeric(int start = 0) const noexcept;

  // The first position >= start holding c, or where text occurs; -1 if start
  // is out of range, text is null or empty, or there is none.
  int find(char16_t c, int start = 0) const noexcept;
  int find(const char16_t* text, int start = 0) const noexcept;
  // The last position >= start holding c; -1 if start is out of range or
  // there is none.
  int findLastOf(char16_t c, int start = 0) const noexcept;
  // Whether the text begins (ends) with prefix exactly; true for an empty or
  // NIL prefix, false when it is longer than the text.
  bool startsWith(const String& prefix) const noexcept;
  bool endsWith(const String& suffix) const noexcept;

  // --- Cutting (StringSearch.cpp) ---------------------------------------
  // The characters from start up to, not including, end; end < 0 or past the
  // text means the length, start is clamped to the text. An empty range
  // gives EMPTY; the whole text gives a copy of this string (NIL for NIL).
  String substr(int start, int end = -1) const;
  // Without the leading and/or trailing space characters; an empty or NIL
  // string comes back as it is, an all-blank one as EMPTY.
  String trim(bool leading = true, bool trailing = true) const;
  // Removes everything before the first graphic character; a string without
  // one stays as it is.
  void eatwhite();
  // A copy for display of at most maxLen characters: the first headLen
  // characters (cut after their last "/"), "...", then the end of the text
  // from a "/" on where it has one. C:/data/projects/2011/scans/site4/
  // scan001.dat with 30 and 10 gives C:/data/.../site4/scan001.dat.
  String shortenString(int maxLen, int headLen) const;

  // --- The trailing number (StringSearch.cpp) ---------------------------
  // The index of a string is the number that its trailing run of digits
  // forms (0 without one; runs beyond 2147483647 read as that).
  unsigned getIndex() const noexcept;
  // Replaces the trailing digits with value (nothing for 0, unless that
  // leaves the string empty: then "0").
  void setIndex(unsigned value);
  // Steps the trailing number, keeping the run's width with leading zeros:
  // Scan009 -> Scan010, Scan99 -> Scan100, x0 -> x-1 (decrement). Without
  // trailing digits both append "1".
  void incrementIndex();
  void decrementIndex();

  // --- Replacing (StringSearch.cpp) -------------------------------------
  // Every from becomes to, in place; the number of replacements.
  int replace(char16_t from, char16_t to);
  // Every non-overlapping occurrence of needle, leftmost first, becomes
  // replacement (null or NIL: removed); the number of replacements. A null,
  // empty or NIL needle changes nothing. A NIL string becomes EMPTY.
  int replace(const char16_t* needle, const char16_t* replacement);
  int replace(const String& needle, const char16_t* replacement);
  int replace(const char16_t* needle, const String& replacement);
  int replace(const String& needle, const String& replacement);

  // --- Escapes (StringSearch.cpp) ---------------------------------------
  // Line feed, carriage return, double quote and backslash become \n, \r, \"
  // and \\; with unicode, every code unit above U+007F becomes \uXXXX
  // (capital hexadecimal digits). Nothing else is escaped.
  void controlsToEsc(bool unicode);
  // The reverse (\u takes four hexadecimal digits of either case, and only
  // with unicode; without it "\u" stays as it is; so does a backslash at the
  // very end). -1 when everything converted or there was nothing to do;
  // otherwise the position of the backslash of the first invalid sequence,
  // the text left exactly as it was.
  int escToControls(bool unicode);

  // --- Text forms (StringFormat.cpp) ------------------------------------
  // The string doubles as a text stream: << (and its synonym +=) appends the
  // text form of a value, >> takes a value's text off the front and leaves
  // the remainder. Records print themselves and read themselves back with
  // these, and other programs read the same texts, so the forms are fixed to
  // the character. Nothing here depends on the process locale.
  //
  // Integers are plain decimals: a leading "-" for negative values, no fill,
  // no grouping. A char (signed char) and an unsigned char are numbers too
  // (65, not "A"); a char16_t is the character itself, and a NUL character
  // appends nothing but makes NIL the empty text. bool is "true" or "false".
  String& operator+=(bool value);
  String& operator+=(char16_t c);
  String& operator+=(char value);
  String& operator+=(signed char value);
  String& operator+=(unsigned char value);
  String& operator+=(short value);
  String& operator+=(unsigned short value);
  String& operator+=(int value);
  String& operator+=(unsigned value);
  String& operator+=(long value);
  String& operator+=(unsigned long value);
  String& operator+=(long long value);
  String& operator+=(unsigned long long value);
  // The adaptive decimal form: 8 significant digits below 1; from 1 on, the
  // digits of the integer part and 8 or 9 more, never an exponent (every
  // finite double is written out in full, 1e300 with its 301 digits). 0 is
  // "0" (-0.0 "-0"); an exponent has a sign and at least three digits
  // (1e-005); the decimal point is always a full stop. Infinities are "inf"
  // and "-inf", every NaN is "nan"; the floating reader reads them back.
  String& operator+=(double value);
  // The same for a float's digits: 4 significant digits below 1, from 1 on
  // the integer part and 4 or 5 more (12345.678f gives 12345.67773).
  String& operator+=(float value);

  String& operator<<(bool value) { return *this += value; }
  String& operator<<(char16_t c) { return *this += c; }
  String& operator<<(char value) { return *this += value; }
  String& operator<<(signed char value) { return *this += value; }
  String& operator<<(unsigned char value) { return *this += value; }
  String& operator<<(short value) { return *this += value; }
  String& operator<<(unsigned short value) { return *this += value; }
  String& operator<<(int value) { return *this += value; }
  String& operator<<(unsigned value) { return *this += value; }
  String& operator<<(long value) { return *this += value; }
  String& operator<<(unsigned long value) { return *this += value; }
  String& operator<<(long long value) { return *this += value; }
  String& operator<<(unsigned long long value) { return *this += value; }
  String& operator<<(double value) { return *this += value; }
  String& operator<<(float value) { return *this += value; }

  // Pointers other than wide text would silently become bool ("true"): a
  // narrow literal is a mistake here, not a text. wchar_t and char32_t would
  // become numbers; the library's character is char16_t.
  template <class T>
  String& operator+=(const T*) = delete;
  template <class T>
  String& operator<<(const T*) = delete;
  String& operator+=(wchar_t) = delete;
  String& operator<<(wchar_t) = delete;
  String& operator+=(char32_t) = delete;
  String& operator<<(char32_t) = delete;

  // Extraction never throws for bad text and never reads past the text; a
  // missing value reads as 0, 0.0, false, NUL or an empty token. It costs
  // time in proportion to what it takes off, not to the remainder: a string
  // that holds its block alone keeps it and drops the front (a shared block
  // is copied once, as every change of a shared text is).
  //
  // Integers: the value starts at the first letter, digit, "-", "." or "+"
  // (nothing there: 0, and the string becomes EMPTY). From there an optional
  // sign and decimal digits are read, saturating at the limits of the signed
  // conversion (32 bits for int and the smaller types, 64 bits for long and
  // long long, which are 64-bit here); no digits read as 0. The remainder
  // starts at the first character from the value's start that is neither a
  // digit nor "-" (for unsigned and unsigned char: not a digit), so "+5"
  // reads 5 and stays "+5", "1.5" reads 1 and leaves ".5", and "abc 12"
  // reads 0 and stays as it is: a caller that loops stops on its own count
  // or on an empty string. Unsigned targets take the signed conversion's bit
  // pattern ("-5" gives 4294967291), short, char and unsigned char its low
  // bits.
  String& operator>>(int& value);
  String& operator>>(long& value);
  String& operator>>(long long& value);
  String& operator>>(unsigned& value);
  String& operator>>(unsigned long& value);
  String& operator>>(unsigned long long& value);
  String& operator>>(short& value);
  String& operator>>(unsigned short& value);
  String& operator>>(char& value);
  String& operator>>(signed char& value);
  String& operator>>(unsigned char& value);
  // Floating: from the same start, what the C library's strtod reads in the
  // C locale (sign, digits with an optional "." and fraction, an optional
  // exponent; also inf, infinity, nan, nan(...) and hexadecimal 0x forms);
  // the remainder starts where that stopped. Nothing readable: 0.0, and the
  // string keeps its text from the start on. Out of range: +-inf or +-0. A
  // float is read as a double and rounded.
  String& operator>>(double& value);
  String& operator>>(float& value);
  // bool: from the same start, "true" or "false" in any letter case (taken
  // off); another word reads false and leaves the string as it is; a number
  // reads true when it is not 0, and only its first character is taken off
  // ("12" leaves "2").
  String& operator>>(bool& value);
  // The first graphic character (see findNonWS), taken off with everything
  // before it; none: NUL, and the string becomes EMPTY.
  String& operator>>(char16_t& c);
  // A token. Quoted (the text starts with "): the text up to the next " that
  // no backslash precedes, without the quotes and with its backslashes kept;
  // the remainder follows the closing quote (no closing quote: everything
  // after the opening one, and the string becomes EMPTY). Otherwise the text
  // up to the first line feed, which is taken off too (a carriage return
  // before it stays in the token). Otherwise, and for NIL, the whole string
  // (its block shared), and the string becomes EMPTY. White space is not
  // skipped.
  String& operator>>(String& token);

 private:
  friend class StringBuffer;
  friend struct detail::StringFormatAccess;
  friend struct detail::CheckedPrintf;

  // The formatting primitive of the library's diagnostic messages (reached
  // through formatString, StringPrintf.h, which checks the values against
  // the format): replaces the text with the values
  // formatted by the C printf rules with the Windows conventions of a wide
  // format: %s and %c take wide (char16_t) text and characters, %S and %C
  // narrow (UTF-8) ones; h forces narrow, l and w wide. The argument sizes
  // are this platform's (%ld a long, %zu a size_t; I64, I32 and I as well).
  // Exponents have at least three digits, as in the adaptive form; inf and
  // nan are written as C writes them, but a NaN without a sign; with L the
  // argument is this platform's long double, and its value is formatted
  // with a double's precision, as the Windows runtime's long double is a
  // double; %p is 16 capital hexadecimal digits; %n writes nothing. An
  // unknown conversion is copied as it stands. The text is cut at 32768
  // characters (a NUL among the values ends it).
  void printf_apply(const char16_t* format, ...);

  // Holds a block that already carries the reference for this string.
  struct Adopt {};
  String(StringVal* block, Adopt) noexcept : value_(block) {}

  // A new string of exactly len characters, terminated, which the caller
  // writes at once through characters.
  static String withLength(int len, char16_t*& characters);
  // Replaces the block with one that carries its reference already.
  void adopt(StringVal* block) noexcept {
    StringVal* previous = value_;
    value_ = block;
    if (previous) previous->unref();
  }
  // Shares the other's block (NIL if it is NIL) and releases the own one;
  // the reference is taken first, so self-assignment changes nothing.
  void takeOverDataFrom(const String& other) noexcept {
    if (other.value_) other.value_->ref();
    adopt(other.value_);
  }
  // What *this = substr(count) gives, in time independent of the length
  // where this string holds its block alone: the block then drops the count
  // characters off its front (and its narrow copy) instead of copying the
  // rest into a new block.
  void dropFront(int count);
  // The one place of copy-on-write: gives a shared block's holder a private
  // copy of the text. Every member that changes characters in place calls it
  // first. A sole holder (or NIL) keeps what it has.
  void unshare();

  StringVal* value_ = nullptr;
};

static_assert(sizeof(String) == sizeof(void*), "String is exactly one pointer wide");

// Free forms of appending, each returning a new String.
ORXBASE_API String operator+(const String& a, const String& b);
ORXBASE_API String operator+(const char16_t* a, const String& b);
ORXBASE_API String operator+(const String& a, const char16_t* b);
ORXBASE_API String operator+(const String& a, char16_t c);
ORXBASE_API String operator+(char16_t c, const String& b);
// A number is not a character: s + 65 would append U+0041 where s += 65
// appends "65". + takes char16_t as its only character; the text of a
// number is appended with += or <<.
template <class T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
    (!std::is_same_v<T, char16_t>)String operator+(const String& a, T value) = delete;
template <class T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
    (!std::is_same_v<T, char16_t>)String operator+(T value, const String& b) = delete;

// A writable C-style buffer whose content becomes a String's text: see
// String::buffer. Converting it to char16_t* (or char*) hands out a buffer of
// size usable characters (bytes) plus a terminator, NUL-filled at both ends
// or, with copy, holding the string's text (narrow: its UTF-8; a narrow
// buffer is made large enough for all of it). Converting again releases the
// previous buffer. When the StringBuffer is destroyed, the last buffer's text
// up to its first NUL (narrow: converted from UTF-8) replaces the string's
// text; without a buffer handed out the string is unchanged. Destruction
// allocates nothing: the block that receives the text is made with the
// buffer.
class ORXBASE_API StringBuffer {
 public:
  // Copies the target, size and flags but not the buffer: the copy has none.
  StringBuffer(const StringBuffer& other) noexcept
      : target_(other.target_), size_(other.size_), wide_(other.wide_), copy_(other.copy_) {}
  StringBuffer& operator=(const StringBuffer&) = delete;
  ~StringBuffer();

  operator char16_t*();
  operator char*();

  int getSize() const noexcept { return size_; }
  bool isCopy() const noexcept { return copy_; }

 private:
  friend class String;
  StringBuffer(String* target, int size, bool copy) noexcept : target_(target), size_(size), copy_(copy) {}
  void releaseBuffer() noexcept;

  String* target_;
  // The memory of the block that will receive the text, its header not yet
  // made: its characters are the wide buffer itself, or the room that the
  // narrow buffer is converted into.
  void* block_ = nullptr;
  char* narrow_ = nullptr;
  std::int32_t size_;
  bool wide_ = true;
  bool copy_;
};

// The narrow streams (StringFormat.cpp). Writing puts the UTF-8 text as it
// is (nothing for NIL or the empty text), without quotes or escapes.
ORXBASE_API std::ostream& operator<<(std::ostream& out, const String& s);
// Reading takes one token and makes the string its UTF-8 bytes converted
// (an empty token: the empty text, not NIL). White space here is the six
// ASCII space characters, whatever the stream's locale. Leading white space
// is skipped; a token that does not start with " ends before the next white
// space, which stays in the stream. A quoted token runs to the closing ",
// which is taken off; inside it a backslash takes the next byte as it is
// (\" gives ", \\ gives \); it may also end with the input. The string
// takes the token's bytes up to a NUL among them. At the end of the input
// the stream gets eofbit, and failbit as well when no token was there.
ORXBASE_API std::istream& operator>>(std::istream& in, String& s);

}  // namespace ORXBASE_NAMESPACE

// Strings as keys of the unordered containers: the hash of the characters.
// NIL and the empty text hash alike (they compare unequal, which a hash
// allows).
namespace std {
template <>
struct hash<ORXBASE_NAMESPACE::String> {
  std::size_t operator()(const ORXBASE_NAMESPACE::String& s) const noexcept {
    return std::hash<std::u16string_view>{}(s.view());
  }
};
}  // namespace std
