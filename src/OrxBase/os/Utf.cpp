// UTF-8 <-> UTF-16 codec.
//
// Every narrow copy of a text goes through here, so both directions are
// built for speed: runs of ASCII move 8 or 16 characters at a time through
// 64-bit words, well-formed multi-byte sequences take one short branch each,
// and only ill-formed or truncated input reaches the careful decoder
// (Utf8Sequence_p.h) that finds the maximal subpart to replace.
//
// Each direction is written once as a template over a sink: the writer
// stores the code units, the counter only counts them. The length functions
// therefore give exactly what the conversions produce, by construction.
//
// The conversions never read past the end of their input and never write
// past the room they are given. Where a block of ASCII ends early, they
// convert the whole block and move on by its ASCII prefix only, when the room
// allows: that saves a loop of unpredictable length, and the later output
// overwrites the surplus. The buffer form of the header always allows it,
// because its bound leaves room for a whole block wherever one is read.
#include "OrxBase/os/Utf.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "OrxBase/os/Utf8Sequence_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// The bits that are zero in ASCII: the high bit of each byte, and bits 7..15
// of each UTF-16 unit. A word ANDed with its mask is zero exactly when it
// holds only ASCII.
constexpr std::uint64_t kNonAsciiBytes = 0x8080808080808080u;
constexpr std::uint64_t kNonAsciiUnits = 0xFF80FF80FF80FF80u;

std::uint64_t loadWord(const void* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The index of the first non-zero lane of a word whose non-zero bits all lie
// in lanes of laneBits bits, counted in memory order.
unsigned firstLaneOf(std::uint64_t word, unsigned laneBits) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<unsigned>(std::countr_zero(word)) / laneBits;
  else
    return static_cast<unsigned>(std::countl_zero(word)) / laneBits;
}

bool isContinuation(unsigned byte) { return (byte & 0xC0u) == 0x80u; }
bool isSurrogate(char32_t unit) { return (unit & 0xF800u) == 0xD800u; }
bool isHighSurrogate(char32_t unit) { return (unit & 0xFC00u) == 0xD800u; }
bool isLowSurrogate(char32_t unit) { return (unit & 0xFC00u) == 0xDC00u; }

// ---------------------------------------------------------------------------
// UTF-8 -> UTF-16

class Utf16Writer {
 public:
  Utf16Writer(char16_t* out, std::size_t room) : begin(out), next(out), limit(out + room) {}

  void putUnit(char32_t unit) { *next++ = static_cast<char16_t>(unit); }
  void putSupplementary(char32_t codePoint) {
    codePoint -= 0x10000;
    next[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    next[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    next += 2;
  }
  // Widens N ASCII bytes. The copy into a local array tells the compiler
  // that input and output do not overlap, so it widens them as one vector.
  template <std::size_t N>
  void putAscii(const unsigned char* text) {
    unsigned char bytes[N];
    std::memcpy(bytes, text, N);
    for (std::size_t i = 0; i < N; ++i) next[i] = bytes[i];
    next += N;
  }
  // Widens the first count of N bytes, whole when the room allows.
  template <std::size_t N>
  void putAsciiPrefix(const unsigned char* text, std::size_t count) {
    if (static_cast<std::size_t>(limit - next) >= N) {
      putAscii<N>(text);
      next -= N - count;
      return;
    }
    for (std::size_t i = 0; i < count; ++i) next[i] = text[i];
    next += count;
  }
  std::size_t inqCount() const { return static_cast<std::size_t>(next - begin); }

 private:
  char16_t* begin;
  char16_t* next;
  char16_t* limit;
};

class Utf16Counter {
 public:
  void putUnit(char32_t) { ++count; }
  void putSupplementary(char32_t) { count += 2; }
  template <std::size_t N>
  void putAscii(const unsigned char*) {
    count += N;
  }
  template <std::size_t N>
  void putAsciiPrefix(const unsigned char*, std::size_t n) {
    count += n;
  }
  std::size_t inqCount() const { return count; }

 private:
  std::size_t count = 0;
};

template <class Sink>
const unsigned char* putDecoded(const unsigned char* text, detail::Utf8Sequence decoded, Sink& sink) {
  if (decoded.codePoint >= 0x10000)
    sink.putSupplementary(decoded.codePoint);
  else
    sink.putUnit(decoded.codePoint);
  return text + decoded.length;
}

// Decodes one sequence whose lead byte is not ASCII. Where four bytes are
// left, a well-formed sequence is recognised by assembling its code point
// and checking the continuation bytes and the code point's range at once;
// everything else goes to the careful decoder.
template <class Sink>
const unsigned char* decodeMultiByte(const unsigned char* text, const unsigned char* end, Sink& sink) {
  if (end - text < 4) return putDecoded(text, detail::decodeUtf8Sequence(text, end), sink);
  const unsigned b0 = text[0], b1 = text[1];
  if (b0 < 0xE0) {
    if (b0 >= 0xC2 && isContinuation(b1)) {
      sink.putUnit(((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu));
      return text + 2;
    }
  } else if (b0 < 0xF0) {
    const unsigned b2 = text[2];
    const char32_t codePoint = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if (isContinuation(b1) && isContinuation(b2) && codePoint >= 0x800 && !isSurrogate(codePoint)) {
      sink.putUnit(codePoint);
      return text + 3;
    }
  } else {
    const unsigned b2 = text[2], b3 = text[3];
    const char32_t codePoint = ((b0 & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
    if (b0 < 0xF5 && isContinuation(b1) && isContinuation(b2) && isContinuation(b3) && codePoint >= 0x10000 &&
        codePoint <= 0x10FFFF) {
      sink.putSupplementary(codePoint);
      return text + 4;
    }
  }
  return putDecoded(text, detail::decodeUtf8Sequence(text, end), sink);
}

// Copies the run of ASCII at text, in blocks of 16 and 8 bytes while that
// many are left, and returns where it ends.
template <class Sink>
const unsigned char* copyAscii(const unsigned char* text, const unsigned char* end, Sink& sink) {
  while (end - text >= 16) {
    const std::uint64_t first = loadWord(text) & kNonAsciiBytes;
    const std::uint64_t second = loadWord(text + 8) & kNonAsciiBytes;
    if ((first | second) != 0) {
      const unsigned ascii = first != 0 ? firstLaneOf(first, 8) : 8 + firstLaneOf(second, 8);
      sink.template putAsciiPrefix<16>(text, ascii);
      return text + ascii;
    }
    sink.template putAscii<16>(text);
    text += 16;
  }
  if (end - text >= 8) {
    const std::uint64_t word = loadWord(text) & kNonAsciiBytes;
    if (word != 0) {
      const unsigned ascii = firstLaneOf(word, 8);
      sink.template putAsciiPrefix<8>(text, ascii);
      return text + ascii;
    }
    sink.template putAscii<8>(text);
    text += 8;
  }
  while (text != end && *text < 0x80) sink.putUnit(*text++);
  return text;
}

template <class Sink>
std::size_t decodeUtf8(std::string_view input, Sink sink) {
  const auto* text = reinterpret_cast<const unsigned char*>(input.data());
  const auto* end = text + input.size();
  while (text != end) {
    text = copyAscii(text, end, sink);
    // A run of non-ASCII text stays here without looking for ASCII blocks.
    while (text != end && *text >= 0x80) text = decodeMultiByte(text, end, sink);
  }
  return sink.inqCount();
}

// ---------------------------------------------------------------------------
// UTF-16 -> UTF-8

class Utf8Writer {
 public:
  Utf8Writer(char* out, std::size_t room) : begin(out), next(out), limit(out + room) {}

  void put1(char32_t c) { *next++ = static_cast<char>(c); }
  void put2(char32_t c) {
    next[0] = static_cast<char>(0xC0 | (c >> 6));
    next[1] = static_cast<char>(0x80 | (c & 0x3F));
    next += 2;
  }
  void put3(char32_t c) {
    next[0] = static_cast<char>(0xE0 | (c >> 12));
    next[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    next[2] = static_cast<char>(0x80 | (c & 0x3F));
    next += 3;
  }
  void put4(char32_t c) {
    next[0] = static_cast<char>(0xF0 | (c >> 18));
    next[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    next[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    next[3] = static_cast<char>(0x80 | (c & 0x3F));
    next += 4;
  }
  // Narrows N ASCII units (see Utf16Writer::putAscii for the local arrays).
  template <std::size_t N>
  void putAscii(const char16_t* text) {
    char16_t units[N];
    std::memcpy(units, text, sizeof units);
    for (std::size_t i = 0; i < N; ++i) next[i] = static_cast<char>(units[i]);
    next += N;
  }
  // Narrows the first count of N units, whole when the room allows.
  template <std::size_t N>
  void putAsciiPrefix(const char16_t* text, std::size_t count) {
    if (static_cast<std::size_t>(limit - next) >= N) {
      putAscii<N>(text);
      next -= N - count;
      return;
    }
    for (std::size_t i = 0; i < count; ++i) next[i] = static_cast<char>(text[i]);
    next += count;
  }
  std::size_t inqCount() const { return static_cast<std::size_t>(next - begin); }

 private:
  char* begin;
  char* next;
  char* limit;
};

class Utf8Counter {
 public:
  void put1(char32_t) { count += 1; }
  void put2(char32_t) { count += 2; }
  void put3(char32_t) { count += 3; }
  void put4(char32_t) { count += 4; }
  template <std::size_t N>
  void putAscii(const char16_t*) {
    count += N;
  }
  template <std::size_t N>
  void putAsciiPrefix(const char16_t*, std::size_t n) {
    count += n;
  }
  std::size_t inqCount() const { return count; }

 private:
  std::size_t count = 0;
};

// Encodes one character whose first unit is not ASCII. A surrogate that is
// not part of a high-low pair becomes U+FFFD.
template <class Sink>
const char16_t* encodeNonAscii(const char16_t* text, const char16_t* end, Sink& sink) {
  const char32_t unit = *text;
  if (unit < 0x800) {
    sink.put2(unit);
    return text + 1;
  }
  if (!isSurrogate(unit)) {
    sink.put3(unit);
    return text + 1;
  }
  if (isHighSurrogate(unit) && end - text >= 2 && isLowSurrogate(text[1])) {
    sink.put4(0x10000 + ((unit - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00));
    return text + 2;
  }
  sink.put3(kReplacement);
  return text + 1;
}

// Copies the run of ASCII at text, in blocks of 16 and 8 units while that
// many are left, and returns where it ends.
template <class Sink>
const char16_t* copyAscii(const char16_t* text, const char16_t* end, Sink& sink) {
  while (end - text >= 16) {
    const std::uint64_t words[4] = {loadWord(text) & kNonAsciiUnits, loadWord(text + 4) & kNonAsciiUnits,
                                    loadWord(text + 8) & kNonAsciiUnits, loadWord(text + 12) & kNonAsciiUnits};
    if ((words[0] | words[1] | words[2] | words[3]) != 0) {
      unsigned ascii = 0;
      for (const std::uint64_t word : words) {
        if (word != 0) {
          ascii += firstLaneOf(word, 16);
          break;
        }
        ascii += 4;
      }
      sink.template putAsciiPrefix<16>(text, ascii);
      return text + ascii;
    }
    sink.template putAscii<16>(text);
    text += 16;
  }
  if (end - text >= 8) {
    const std::uint64_t first = loadWord(text) & kNonAsciiUnits;
    const std::uint64_t second = loadWord(text + 4) & kNonAsciiUnits;
    if ((first | second) != 0) {
      const unsigned ascii = first != 0 ? firstLaneOf(first, 16) : 4 + firstLaneOf(second, 16);
      sink.template putAsciiPrefix<8>(text, ascii);
      return text + ascii;
    }
    sink.template putAscii<8>(text);
    text += 8;
  }
  while (text != end && *text < 0x80) sink.put1(*text++);
  return text;
}

template <class Sink>
std::size_t encodeUtf16(std::u16string_view input, Sink sink) {
  const char16_t* text = input.data();
  const char16_t* end = text + input.size();
  while (text != end) {
    text = copyAscii(text, end, sink);
    while (text != end && *text >= 0x80) text = encodeNonAscii(text, end, sink);
  }
  return sink.inqCount();
}

}  // namespace

std::size_t utf16FromUtf8(std::string_view text, char16_t* out) {
  return decodeUtf8(text, Utf16Writer(out, maxUtf16LengthFromUtf8(text.size())));
}
std::size_t utf8FromUtf16(std::u16string_view text, char* out) {
  return encodeUtf16(text, Utf8Writer(out, maxUtf8LengthFromUtf16(text.size())));
}
std::size_t utf16LengthFromUtf8(std::string_view text) { return decodeUtf8(text, Utf16Counter()); }
std::size_t utf8LengthFromUtf16(std::u16string_view text) { return encodeUtf16(text, Utf8Counter()); }

// The strings get exactly the size of their text, so that a string kept for
// long never carries the slack of the worst-case bound: short texts convert
// once into a buffer on the stack, longer ones are measured first and then
// converted into a string of that size.
std::u16string utf16FromUtf8(std::string_view text) {
  constexpr std::size_t kStackUnits = 256;
  if (maxUtf16LengthFromUtf8(text.size()) <= kStackUnits) {
    char16_t buffer[kStackUnits];
    return std::u16string(buffer, utf16FromUtf8(text, buffer));
  }
  std::u16string result(utf16LengthFromUtf8(text), u'\0');
  decodeUtf8(text, Utf16Writer(result.data(), result.size()));
  return result;
}

std::string utf8FromUtf16(std::u16string_view text) {
  constexpr std::size_t kStackBytes = 768;
  if (maxUtf8LengthFromUtf16(text.size()) <= kStackBytes) {
    char buffer[kStackBytes];
    return std::string(buffer, utf8FromUtf16(text, buffer));
  }
  std::string result(utf8LengthFromUtf16(text), '\0');
  encodeUtf16(text, Utf8Writer(result.data(), result.size()));
  return result;
}

}  // namespace ORXBASE_NAMESPACE
