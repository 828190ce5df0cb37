#include <array>
#include <cstring>

#include "OrxBase/formats/E57Format_p.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace ORXBASE_NAMESPACE {
namespace e57 {
namespace {

// The reflected polynomial of CRC-32C, for the tables of the portable form.
constexpr std::uint32_t POLYNOMIAL = 0x82F63B78u;

// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes.
struct Tables {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  constexpr Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) != 0 ? POLYNOMIAL : 0u);
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
      for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    }
  }
};
constexpr Tables TABLES;

std::uint32_t crcPortable(const std::uint8_t* p, std::size_t n, std::uint32_t c) noexcept {
  const auto& t = TABLES.t;
  while (n >= 8) {
    std::uint32_t lo = 0, hi = 0;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;  // the stream is little-endian, as the machines this builds for
    c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^ t[3][hi & 0xFFu] ^
        t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFFu];
  return c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t crcHardware(const std::uint8_t* p, std::size_t n,
                                                            std::uint32_t c) noexcept {
  std::uint64_t c64 = c;
  while (n >= 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    c64 = _mm_crc32_u64(c64, v);
    p += 8;
    n -= 8;
  }
  auto c32 = static_cast<std::uint32_t>(c64);
  while (n-- > 0) c32 = _mm_crc32_u8(c32, *p++);
  return c32;
}

bool hasCrcInstruction() noexcept {
  static const bool has = __builtin_cpu_supports("sse4.2") != 0;
  return has;
}

// A page's payload in three lanes of 340 bytes, whose checksums the
// instruction computes side by side (it has a latency of three cycles and
// takes one a cycle); the lanes are joined by the shift of a register over
// 340 zero bytes, which is linear: four table lookups.
constexpr std::size_t LANE = PAGE_PAYLOAD / 3;
static_assert(LANE * 3 == PAGE_PAYLOAD && LANE % 8 == 4);

struct LaneShift {
  std::array<std::array<std::uint32_t, 256>, 4> t{};
  LaneShift() noexcept {
    for (std::size_t k = 0; k < 4; ++k) {
      for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t c = b << (8 * k);
        for (std::size_t i = 0; i < LANE; ++i) c = (c >> 8) ^ TABLES.t[0][c & 0xFFu];
        t[k][b] = c;
      }
    }
  }
  std::uint32_t operator()(std::uint32_t c) const noexcept {
    return t[0][c & 0xFFu] ^ t[1][(c >> 8) & 0xFFu] ^ t[2][(c >> 16) & 0xFFu] ^ t[3][c >> 24];
  }
};

__attribute__((target("sse4.2"))) std::uint32_t pageCrcHardware(const std::uint8_t* p) noexcept {
  static const LaneShift shift;
  std::uint64_t a = 0xFFFFFFFFu, b = 0, c = 0;
  for (std::size_t i = 0; i + 8 <= LANE; i += 8) {
    std::uint64_t va = 0, vb = 0, vc = 0;
    std::memcpy(&va, p + i, 8);
    std::memcpy(&vb, p + LANE + i, 8);
    std::memcpy(&vc, p + 2 * LANE + i, 8);
    a = _mm_crc32_u64(a, va);
    b = _mm_crc32_u64(b, vb);
    c = _mm_crc32_u64(c, vc);
  }
  std::uint32_t ta = 0, tb = 0, tc = 0;
  std::memcpy(&ta, p + LANE - 4, 4);
  std::memcpy(&tb, p + 2 * LANE - 4, 4);
  std::memcpy(&tc, p + 3 * LANE - 4, 4);
  const std::uint32_t la = _mm_crc32_u32(static_cast<std::uint32_t>(a), ta);
  const std::uint32_t lb = _mm_crc32_u32(static_cast<std::uint32_t>(b), tb);
  const std::uint32_t lc = _mm_crc32_u32(static_cast<std::uint32_t>(c), tc);
  return ~(shift(shift(la) ^ lb) ^ lc);
}
#endif

}  // namespace

std::uint32_t pageCrc32c(const void* page) noexcept {
#if defined(__x86_64__)
  if (hasCrcInstruction()) return pageCrcHardware(static_cast<const std::uint8_t*>(page));
#endif
  return crc32c(page, PAGE_PAYLOAD);
}

std::uint32_t crc32c(const void* data, std::size_t size, std::uint32_t crc) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::uint32_t c = ~crc;
#if defined(__x86_64__)
  if (hasCrcInstruction()) return ~crcHardware(p, size, c);
#endif
  return ~crcPortable(p, size, c);
}

}  // namespace e57
}  // namespace ORXBASE_NAMESPACE
