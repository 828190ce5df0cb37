#include "PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orxscan {
namespace {

// Most significant byte first, as PNG wants its integers: 640 is 0x280 and becomes 00 00 02 80.
void putBE32(std::uint8_t* at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
}

// A chunk whose CRC (of its type and data) is known.
void writeChunk(std::ostream& out, std::string_view type, const std::uint8_t* data, std::size_t size, uLong crc) {
  std::array<std::uint8_t, 8> head{};
  putBE32(head.data(), static_cast<std::uint32_t>(size));
  for (std::size_t i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
  std::array<std::uint8_t, 4> tail{};
  putBE32(tail.data(), static_cast<std::uint32_t>(crc));
  out.write(reinterpret_cast<const char*>(head.data()), head.size());
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.write(reinterpret_cast<const char*>(tail.data()), tail.size());
}

// The CRC of a chunk of the given type and data.
uLong chunkCrc(std::string_view type, const std::uint8_t* data, std::size_t size) {
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type.data()), 4);
  return size > 0 ? crc32(crc, data, static_cast<uInt>(size)) : crc;
}

void writeChunk(std::ostream& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
  writeChunk(out, type, data, size, chunkCrc(type, data, size));
}

// The PNG filters of one row (none, sub, up, average, Paeth), each into its
// own buffer behind the filter's type byte; best() picks the one whose
// bytes, read as signed, sum to the least (the first of equal sums).
class RowFilters {
 public:
  explicit RowFilters(std::uint32_t width) : width_(width) {
    for (std::size_t f = 0; f < rows_.size(); ++f) {
      rows_[f].resize(std::size_t{width} + 1);
      rows_[f][0] = static_cast<std::uint8_t>(f);
    }
    zeros_.assign(width, 0);
  }

  const std::vector<std::uint8_t>& best(const std::uint8_t* row, const std::uint8_t* above) {
    // The row above the first is all zeros, as PNG has it; so is the pixel
    // left of the first. The filters are written through local pointers:
    // stores of bytes could alias anything, members included.
    const std::uint8_t* up = above != nullptr ? above : zeros_.data();
    std::uint8_t* none = rows_[0].data() + 1;
    std::uint8_t* sub = rows_[1].data() + 1;
    std::uint8_t* vertical = rows_[2].data() + 1;
    std::uint8_t* average = rows_[3].data() + 1;
    std::uint8_t* paethRow = rows_[4].data() + 1;
    unsigned long sums[5] = {0, 0, 0, 0, 0};
    const auto put = [&](std::size_t x, int a, int b, int c) {
      const int v = row[x];
      const auto n = static_cast<std::uint8_t>(v);
      const auto s = static_cast<std::uint8_t>(v - a);
      const auto u = static_cast<std::uint8_t>(v - b);
      const auto m = static_cast<std::uint8_t>(v - (a + b) / 2);
      const auto p = static_cast<std::uint8_t>(v - paeth(a, b, c));
      none[x] = n;
      sub[x] = s;
      vertical[x] = u;
      average[x] = m;
      paethRow[x] = p;
      sums[0] += magnitude(n);
      sums[1] += magnitude(s);
      sums[2] += magnitude(u);
      sums[3] += magnitude(m);
      sums[4] += magnitude(p);
    };
    std::size_t x = 0;
#if defined(__SSE2__)
    x = filterBlocks(row, up, none, sub, vertical, average, paethRow, sums);
#endif
    if (x == 0 && width_ > 0) put(x++, 0, up[0], 0);
    for (; x < width_; ++x) put(x, row[x - 1], up[x], up[x - 1]);
    std::size_t chosen = 0;
    for (std::size_t f = 1; f < rows_.size(); ++f) {
      if (sums[f] < sums[chosen]) chosen = f;
    }
    return rows_[chosen];
  }

 private:
#if defined(__SSE2__)
  // The filters of the row's whole blocks of 16 pixels, 16 at a time with
  // the same arithmetic (bytes wrap, the average rounds down, Paeth picks
  // a, b, c in that order of preference); adds the blocks' magnitudes to
  // sums and returns the pixels done.
  std::size_t filterBlocks(const std::uint8_t* row, const std::uint8_t* up, std::uint8_t* none, std::uint8_t* sub,
                           std::uint8_t* vertical, std::uint8_t* average, std::uint8_t* paethRow,
                           unsigned long* sums) const {
    const std::size_t blocks = width_ / 16;
    if (blocks == 0) return 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i total[5] = {zero, zero, zero, zero, zero};
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const auto store = [](std::uint8_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); };
    // The sum of the bytes' magnitudes read as signed: min(x, -x) as
    // unsigned bytes is |x|, 128 for -128 included.
    const auto magnitudes = [&](__m128i v) { return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero); };
    for (std::size_t k = 0; k < blocks; ++k) {
      const std::size_t x = 16 * k;
      const __m128i v = load(row + x);
      const __m128i b = load(up + x);
      // The left neighbours: the first pixel of the row has zeros there.
      const __m128i a = x == 0 ? _mm_slli_si128(v, 1) : load(row + x - 1);
      const __m128i c = x == 0 ? _mm_slli_si128(b, 1) : load(up + x - 1);
      const __m128i s = _mm_sub_epi8(v, a);
      const __m128i u = _mm_sub_epi8(v, b);
      // avg_epu8 rounds up: less the carry of the odd sums.
      const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
      const __m128i m = _mm_sub_epi8(v, mean);
      const __m128i predicted =
          _mm_packus_epi16(paethOf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
                           paethOf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
      const __m128i p = _mm_sub_epi8(v, predicted);
      store(none + x, v);
      store(sub + x, s);
      store(vertical + x, u);
      store(average + x, m);
      store(paethRow + x, p);
      total[0] = _mm_add_epi64(total[0], magnitudes(v));
      total[1] = _mm_add_epi64(total[1], magnitudes(s));
      total[2] = _mm_add_epi64(total[2], magnitudes(u));
      total[3] = _mm_add_epi64(total[3], magnitudes(m));
      total[4] = _mm_add_epi64(total[4], magnitudes(p));
    }
    for (std::size_t f = 0; f < 5; ++f) {
      sums[f] += static_cast<unsigned long>(_mm_cvtsi128_si64(total[f])) +
                 static_cast<unsigned long>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total[f], total[f])));
    }
    return 16 * blocks;
  }
  // Paeth's predictor of eight pixels in 16-bit lanes.
  static __m128i paethOf(__m128i a, __m128i b, __m128i c) {
    const auto absolute = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    // p - a = b - c, p - b = a - c, p - c = (b - c) + (a - c).
    const __m128i pa = absolute(_mm_sub_epi16(b, c));
    const __m128i pb = absolute(_mm_sub_epi16(a, c));
    const __m128i pc = absolute(_mm_add_epi16(_mm_sub_epi16(b, c), _mm_sub_epi16(a, c)));
    // a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
    const __m128i takeA =
        _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
    const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
    return _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
  }
#endif
  static unsigned long magnitude(std::uint8_t filtered) {
    return static_cast<unsigned long>(std::abs(static_cast<int>(static_cast<std::int8_t>(filtered))));
  }
  static int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
  }

  std::size_t width_;
  std::array<std::vector<std::uint8_t>, 5> rows_;
  std::vector<std::uint8_t> zeros_;
};

// The image data goes in IDAT chunks of at most this many bytes.
constexpr std::size_t CHUNK = 1 << 18;

// A stripe of rows filtered and deflated on its own: raw deflate data
// (no zlib header), ended on a byte boundary (an empty stored block) or, for
// the last stripe, with the final block, the Adler-32 of its filtered
// bytes, and the CRCs of the IDAT chunks that its bytes fill. Stripes
// joined in order are one deflate stream: each starts with an empty
// window, so none refers back into the one before.
struct Stripe {
  std::vector<std::uint8_t> bytes;
  uLong adler = 1;
  std::size_t filtered = 0;
  std::vector<uLong> chunkCrcs;
  bool failed = false;
};

// Run-length matches and Huffman codes only: the filtered rows of a
// panorama (noise about a smooth image, runs where nothing returned) have
// little else that deflate's longer matches would find, and the search
// for them costs most of its time.
void compressStripe(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t begin,
                    std::uint32_t end, bool last, int level, Stripe& stripe) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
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
    for (std::size_t at = 0; at < stripe.bytes.size(); at += CHUNK)
      stripe.chunkCrcs.push_back(chunkCrc("IDAT", stripe.bytes.data() + at, std::min(CHUNK, stripe.bytes.size() - at)));
  } catch (const std::bad_alloc&) {
    stripe.failed = true;
  }
  deflateEnd(&z);
}

// The image data (its filtered rows) compressed in stripes of rows on
// threads of their own, at most one a processor (in this thread when no
// thread can be started).
std::vector<Stripe> compressImage(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height,
                                  int level) {
  // Stripes of at least 64 rows: fewer would cost more than they gain.
  constexpr std::uint32_t ROWS_PER_STRIPE = 64;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const std::uint32_t count = std::clamp<std::uint32_t>(height / ROWS_PER_STRIPE, 1, std::min(processors, 16u));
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
  for (const Stripe& stripe : stripes) {
    if (stripe.failed) throw std::bad_alloc();
  }
  return stripes;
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

  // The zlib stream in IDAT chunks, which may split it anywhere: its header
  // (deflate, 32 KiB window, no dictionary, the level as zlib notes it, its
  // check bits), each stripe's bytes in chunks of their own (their CRCs
  // computed with the stripe), the Adler-32 of all filtered bytes.
  const std::vector<Stripe> stripes = compressImage(pixels, width, height, level);
  const unsigned noted = level >= 0 && level < 2 ? 0 : level >= 0 && level < 6 ? 1 : level == 6 || level < 0 ? 2 : 3;
  const unsigned flags = noted << 6;
  const std::array<std::uint8_t, 2> zlibHeader = {0x78, static_cast<std::uint8_t>(flags + 31 - (0x7800 + flags) % 31)};
  writeChunk(out, "IDAT", zlibHeader.data(), zlibHeader.size());
  uLong adler = 1;
  for (const Stripe& stripe : stripes) {
    for (std::size_t c = 0; c < stripe.chunkCrcs.size(); ++c) {
      const std::size_t at = c * CHUNK;
      writeChunk(out, "IDAT", stripe.bytes.data() + at, std::min(CHUNK, stripe.bytes.size() - at), stripe.chunkCrcs[c]);
    }
    adler = adler32_combine(adler, stripe.adler, static_cast<z_off_t>(stripe.filtered));
  }
  std::array<std::uint8_t, 4> check{};
  putBE32(check.data(), static_cast<std::uint32_t>(adler));
  writeChunk(out, "IDAT", check.data(), check.size());
  writeChunk(out, "IEND", nullptr, 0);
  return static_cast<bool>(out);
}

}  // namespace orxscan
