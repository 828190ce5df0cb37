// Base64 codec with the URL- and filename-safe alphabet.
//
// Both directions are table driven and move several groups per step, in
// portable C++ that compilers turn into plain 64-bit loads and stores:
//
// - Encoding reads six bytes as one big-endian number of 48 bits and looks up
//   each 12-bit quarter in a table of character pairs (4096 pairs, 8 KiB),
//   so eight characters cost four lookups.
// - Decoding looks up each character in one of four 256-entry tables, one
//   per place in its group, that hold its six bits already shifted to their
//   place in the group's 24 bits; OR-ing four entries gives the group's three
//   bytes. A character outside the alphabet has an entry with bit 24 set,
//   which survives the OR, so a whole step needs one test for bad input.
//   The fast steps store eight bytes for the six of two groups; they run
//   only while a later group follows, whose bytes overwrite the two extra
//   ones, so a successful decoding writes nothing past its result.
// - The String form decodes the String's UTF-16 units by the same steps
//   (one template over the character type), after one pass over the units
//   in 16-byte vectors that refuses any unit outside ASCII or NUL before
//   anything is written; that pass runs at memory speed, so the String form
//   costs little more than the buffer form and makes no narrow copy.
#include "OrxBase/util/Base64Converter.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>

namespace ORXBASE_NAMESPACE {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static_assert(sizeof kAlphabet == 64 + 1);

// The largest counts whose results fit the int that the operations return.
constexpr std::uint32_t kMaxEncodableBytes = (INT_MAX / 4) * 3;
constexpr std::uint32_t kMaxDecodableChars = (static_cast<std::uint32_t>(INT_MAX) / 3) * 4;
static_assert(Base64Converter::getEncodedDataLength(kMaxEncodableBytes) - 1 <= INT_MAX);
static_assert(Base64Converter::getEncodedDataLength(kMaxEncodableBytes + 1) - 1 > INT_MAX);
static_assert(std::size_t{kMaxDecodableChars} / 4 * 3 <= INT_MAX);
static_assert(std::size_t{kMaxDecodableChars + 4} / 4 * 3 > INT_MAX);

// ---------------------------------------------------------------------------
// Encoding

// The two characters of every 12-bit value, first character first.
struct CharPair {
  char chars[2];
};

constexpr std::array<CharPair, 4096> kPairs = [] {
  std::array<CharPair, 4096> pairs{};
  for (unsigned value = 0; value < 4096; ++value) pairs[value] = {{kAlphabet[value >> 6], kAlphabet[value & 63]}};
  return pairs;
}();

constexpr std::uint64_t byteSwap64(std::uint64_t v) {
  v = ((v & 0x00FF00FF00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFu);
  v = ((v & 0x0000FFFF0000FFFFu) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFu);
  return (v << 32) | (v >> 32);
}

std::uint64_t loadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = byteSwap64(v);
  return v;
}

void storeBigEndian64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = byteSwap64(v);
  std::memcpy(p, &v, sizeof v);
}

void putPair(char* out, std::uint64_t value) { std::memcpy(out, kPairs[value & 0xFFF].chars, 2); }

// Six bytes, held in the low 48 bits of bits, as eight characters.
void encodeSix(char* out, std::uint64_t bits) {
  putPair(out, bits >> 36);
  putPair(out + 2, bits >> 24);
  putPair(out + 4, bits >> 12);
  putPair(out + 6, bits);
}

// ---------------------------------------------------------------------------
// Decoding

constexpr std::uint32_t kBadChar = 1u << 24;

// kDecode[place][c]: the six bits of character c at that place of a group,
// shifted to their place in the group's 24 bits, or kBadChar.
using DecodeTable = std::array<std::uint32_t, 256>;

constexpr std::array<DecodeTable, 4> kDecode = [] {
  std::array<DecodeTable, 4> tables{};
  for (DecodeTable& table : tables) table.fill(kBadChar);
  for (std::uint32_t value = 0; value < 64; ++value) {
    const auto c = static_cast<unsigned char>(kAlphabet[value]);
    for (unsigned place = 0; place < 4; ++place) tables[place][c] = value << (18 - 6 * place);
  }
  return tables;
}();

// The table index of a character: its code, which the callers know to be
// below 256 (a narrow char as unsigned, a String's unit after the check that
// it is ASCII).
template <class Char>
std::uint8_t indexOf(Char c) {
  return static_cast<std::uint8_t>(c);
}

// The 24 bits of the group of four characters at s, with kBadChar set if
// any of them is outside the alphabet.
template <class Char>
std::uint32_t decodeGroup(const Char* s) {
  return kDecode[0][indexOf(s[0])] | kDecode[1][indexOf(s[1])] | kDecode[2][indexOf(s[2])] | kDecode[3][indexOf(s[3])];
}

void putThree(std::uint8_t* out, std::uint32_t group) {
  out[0] = static_cast<std::uint8_t>(group >> 16);
  out[1] = static_cast<std::uint8_t>(group >> 8);
  out[2] = static_cast<std::uint8_t>(group);
}

// The six bytes of two groups, followed by two zero bytes.
void putEight(std::uint8_t* out, std::uint32_t first, std::uint32_t second) {
  storeBigEndian64(out, (std::uint64_t{first} << 40) | (std::uint64_t{second} << 16));
}

// The decoding of charCount characters (a count already checked: not 0, a
// multiple of 4, within kMaxDecodableChars), for the narrow characters of
// the buffer form and, with the same steps and so the same bytes written,
// for a String's units that are all ASCII.
template <class Char>
int decodeChecked(const Char* source, std::uint32_t charCount, std::uint8_t* destination) {
  std::size_t length = charCount;
  if (source[length - 1] == Char('=')) {
    --length;
    if (source[length - 1] == Char('=')) --length;
  }
  const Char* s = source;
  const Char* const groupsEnd = s + length / 4 * 4;
  std::uint8_t* out = destination;

  // Four groups per step, while at least one more group follows.
  for (; groupsEnd - s >= 20; s += 16, out += 12) {
    const std::uint32_t g0 = decodeGroup(s), g1 = decodeGroup(s + 4);
    const std::uint32_t g2 = decodeGroup(s + 8), g3 = decodeGroup(s + 12);
    if ((g0 | g1 | g2 | g3) & kBadChar) return -1;
    putEight(out, g0, g1);
    putEight(out + 6, g2, g3);
  }
  for (; s < groupsEnd; s += 4, out += 3) {
    const std::uint32_t group = decodeGroup(s);
    if (group & kBadChar) return -1;
    putThree(out, group);
  }

  // A final group of two or three characters: one or two bytes.
  const std::size_t rest = length % 4;
  if (rest >= 2) {
    std::uint32_t group = kDecode[0][indexOf(s[0])] | kDecode[1][indexOf(s[1])];
    if (rest == 3) group |= kDecode[2][indexOf(s[2])];
    if (group & kBadChar) return -1;
    *out++ = static_cast<std::uint8_t>(group >> 16);
    if (rest == 3) *out++ = static_cast<std::uint8_t>(group >> 8);
  }
  return static_cast<int>(out - destination);
}

// Eight units as one 16-byte vector (the compilers' vector extension: SSE2
// on x86-64).
using EightUnits = std::uint16_t __attribute__((vector_size(16)));

EightUnits loadEight(const char16_t* units) {
  EightUnits v;
  std::memcpy(&v, units, sizeof v);
  return v;
}

// Whether every unit is ASCII and none is NUL: 1 to 0x7F. A unit c is one
// exactly when neither c nor c - 1 (wrapping) has a bit above bit 6 set, so
// OR-ing c | (c - 1) over all units and testing the high bits once at the
// end checks them all: four vectors a step, each into an accumulator of its
// own, at the speed at which the units come from memory.
bool allAsciiWithoutNul(const char16_t* units, std::size_t count) {
  const EightUnits one = {1, 1, 1, 1, 1, 1, 1, 1};
  EightUnits a = {}, b = {}, c = {}, d = {};
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const EightUnits v0 = loadEight(units + i), v1 = loadEight(units + i + 8);
    const EightUnits v2 = loadEight(units + i + 16), v3 = loadEight(units + i + 24);
    a |= v0 | (v0 - one);
    b |= v1 | (v1 - one);
    c |= v2 | (v2 - one);
    d |= v3 | (v3 - one);
  }
  const EightUnits all = a | b | c | d;
  std::uint16_t bits = 0;
  for (int k = 0; k < 8; ++k) bits |= all[k];
  for (; i < count; ++i) bits |= static_cast<std::uint16_t>(units[i] | static_cast<char16_t>(units[i] - 1));
  return (bits & 0xFF80) == 0;
}

}  // namespace

int Base64Converter::encodeToBase64(const std::uint8_t* source, std::uint32_t byteCount, char* destination) {
  if (byteCount > kMaxEncodableBytes) return -1;
  const std::uint8_t* in = source;
  const std::uint8_t* const end = source + byteCount;
  char* out = destination;

  // Reads eight bytes and encodes the first six of them.
  for (; end - in >= 14; in += 12, out += 16) {
    encodeSix(out, loadBigEndian64(in) >> 16);
    encodeSix(out + 8, loadBigEndian64(in + 6) >> 16);
  }
  for (; end - in >= 3; in += 3, out += 4) {
    const std::uint32_t bits = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    putPair(out, bits >> 12);
    putPair(out + 2, bits);
  }
  if (end - in == 2) {
    const std::uint32_t bits = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8);
    putPair(out, bits >> 12);
    out[2] = kAlphabet[(bits >> 6) & 63];
    out[3] = '=';
    out += 4;
  } else if (end - in == 1) {
    putPair(out, std::uint32_t{in[0]} << 4);
    out[2] = '=';
    out[3] = '=';
    out += 4;
  }
  *out = '\0';
  return static_cast<int>(out - destination);
}

int Base64Converter::decodeFromBase64(const char* source, std::uint32_t charCount, std::uint8_t* destination) {
  if (charCount == 0) return 0;
  if (charCount < 4 || charCount % 4 != 0 || charCount > kMaxDecodableChars) return -1;
  return decodeChecked(source, charCount, destination);
}

// ---------------------------------------------------------------------------
// The String forms

String Base64Converter::encodeToBase64(const std::uint8_t* source, std::uint32_t byteCount) {
  if (byteCount > kMaxEncodableBytes) return String::NIL;
  std::unique_ptr<char[]> text(new char[getEncodedDataLength(byteCount)]);
  encodeToBase64(source, byteCount, text.get());
  return String(text.get());
}

int Base64Converter::decodeFromBase64(const String& source, std::uint8_t* destination) {
  const std::u16string_view units = source.view();
  if (units.empty()) return 0;
  const auto count = static_cast<std::uint32_t>(units.size());
  if (count < 4 || count % 4 != 0 || count > kMaxDecodableChars) return -1;
  // A character outside ASCII or a NUL is no Base64, and it is refused
  // before anything is written. The rest are the characters of the narrow
  // form, one unit each, decoded from the units themselves by the buffer
  // form's steps: the same bytes, with no narrow copy made.
  if (!allAsciiWithoutNul(units.data(), units.size())) return -1;
  return decodeChecked(units.data(), count, destination);
}

}  // namespace ORXBASE_NAMESPACE
