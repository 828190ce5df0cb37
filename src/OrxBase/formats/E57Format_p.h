// What the E57 writer and reader share: the page arithmetic, the page
// checksum (CRC-32C) and the bit-pack codec's bit streams.
//
// An E57 file is a sequence of 1024-byte pages, each holding 1020 bytes of
// the file's logical byte stream and the CRC-32C of those bytes, big-endian.
// Offsets into the file ("physical") and into the stream ("logical") convert
// by whole pages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {
namespace e57 {

inline constexpr std::uint64_t PAGE_SIZE = 1024;
inline constexpr std::uint64_t PAGE_PAYLOAD = 1020;

constexpr std::uint64_t physicalFromLogical(std::uint64_t logical) noexcept {
  return logical / PAGE_PAYLOAD * PAGE_SIZE + logical % PAGE_PAYLOAD;
}
// The logical offset of a physical one; a physical offset inside a page's
// checksum has none: the invalid value ~0.
constexpr std::uint64_t logicalFromPhysical(std::uint64_t physical) noexcept {
  return physical % PAGE_SIZE >= PAGE_PAYLOAD ? ~std::uint64_t{0}
                                              : physical / PAGE_SIZE * PAGE_PAYLOAD + physical % PAGE_SIZE;
}
// The physical size of a file whose logical stream has `logical` bytes:
// whole pages.
constexpr std::uint64_t pagesFor(std::uint64_t logical) noexcept { return (logical + PAGE_PAYLOAD - 1) / PAGE_PAYLOAD; }

// CRC-32C (Castagnoli, reflected, initial value and final XOR 0xFFFFFFFF)
// of size bytes, continuing from crc (0 for a new checksum). Uses the
// processor's CRC32 instruction where it has one.
ORXBASE_API std::uint32_t crc32c(const void* data, std::size_t size, std::uint32_t crc = 0) noexcept;
// The CRC-32C of a page's 1020 payload bytes: crc32c(page, 1020), faster.
ORXBASE_API std::uint32_t pageCrc32c(const void* page) noexcept;

// The number of bits the bit-pack codec gives an integer field of this
// range: ceil(log2(maximum - minimum + 1)), 0 when minimum == maximum.
constexpr unsigned bitsForRange(std::int64_t minimum, std::int64_t maximum) noexcept {
  const std::uint64_t span = static_cast<std::uint64_t>(maximum) - static_cast<std::uint64_t>(minimum);
  unsigned bits = 0;
  while (bits < 64 && (span >> bits) != 0) ++bits;
  return bits;
}

// An allocator whose resize leaves new bytes as they are: the bit streams
// make room and then write every byte of it.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() noexcept = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ByteBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// One field's bit stream, least significant bit first: values of a fixed
// width appended, whole bytes taken out as they are complete.
class BitStreamWriter {
 public:
  // Appends the low `bits` bits of value (bits 0 to 64).
  void put(std::uint64_t value, unsigned bits) {
    if (bits == 0) return;
    if (bits > 32) {
      put(value & 0xFFFFFFFFu, 32);
      put(value >> 32, bits - 32);
      return;
    }
    accumulator_ |= (value & ((std::uint64_t{1} << bits) - 1)) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(accumulator_));
      accumulator_ >>= 8;
      filled_ -= 8;
    }
  }
  // Appends whole bytes (a float field's values: always on a byte boundary).
  void putBytes(const void* data, std::size_t size) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), b, b + size);
  }
  // Appends n values of `bits` bits each, value(i) giving the i-th: the
  // bulk form of put, which writes the bytes in place.
  template <class Value>
  void putEach(std::size_t n, unsigned bits, Value&& value) {
    if (bits == 0 || n == 0) return;
    if (bits > 56) {
      for (std::size_t i = 0; i < n; ++i) put(static_cast<std::uint64_t>(value(i)), bits);
      return;
    }
    const std::size_t old = bytes_.size();
    bytes_.resize(old + (n * bits + filled_) / 8 + 8);
    std::uint8_t* out = bytes_.data() + old;
    std::uint64_t accumulator = accumulator_;
    unsigned filled = filled_;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    if (bits <= 32) {
      // Four bytes at a time: fewer than 32 bits wait, so one value more
      // fits the 64-bit accumulator.
      for (std::size_t i = 0; i < n; ++i) {
        accumulator |= (static_cast<std::uint64_t>(value(i)) & mask) << filled;
        filled += bits;
        if (filled >= 32) {
          const auto word = static_cast<std::uint32_t>(accumulator);
          for (int b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(word >> (8 * b));
          out += 4;
          accumulator >>= 32;
          filled -= 32;
        }
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        accumulator |= (static_cast<std::uint64_t>(value(i)) & mask) << filled;
        filled += bits;
        while (filled >= 8) {
          *out++ = static_cast<std::uint8_t>(accumulator);
          accumulator >>= 8;
          filled -= 8;
        }
      }
    }
    while (filled >= 8) {
      *out++ = static_cast<std::uint8_t>(accumulator);
      accumulator >>= 8;
      filled -= 8;
    }
    bytes_.resize(static_cast<std::size_t>(out - bytes_.data()));
    accumulator_ = accumulator;
    filled_ = filled;
  }
  // Appends n whole 4-byte values, value(i) giving the i-th (on a byte
  // boundary, as float fields always are).
  template <class Value>
  void putEach4(std::size_t n, Value&& value) {
    const std::size_t old = bytes_.size();
    bytes_.resize(old + 4 * n);
    std::uint8_t* out = bytes_.data() + old;
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = value(i);
      static_assert(sizeof v == 4);
      std::memcpy(out + 4 * i, &v, 4);
    }
  }
  // Completes the last byte with zero bits.
  void flushBits() {
    if (filled_ > 0) bytes_.push_back(static_cast<std::uint8_t>(accumulator_));
    accumulator_ = 0;
    filled_ = 0;
  }
  // The complete bytes not yet taken.
  ByteBuffer& bytes() noexcept { return bytes_; }

  // Direct writing for a loop that fills several streams at once: open
  // makes room for `bytes` more bytes and hands out where they go; the
  // cursor takes values of at most 32 bits (that fit their width) or whole
  // 4-byte values (on a byte boundary); close takes the cursor back.
  struct Cursor {
    std::uint8_t* out;
    std::uint64_t accumulator;
    unsigned filled;

    // Without a branch, which the widths' patterns would make
    // unpredictable: the low word is stored every time and counts once
    // it is full.
    void put(std::uint64_t value, unsigned bits) noexcept {
      accumulator |= value << filled;
      filled += bits;
      const auto word = static_cast<std::uint32_t>(accumulator);
      std::memcpy(out, &word, 4);  // little-endian machines only, as the floats
      const unsigned full = filled >> 5;
      out += 4 * full;
      accumulator >>= 32 * full;
      filled -= 32 * full;
    }
    void put4(const void* value) noexcept {
      std::memcpy(out, value, 4);
      out += 4;
    }
  };
  Cursor open(std::size_t bytes) {
    const std::size_t old = bytes_.size();
    bytes_.resize(old + bytes + 8);
    return {bytes_.data() + old, accumulator_, filled_};
  }
  void close(Cursor c) {
    while (c.filled >= 8) {
      *c.out++ = static_cast<std::uint8_t>(c.accumulator);
      c.accumulator >>= 8;
      c.filled -= 8;
    }
    bytes_.resize(static_cast<std::size_t>(c.out - bytes_.data()));
    accumulator_ = c.accumulator;
    filled_ = c.filled;
  }

 private:
  ByteBuffer bytes_;
  std::uint64_t accumulator_ = 0;
  unsigned filled_ = 0;
};

// Reads values of a fixed width from a field's joined bit stream.
class BitStreamReader {
 public:
  BitStreamReader(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}
  // The next `bits` bits (0 to 64) as an unsigned value; false when the
  // stream ends first.
  bool get(unsigned bits, std::uint64_t& value) noexcept {
    value = 0;
    if (bits == 0) return true;
    if (static_cast<std::uint64_t>(size_) * 8 - position_ < bits) return false;
    for (unsigned done = 0; done < bits;) {
      const std::size_t byte = position_ / 8;
      const unsigned shift = static_cast<unsigned>(position_ % 8);
      const unsigned take = std::min(8 - shift, bits - done);
      const std::uint64_t part = (static_cast<std::uint64_t>(data_[byte]) >> shift) & ((1u << take) - 1);
      value |= part << done;
      done += take;
      position_ += take;
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace e57
}  // namespace ORXBASE_NAMESPACE
