#include "PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

namespace orxscan {
namespace {

void putBE32(std::uint8_t* at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
}

void writeChunk(std::ostream& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 8> head{};
  putBE32(head.data(), static_cast<std::uint32_t>(size));
  for (std::size_t i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
  uLong crc = crc32(0L, head.data() + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  std::array<std::uint8_t, 4> tail{};
  putBE32(tail.data(), static_cast<std::uint32_t>(crc));
  out.write(reinterpret_cast<const char*>(head.data()), head.size());
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.write(reinterpret_cast<const char*>(tail.data()), tail.size());
}

// The PNG filters of one row (none, sub, up, average, Paeth), each into its
// own buffer behind the filter's type byte; best() picks the one whose
// bytes, read as signed, sum to the least.
class RowFilters {
 public:
  explicit RowFilters(std::uint32_t width) {
    for (auto& row : rows_) row.resize(std::size_t{width} + 1);
  }

  const std::vector<std::uint8_t>& best(const std::uint8_t* row, const std::uint8_t* above) {
    const std::size_t width = rows_[0].size() - 1;
    for (std::size_t f = 0; f < rows_.size(); ++f) rows_[f][0] = static_cast<std::uint8_t>(f);
    for (std::size_t x = 0; x < width; ++x) {
      const int a = x > 0 ? row[x - 1] : 0;
      const int b = above != nullptr ? above[x] : 0;
      const int c = x > 0 && above != nullptr ? above[x - 1] : 0;
      const int v = row[x];
      rows_[0][x + 1] = static_cast<std::uint8_t>(v);
      rows_[1][x + 1] = static_cast<std::uint8_t>(v - a);
      rows_[2][x + 1] = static_cast<std::uint8_t>(v - b);
      rows_[3][x + 1] = static_cast<std::uint8_t>(v - (a + b) / 2);
      rows_[4][x + 1] = static_cast<std::uint8_t>(v - paeth(a, b, c));
    }
    std::size_t chosen = 0;
    unsigned long least = ~0UL;
    for (std::size_t f = 0; f < rows_.size(); ++f) {
      unsigned long sum = 0;
      for (std::size_t x = 1; x <= width; ++x)
        sum += static_cast<unsigned long>(std::abs(static_cast<std::int8_t>(rows_[f][x])));
      if (sum < least) {
        least = sum;
        chosen = f;
      }
    }
    return rows_[chosen];
  }

 private:
  static int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
  }

  std::array<std::vector<std::uint8_t>, 5> rows_;
};

// A stripe of rows filtered and deflated on its own: raw deflate data
// (no zlib header), ended on a byte boundary (an empty stored block) or, for
// the last stripe, with the final block, and the Adler-32 of its filtered
// bytes. Stripes joined in order are one deflate stream: each starts with an
// empty window, so none refers back into the one before.
struct Stripe {
  std::vector<std::uint8_t> bytes;
  uLong adler = 1;
  std::size_t filtered = 0;
  bool failed = false;
};

void compressStripe(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t begin,
                    std::uint32_t end, bool last, int level, Stripe& stripe) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    stripe.failed = true;
    return;
  }
  try {
    RowFilters filters(width);
    stripe.filtered = std::size_t{end - begin} * (std::size_t{width} + 1);
    stripe.bytes.resize(deflateBound(&z, static_cast<uLong>(stripe.filtered)) + 16);
    z.next_out = stripe.bytes.data();
    z.avail_out = static_cast<uInt>(stripe.bytes.size());
    for (std::uint32_t y = begin; y < end; ++y) {
      const std::uint8_t* row = pixels.data() + std::size_t{y} * width;
      const std::vector<std::uint8_t>& filtered = filters.best(row, y > 0 ? row - width : nullptr);
      stripe.adler = adler32(stripe.adler, filtered.data(), static_cast<uInt>(filtered.size()));
      z.next_in = const_cast<Bytef*>(filtered.data());  // zlib's interface is not const-correct; it only reads
      z.avail_in = static_cast<uInt>(filtered.size());
      const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      const int status = deflate(&z, flush);
      // The output has room for the whole stripe: every call takes all its input.
      if (status == Z_STREAM_ERROR || z.avail_in != 0 || (flush == Z_FINISH && status != Z_STREAM_END)) {
        stripe.failed = true;
        break;
      }
    }
    stripe.bytes.resize(stripe.bytes.size() - z.avail_out);
  } catch (const std::bad_alloc&) {
    stripe.failed = true;
  }
  deflateEnd(&z);
}

// The zlib stream of the image data (its filtered rows), compressed in
// stripes of rows on threads of their own, at most one a processor (in
// this thread when no thread can be started).
std::vector<std::uint8_t> compressImage(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                        std::uint32_t height, int level) {
  // Stripes of at least 64 rows: fewer would cost more than they gain.
  constexpr std::uint32_t ROWS_PER_STRIPE = 64;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const std::uint32_t count = std::clamp<std::uint32_t>(height / ROWS_PER_STRIPE, 1, std::min(processors, 8u));
  std::vector<Stripe> stripes(count);
  const auto run = [&](std::uint32_t k) {
    const std::uint32_t begin = static_cast<std::uint32_t>(std::uint64_t{height} * k / count);
    const std::uint32_t end = static_cast<std::uint32_t>(std::uint64_t{height} * (k + 1) / count);
    compressStripe(pixels, width, begin, end, k + 1 == count, level, stripes[k]);
  };
  std::vector<std::thread> threads;
  std::uint32_t started = 0;
  try {
    for (; started + 1 < count; ++started) threads.emplace_back(run, started);
  } catch (const std::system_error&) {
    // The rest in this thread.
  }
  for (std::uint32_t k = started; k < count; ++k) run(k);
  for (std::thread& t : threads) t.join();

  // The zlib header (deflate, 32 KiB window, no dictionary, the level as
  // zlib notes it, its check bits), the stripes and the Adler-32 of all
  // filtered bytes.
  const unsigned noted = level >= 0 && level < 2 ? 0 : level >= 0 && level < 6 ? 1 : level == 6 || level < 0 ? 2 : 3;
  const unsigned flags = noted << 6;
  std::vector<std::uint8_t> data = {0x78, static_cast<std::uint8_t>(flags + 31 - (0x7800 + flags) % 31)};
  uLong adler = 1;
  for (const Stripe& stripe : stripes) {
    if (stripe.failed) throw std::bad_alloc();
    data.insert(data.end(), stripe.bytes.begin(), stripe.bytes.end());
    adler = adler32_combine(adler, stripe.adler, static_cast<z_off_t>(stripe.filtered));
  }
  std::array<std::uint8_t, 4> check{};
  putBE32(check.data(), static_cast<std::uint32_t>(adler));
  data.insert(data.end(), check.begin(), check.end());
  return data;
}

}  // namespace

bool writeGreyPng(std::ostream& out, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels,
                  int level) {
  static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.write(reinterpret_cast<const char*>(SIGNATURE), sizeof SIGNATURE);

  std::array<std::uint8_t, 13> header{};
  putBE32(header.data(), width);
  putBE32(header.data() + 4, height);
  header[8] = 8;  // 8 bits, greyscale, deflate, adaptive filtering, no interlace
  writeChunk(out, "IHDR", header.data(), header.size());

  // The image data in IDAT chunks of at most 256 KiB.
  constexpr std::size_t CHUNK = 1 << 18;
  const std::vector<std::uint8_t> data = compressImage(pixels, width, height, level);
  for (std::size_t at = 0; at < data.size(); at += CHUNK)
    writeChunk(out, "IDAT", data.data() + at, std::min(CHUNK, data.size() - at));
  writeChunk(out, "IEND", nullptr, 0);
  return static_cast<bool>(out);
}

}  // namespace orxscan
