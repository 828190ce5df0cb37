// The shared string: its blocks, appending, comparing and the buffer lender.
//
// A block is one C heap allocation: the StringVal header and then the
// characters. Its room is never recorded, so every operation that makes a
// block computes exactly the room it fills. The UTF-8 codec's buffer forms
// may use the whole of their worst-case bound as scratch room; where a
// conversion goes straight into a block, the block is allocated with that
// bound, its header made only afterwards (the block may still move), and the
// surplus handed back with realloc.
//
// The narrow copy and a length found again are published with atomic
// operations, so that copies of one string may be read on several threads:
//
// - the narrow copy goes from null to its pointer once, by compare-exchange;
//   a thread that loses the race frees its own copy and uses the winner's;
// - a length that became unknown (-1) is found again by the one thread that
//   moves it to "resolving" (-2); that thread drops the stale narrow copy
//   before it publishes the length, and the others wait for the length.
//
// Only a block's sole holder makes its length unknown (through a writable
// character), so no copy is reading it at that moment.
#include "OrxBase/text/OrxString.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "OrxBase/os/HeapAllocate.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/text/OrxString_p.h"

namespace ORXBASE_NAMESPACE {

namespace detail {
namespace {

// Through the low-memory handlers: string blocks are what a program of the
// library holds the most of.
void* mallocMemory(std::size_t bytes) { return heapAllocate(bytes); }

class BadAllocation final : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};

}  // namespace

constinit StringAllocateFunction stringAllocate = &mallocMemory;

void throwBadAllocation() { throw BadAllocation(); }

void* allocateStringMemory(std::size_t bytes) {
  void* memory = stringAllocate(bytes);
  if (memory == nullptr) throwBadAllocation();
  return memory;
}

}  // namespace detail

namespace {

constexpr char kEmptyNarrow[] = "";

std::size_t lengthOf(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

std::size_t blockBytes(std::size_t capacity) { return sizeof(StringVal) + (capacity + 1) * sizeof(char16_t); }

// A length that a block can hold: its length field is 32-bit signed.
int checkedLength(std::size_t length) {
  if (length > static_cast<std::size_t>(INT_MAX)) detail::throwBadAllocation();
  return static_cast<int>(length);
}

// Shrinks memory to bytes when realloc can; otherwise it stays as it is.
void* shrunk(void* memory, std::size_t bytes) {
  void* smaller = std::realloc(memory, bytes);
  return smaller != nullptr ? smaller : memory;
}

// The UTF-8 copy of len characters with a terminator, in an allocation of
// its own size.
char* narrowCopyOf(const char16_t* text, int len) {
  const std::u16string_view view(text, static_cast<std::size_t>(len));
  const std::size_t bound = maxUtf8LengthFromUtf16(view.size());
  constexpr std::size_t kStackBytes = 768;
  if (bound <= kStackBytes) {
    char converted[kStackBytes];
    const std::size_t bytes = utf8FromUtf16(view, converted);
    auto* copy = static_cast<char*>(detail::allocateStringMemory(bytes + 1));
    std::memcpy(copy, converted, bytes);
    copy[bytes] = '\0';
    return copy;
  }
  auto* copy = static_cast<char*>(detail::allocateStringMemory(bound + 1));
  const std::size_t bytes = utf8FromUtf16(view, copy);
  copy[bytes] = '\0';
  return bytes < bound ? static_cast<char*>(shrunk(copy, bytes + 1)) : copy;
}

int ordinalCompare(const char16_t* a, const char16_t* b) noexcept {
  while (*a == *b && *a != 0) {
    ++a;
    ++b;
  }
  if (*a == *b) return 0;
  return *a < *b ? -1 : 1;
}

// The ordinal comparison of two blocks. Where both lengths are known, the
// units up to the shorter text's terminator may be read, so the walk skips
// ahead four units at a time while they are equal and none is NUL; the unit
// walk then finds the exact place (and stops at a NUL written into a text).
int ordinalCompare(const StringVal& a, const StringVal& b) noexcept {
  const char16_t* x = a.str();
  const char16_t* y = b.str();
  const int lengthA = a.lazyLength();
  const int lengthB = b.lazyLength();
  if (lengthA >= 0 && lengthB >= 0) {
    const int readable = std::min(lengthA, lengthB) + 1;
    int i = 0;
    for (; i + 4 <= readable; i += 4) {
      const std::uint64_t word = detail::loadUnits(x + i);
      if (word != detail::loadUnits(y + i) || detail::hasZeroUnit(word)) break;
    }
    x += i;
    y += i;
  }
  return ordinalCompare(x, y);
}

// The C locale's folding: A-Z only.
int foldedUnit(char16_t c) noexcept { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

int foldedCompare(const char16_t* a, const char16_t* b) noexcept {
  for (;; ++a, ++b) {
    const int fa = foldedUnit(*a);
    const int fb = foldedUnit(*b);
    if (fa != fb) return fa - fb;
    if (fa == 0) return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// StringVal

void* StringVal::allocate(int capacity) {
  return detail::allocateStringMemory(blockBytes(static_cast<std::size_t>(std::max(capacity, 0))));
}

char16_t* StringVal::charactersOf(void* memory) noexcept {
  return reinterpret_cast<char16_t*>(static_cast<char*>(memory) + sizeof(StringVal));
}

StringVal* StringVal::constructAround(void* memory, int len) noexcept { return new (memory) StringVal(len); }

StringVal* StringVal::construct(void* memory, const char16_t* text, int len) {
  if (memory == nullptr) return nullptr;
  char16_t* characters = charactersOf(memory);
  if (len > 0) std::memcpy(characters, text, static_cast<std::size_t>(len) * sizeof(char16_t));
  characters[len] = u'\0';
  return constructAround(memory, len);
}

StringVal* StringVal::constructEmpty(int capacity) {
  void* memory = allocate(capacity);
  charactersOf(memory)[0] = u'\0';
  return constructAround(memory, 0);
}

StringVal* StringVal::construct(const char16_t* text, int len, int capacity) {
  if (text == nullptr) {
    len = 0;
  } else if (len < 0) {
    len = checkedLength(lengthOf(text));
  } else if (len > 0 && text[len - 1] == u'\0') {
    --len;
  }
  return construct(allocate(std::max(capacity, len)), text, len);
}

StringVal* StringVal::construct(const char* text, int len, int capacity) {
  if (text == nullptr) return nullptr;
  std::size_t bytes;
  if (len >= 0) {
    bytes = static_cast<std::size_t>(len);
    if (bytes > 0 && text[bytes - 1] == '\0') --bytes;
    // A counted text converts to no characters at all: no block.
    if (bytes == 0) return nullptr;
  } else {
    bytes = std::strlen(text);
  }
  const std::size_t bound = maxUtf16LengthFromUtf8(bytes);
  const std::size_t asked = capacity < 0 ? 0 : static_cast<std::size_t>(capacity);
  const std::size_t room = std::max(asked, bound);
  checkedLength(room);
  void* memory = detail::allocateStringMemory(blockBytes(room));
  char16_t* characters = charactersOf(memory);
  const std::size_t converted = utf16FromUtf8(std::string_view(text, bytes), characters);
  characters[converted] = u'\0';
  const std::size_t kept = std::max(asked, converted);
  if (kept < room) memory = shrunk(memory, blockBytes(kept));
  return constructAround(memory, static_cast<int>(converted));
}

StringVal* StringVal::concatenation(const char16_t* text, int n) const {
  const int own = length();
  std::size_t added = 0;
  if (text != nullptr) added = n < 0 ? lengthOf(text) : static_cast<std::size_t>(n);
  const int total = checkedLength(static_cast<std::size_t>(own) + added);
  void* memory = allocate(total);
  char16_t* characters = charactersOf(memory);
  std::memcpy(characters, str(), static_cast<std::size_t>(own) * sizeof(char16_t));
  if (added > 0) std::memcpy(characters + own, text, added * sizeof(char16_t));
  characters[total] = u'\0';
  return constructAround(memory, total);
}

void StringVal::destruct(StringVal* block) noexcept {
  std::free(block->ansi_.load(std::memory_order_acquire));
  block->~StringVal();
  std::free(block);
}

void StringVal::setLength(int len) noexcept {
  std::free(ansi_.exchange(nullptr, std::memory_order_acq_rel));
  length_.store(len < 0 ? kUnknownLength : len, std::memory_order_release);
}

int StringVal::resolveLength() const noexcept {
  std::int32_t expected = kUnknownLength;
  if (length_.compare_exchange_strong(expected, kResolvingLength, std::memory_order_acquire)) {
    const auto len = static_cast<std::int32_t>(lengthOf(str()));
    std::free(ansi_.exchange(nullptr, std::memory_order_acq_rel));
    length_.store(len, std::memory_order_release);
    return len;
  }
  // Another thread finds it (or just found it); scanning the text and
  // dropping the narrow copy take it no time worth sleeping for.
  while (expected < 0) {
    std::this_thread::yield();
    expected = length_.load(std::memory_order_acquire);
  }
  return expected;
}

const char* StringVal::stringAnsi() const {
  if (str()[0] == u'\0') return kEmptyNarrow;
  std::int32_t len = length_.load(std::memory_order_acquire);
  if (len < 0) {
    len = resolveLength();
  } else if (const char* cached = ansi_.load(std::memory_order_acquire)) {
    return cached;
  }
  char* fresh = narrowCopyOf(str(), len);
  char* published = nullptr;
  if (ansi_.compare_exchange_strong(published, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
    return fresh;
  std::free(fresh);
  return published;
}

// ---------------------------------------------------------------------------
// String

constinit const String String::NIL;
char16_t String::outOfRange = u'\a';
// String::EMPTY is defined with the library's start-up (startup/Startup.cpp),
// which creates it before any other static object of the library.

String::String(std::u16string_view text)
    : value_(StringVal::construct(text.empty() ? u"" : text.data(), checkedLength(text.size()), -1)) {}

String::String(std::string_view text) {
  const int len = checkedLength(text.size());
  if (len > 0) value_ = StringVal::construct(text.data(), len, -1);
  // An empty view, or a single NUL: the empty text.
  if (value_ == nullptr) value_ = StringVal::construct(u"", 0, -1);
}

String::String(char16_t c, int n) {
  n = std::max(n, 0);
  void* memory = StringVal::allocate(n);
  char16_t* characters = StringVal::charactersOf(memory);
  std::fill_n(characters, n, c);
  characters[n] = u'\0';
  // A NUL c leaves the empty text.
  value_ = StringVal::constructAround(memory, c == u'\0' ? 0 : n);
}

String String::withLength(int len, char16_t*& characters) {
  void* memory = StringVal::allocate(len);
  characters = StringVal::charactersOf(memory);
  characters[len] = u'\0';
  return String(StringVal::constructAround(memory, len), Adopt{});
}

void String::dropFront(int count) {
  const int len = length();
  count = std::clamp(count, 0, len);
  if (count == 0) return;
  if (count == len) {
    *this = EMPTY;
    return;
  }
  if (value_->refCount_.load(std::memory_order_acquire) >= 2) {
    *this = substr(count);
    return;
  }
  value_->front_ += count;
  // The narrow copy no longer matches; most blocks read this way never had one.
  if (value_->ansi_.load(std::memory_order_relaxed) != nullptr) {
    std::free(value_->ansi_.exchange(nullptr, std::memory_order_acq_rel));
  }
  value_->length_.store(len - count, std::memory_order_release);
}

void String::unshare() {
  if (value_ == nullptr || value_->refCount_.load(std::memory_order_acquire) < 2) return;
  const int len = value_->length();
  adopt(StringVal::construct(StringVal::allocate(len), value_->str(), len));
}

String& String::operator+=(const String& other) {
  if (other.value_ == nullptr) return *this;
  if (value_ == nullptr) {
    takeOverDataFrom(other);
    return *this;
  }
  adopt(value_->concatenation(other.str(), other.length()));
  return *this;
}

String& String::operator+=(const char16_t* text) {
  if (text == nullptr) return *this;
  adopt(value_ ? value_->concatenation(text, -1) : StringVal::construct(text, -1, -1));
  return *this;
}

void String::write(const char16_t* text, int n) {
  if (text == nullptr) return;
  adopt(value_ ? value_->concatenation(text, n) : StringVal::construct(text, n, -1));
}

StringBuffer String::buffer(int size, bool copy) {
  size = std::max(size, 0);
  if (copy) size = std::max(size, length());
  return StringBuffer(this, size, copy);
}

int String::compare(const String& other) const noexcept {
  if (value_ == other.value_) return 0;
  if (value_ == nullptr) return -1;
  if (other.value_ == nullptr) return 1;
  return ordinalCompare(*value_, *other.value_);
}

int String::compare(const String& other) noexcept {
  const int result = static_cast<const String*>(this)->compare(other);
  if (result == 0 && value_ != other.value_) takeOverDataFrom(other);
  return result;
}

int String::compare(const char16_t* text) const noexcept {
  if (text == nullptr) return value_ ? 1 : 0;
  if (value_ == nullptr) return -1;
  return ordinalCompare(value_->str(), text);
}

int String::compare(char16_t c) const noexcept {
  if (value_ == nullptr) return -1;
  const char16_t text[2] = {c, u'\0'};
  return ordinalCompare(value_->str(), text);
}

int String::compareIgnoreCase(const String& other) const noexcept {
  if (other.value_ == nullptr) return value_ ? 1 : 0;
  if (value_ == nullptr) return -1;
  if (value_ == other.value_) return 0;
  return foldedCompare(value_->str(), other.value_->str());
}

int String::compareIgnoreCase(const char16_t* text) const noexcept {
  if (text == nullptr) return value_ ? 1 : 0;
  if (value_ == nullptr) return -1;
  return foldedCompare(value_->str(), text);
}

int String::compareIgnoreCase(char16_t c) const noexcept {
  if (value_ == nullptr) return -1;
  const char16_t text[2] = {c, u'\0'};
  return foldedCompare(value_->str(), text);
}

bool String::compareEquality(const String& other) const noexcept {
  if (value_ == other.value_) return true;
  if (value_ == nullptr || other.value_ == nullptr) return false;
  const int len = value_->lazyLength();
  const int otherLen = other.value_->lazyLength();
  if (len >= 0 && otherLen >= 0) {
    if (len != otherLen) return false;
    // Equal units all the way mean equal texts; a difference may still lie
    // behind a NUL that was written into the text, so that case walks.
    if (std::memcmp(value_->str(), other.value_->str(), static_cast<std::size_t>(len) * sizeof(char16_t)) == 0)
      return true;
  }
  return ordinalCompare(*value_, *other.value_) == 0;
}

bool String::compareEquality(const String& other) noexcept {
  const bool equal = static_cast<const String*>(this)->compareEquality(other);
  if (equal && value_ != other.value_) takeOverDataFrom(other);
  return equal;
}

String operator+(const String& a, const String& b) {
  String result(a);
  result += b;
  return result;
}

String operator+(const char16_t* a, const String& b) {
  String result(a);
  result += b;
  return result;
}

String operator+(const String& a, const char16_t* b) {
  String result(a);
  result += b;
  return result;
}

String operator+(const String& a, char16_t c) {
  const char16_t text[2] = {c, u'\0'};
  String result(a);
  result += text;
  return result;
}

String operator+(char16_t c, const String& b) {
  const char16_t text[2] = {c, u'\0'};
  String result;
  result += text;
  result += b;
  return result;
}

// ---------------------------------------------------------------------------
// StringBuffer

void StringBuffer::releaseBuffer() noexcept {
  std::free(block_);
  std::free(narrow_);
  block_ = nullptr;
  narrow_ = nullptr;
}

StringBuffer::operator char16_t*() {
  releaseBuffer();
  // The text may have grown since the buffer was asked for.
  const int len = copy_ ? target_->length() : 0;
  size_ = std::max(size_, len);
  block_ = StringVal::allocate(size_);
  char16_t* characters = StringVal::charactersOf(block_);
  characters[0] = u'\0';
  characters[size_] = u'\0';
  if (copy_ && !target_->isNil())
    std::memcpy(characters, target_->str(), (static_cast<std::size_t>(len) + 1) * sizeof(char16_t));
  wide_ = true;
  return characters;
}

StringBuffer::operator char*() {
  releaseBuffer();
  const char* text = copy_ ? target_->stringAnsi() : nullptr;
  const std::size_t bytes = text ? std::strlen(text) : 0;
  size_ = std::max(size_, checkedLength(bytes));
  // The block has room for what size_ bytes of UTF-8 can give.
  block_ = StringVal::allocate(checkedLength(maxUtf16LengthFromUtf8(static_cast<std::size_t>(size_))));
  try {
    narrow_ = static_cast<char*>(detail::allocateStringMemory(static_cast<std::size_t>(size_) + 1));
  } catch (...) {
    releaseBuffer();
    throw;
  }
  narrow_[0] = '\0';
  narrow_[size_] = '\0';
  if (text) std::memcpy(narrow_, text, bytes + 1);
  wide_ = false;
  return narrow_;
}

StringBuffer::~StringBuffer() {
  if (block_ == nullptr) return;
  char16_t* characters = StringVal::charactersOf(block_);
  std::size_t len;
  if (wide_) {
    len = std::u16string_view(characters, static_cast<std::size_t>(size_) + 1).find(u'\0');
    if (len == std::u16string_view::npos) len = static_cast<std::size_t>(size_);
  } else {
    const void* nul = std::memchr(narrow_, '\0', static_cast<std::size_t>(size_));
    const std::size_t bytes =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - narrow_) : static_cast<std::size_t>(size_);
    len = utf16FromUtf8(std::string_view(narrow_, bytes), characters);
    std::free(narrow_);
  }
  characters[len] = u'\0';
  void* memory = len < static_cast<std::size_t>(size_) ? shrunk(block_, blockBytes(len)) : block_;
  target_->adopt(StringVal::constructAround(memory, static_cast<int>(len)));
}

}  // namespace ORXBASE_NAMESPACE
