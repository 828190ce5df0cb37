#include "PngWriter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orxscan {
namespace {

std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

void putBE32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<std::uint8_t>(x >> shift));
}

// A chunk holds at most 2^31 - 1 bytes.
constexpr std::size_t MAX_CHUNK = 0x7FFFFFFF;

void writeChunk(std::ostream& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> head;
  putBE32(head, static_cast<std::uint32_t>(size));
  head.insert(head.end(), type.begin(), type.end());
  std::uint32_t crc = crc32Update(0, head.data() + 4, 4);
  crc = crc32Update(crc, data, size);
  std::vector<std::uint8_t> tail;
  putBE32(tail, crc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
}

void writeChunk(std::ostream& out, std::string_view type, const std::vector<std::uint8_t>& data) {
  writeChunk(out, type, data.data(), data.size());
}

}  // namespace

std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
  static const std::array<std::uint32_t, 256> table = makeCrcTable();
  std::uint32_t c = ~crc;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint32_t adler32Update(std::uint32_t adler, const std::uint8_t* data, std::size_t size) noexcept {
  constexpr std::uint32_t MOD = 65521;
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
  while (size > 0) {
    // 5552 bytes is the most that cannot overflow b before the reduction.
    const std::size_t n = std::min<std::size_t>(size, 5552);
    for (std::size_t i = 0; i < n; ++i) {
      a += data[i];
      b += a;
    }
    a %= MOD;
    b %= MOD;
    data += n;
    size -= n;
  }
  return (b << 16) | a;
}

bool writeGreyPng(std::ostream& out, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels) {
  static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.write(reinterpret_cast<const char*>(SIGNATURE), sizeof SIGNATURE);

  std::vector<std::uint8_t> header;
  putBE32(header, width);
  putBE32(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, greyscale, deflate, no filter, no interlace
  writeChunk(out, "IHDR", header);

  // The filtered image: each row behind its filter byte 0 (none).
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (width + 1));
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
    raw.insert(raw.end(), row, row + width);
  }
  // A zlib stream of stored blocks of at most 65535 bytes each.
  std::vector<std::uint8_t> z = {0x78, 0x01};
  z.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  putBE32(z, adler32Update(1, raw.data(), raw.size()));
  // The image data may be split over several IDAT chunks.
  for (std::size_t at = 0; at < z.size(); at += MAX_CHUNK)
    writeChunk(out, "IDAT", z.data() + at, std::min(MAX_CHUNK, z.size() - at));
  writeChunk(out, "IEND", {});
  return static_cast<bool>(out);
}

}  // namespace orxscan
