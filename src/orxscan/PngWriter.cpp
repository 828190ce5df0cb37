/*
 * Writes a greyscale image as a PNG, holding one filtered row and one output buffer at a time
 * rather than the whole compressed file. writeGreyPng sends the signature and the header, then
 * passes each row through RowFilters, which picks a filter, to IdatWriter, which deflates it.
 * IdatWriter emits a chunk whenever its buffer fills, and finish() has to flush the rest before
 * the end chunk is written.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string_view>

namespace orxscan {
namespace {

// Most significant byte first, as PNG wants its integers: 640 is 0x280 and becomes 00 00 02 80.
void putBE32(std::uint8_t* at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
}

// A chunk is its data length, a four-letter type, the data and a CRC. The length counts the data
// alone, and the CRC covers type and data but not the length.
void writeChunk(std::ostream& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 8> head{};
  putBE32(head.data(), static_cast<std::uint32_t>(size));
  for (std::size_t i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
  uLong crc = crc32(0L, head.data() + 4, 4);
  // Skipped for an empty chunk, whose data may be null: crc32 answers a null buffer with its start
  // value, which would lose the CRC of the type.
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

  // The result refers to a buffer of this object and holds until the next call. A null above means
  // the first row, whose upper neighbours count as 0.
  const std::vector<std::uint8_t>& best(const std::uint8_t* row, const std::uint8_t* above) {
    const std::size_t width = rows_[0].size() - 1;
    for (std::size_t f = 0; f < rows_.size(); ++f) rows_[f][0] = static_cast<std::uint8_t>(f);
    for (std::size_t x = 0; x < width; ++x) {
      const int a = x > 0 ? row[x - 1] : 0;
      const int b = above != nullptr ? above[x] : 0;
      const int c = x > 0 && above != nullptr ? above[x - 1] : 0;
      const int v = row[x];
      rows_[0][x + 1] = static_cast<std::uint8_t>(v);
      // Differences wrap modulo 256, which the reader's addition undoes: 1 after 254 is stored as
      // 3, and 3 + 254 is 1 again.
      rows_[1][x + 1] = static_cast<std::uint8_t>(v - a);
      rows_[2][x + 1] = static_cast<std::uint8_t>(v - b);
      rows_[3][x + 1] = static_cast<std::uint8_t>(v - (a + b) / 2);
      rows_[4][x + 1] = static_cast<std::uint8_t>(v - paeth(a, b, c));
    }
    std::size_t chosen = 0;
    unsigned long least = ~0UL;
    for (std::size_t f = 0; f < rows_.size(); ++f) {
      unsigned long sum = 0;
      // Read as signed, 255 counts as 1, so small steps down cost as little as small steps up. The
      // first row 10, 12, 14 sums to 36 unfiltered and to 10 + 2 + 2 = 14 with sub.
      for (std::size_t x = 1; x <= width; ++x) sum += static_cast<unsigned long>(std::abs(static_cast<std::int8_t>(rows_[f][x])));
      // On a tie the lower filter number stays.
      if (sum < least) {
        least = sum;
        chosen = f;
      }
    }
    return rows_[chosen];
  }

 private:
  // Returns whichever of a, b and c lies nearest to a + b - c. Ties go to a, then b, and readers
  // rely on that same order.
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

// A zlib deflate stream whose output goes out as IDAT chunks.
class IdatWriter {
 public:
  IdatWriter(std::ostream& out, int level) : out_(out), buffer_(CHUNK) {
    // z_ is zeroed by its initializer before this call, so zlib uses its default allocator.
    if (deflateInit(&z_, level) != Z_OK) throw std::bad_alloc();
    z_.next_out = buffer_.data();
    z_.avail_out = CHUNK;
  }
  ~IdatWriter() { deflateEnd(&z_); }
  // A copy would share zlib's internal state and end it twice.
  IdatWriter(const IdatWriter&) = delete;
  IdatWriter& operator=(const IdatWriter&) = delete;

  void add(const std::vector<std::uint8_t>& bytes) { run(bytes.data(), bytes.size(), Z_NO_FLUSH); }
  void finish() { run(nullptr, 0, Z_FINISH); }

 private:
  static constexpr uInt CHUNK = 1 << 18;

  // Returns only when zlib has taken all the input, so the caller may reuse its row buffer at
  // once. When finishing, it loops until zlib reports the end of the stream.
  void run(const std::uint8_t* data, std::size_t size, int flush) {
    z_.next_in = const_cast<Bytef*>(data);  // zlib's interface is not const-correct; it only reads
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int status = deflate(&z_, flush);
      if (status == Z_STREAM_ERROR) throw std::logic_error("PngWriter: the deflate stream is broken");
      if (z_.avail_out == 0) emit();
      if (status == Z_STREAM_END) {
        emit();
        return;
      }
      if (flush == Z_NO_FLUSH && z_.avail_in == 0 && z_.avail_out > 0) return;
    }
  }
  void emit() {
    const std::size_t size = CHUNK - z_.avail_out;
    // Nothing is written when the buffer was emitted just before the stream ended.
    if (size > 0) writeChunk(out_, "IDAT", buffer_.data(), size);
    z_.next_out = buffer_.data();
    z_.avail_out = CHUNK;
  }

  std::ostream& out_;
  std::vector<std::uint8_t> buffer_;
  z_stream z_{};
};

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

  IdatWriter idat(out, level);
  RowFilters filters(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + std::size_t{y} * width;
    // Filters predict from the original pixels, so the row above comes from the image and not from
    // the filtered output.
    idat.add(filters.best(row, y > 0 ? row - width : nullptr));
  }
  idat.finish();
  writeChunk(out, "IEND", nullptr, 0);
  // Writes to a stream that has gone bad do nothing, so one check at the end covers them all.
  return static_cast<bool>(out);
}

}  // namespace orxscan
