#include "OrxBase/formats/E57Writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "OrxBase/base/Version.h"
#include "OrxBase/formats/E57Format_p.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/FileDescriptor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace ORXBASE_NAMESPACE {
namespace {

using e57::BitStreamWriter;
using e57::PAGE_PAYLOAD;
using e57::PAGE_SIZE;
using e57::physicalFromLogical;

// The file header and the points' section header, at the start of the
// logical stream (both rewritten at the end).
constexpr std::uint64_t HEADER_SIZE = 48;
constexpr std::uint64_t SECTION_HEADER_SIZE = 32;
constexpr std::uint64_t POINTS_SECTION = HEADER_SIZE;
// A data packet: at most 64 KiB, a 6-byte header and two bytes a bytestream.
constexpr std::size_t PACKET_MAX = 65536;
// Pages written at once.
constexpr std::size_t BUFFER_PAGES = 512;

// Seconds between the Unix epoch and the GPS epoch (1980-01-06 00:00 UTC),
// and the leap seconds GPS time has gained since then, each from the Unix
// time of its start.
constexpr double GPS_EPOCH_UNIX = 315964800.0;
constexpr std::array<double, 18> LEAP_SECOND_STARTS = {
    362793600, 394329600, 425865600, 489024000, 567993600,  631152000,  662688000,  709948800,  741484800,
    773020800, 820454400, 867715200, 915148800, 1136073600, 1230768000, 1341100800, 1435708800, 1483228800};

double gpsSecondsOf(const Time& t) {
  const double unix = t.getSeconds();
  const auto leap = static_cast<double>(std::count_if(LEAP_SECOND_STARTS.begin(), LEAP_SECOND_STARTS.end(),
                                                      [unix](double start) { return unix >= start; }));
  return unix - GPS_EPOCH_UNIX + leap;
}

void putLE(std::uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string numberText(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return {buffer, r.ptr};
}
std::string numberText(float v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return {buffer, r.ptr};
}
std::string numberText(std::int64_t v) { return std::to_string(v); }
std::string numberText(std::uint64_t v) { return std::to_string(v); }

// The XML of the file, element by element.
class Xml {
 public:
  void open(std::string_view name, std::string_view type, std::string_view attributes = {}) {
    startTag(name, type, attributes);
    text_ += ">\n";
    names_.emplace_back(name);
  }
  void close() {
    const std::string name = names_.back();
    names_.pop_back();
    indent();
    text_ += "</" + name + ">\n";
  }
  void leaf(std::string_view name, std::string_view type, std::string_view value, std::string_view attributes = {}) {
    startTag(name, type, attributes);
    if (value.empty()) {
      text_ += "/>\n";
      return;
    }
    text_ += ">";
    text_ += value;
    text_ += "</";
    text_ += name;
    text_ += ">\n";
  }
  void string(std::string_view name, std::string_view value) {
    // CDATA cannot hold "]]>": it is split between two sections.
    std::string cdata = "<![CDATA[";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value.substr(i, 3) == "]]>") {
        cdata += "]]]]><![CDATA[>";
        i += 2;
      } else {
        cdata += value[i];
      }
    }
    cdata += "]]>";
    leaf(name, "String", cdata);
  }
  void string(std::string_view name, const String& value) {
    if (value.length() == 0) return;
    string(name, std::string_view(value.stringAnsi()));
  }
  void integer(std::string_view name, std::int64_t value) { leaf(name, "Integer", numberText(value)); }
  void floating(std::string_view name, double value) { leaf(name, "Float", numberText(value)); }
  void single(std::string_view name, float value) { leaf(name, "Float", numberText(value), "precision=\"single\""); }
  void dateTime(std::string_view name, const Time& t) {
    if (t.getSeconds() == 0) return;
    open(name, "Structure");
    floating("dateTimeValue", gpsSecondsOf(t));
    integer("isAtomicClockReferenced", 0);
    close();
  }
  const std::string& text() const noexcept { return text_; }

 private:
  void indent() { text_.append(2 * names_.size(), ' '); }
  // An element's start tag up to its closing '>', indented.
  void startTag(std::string_view name, std::string_view type, std::string_view attributes) {
    indent();
    text_ += "<";
    text_ += name;
    text_ += " type=\"";
    text_ += type;
    text_ += "\"";
    if (!attributes.empty()) {
      text_ += " ";
      text_ += attributes;
    }
  }

  std::string text_;
  std::vector<std::string> names_;
};

// Writes blocks of checksummed pages on a thread of its own while the
// caller fills the next block, so that packing the records and the kernel's
// copy of the pages into the file take their time side by side; in the
// caller's thread when no thread can be started.
class PageWriter {
 public:
  explicit PageWriter(int fd) : fd_(fd) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Written in the caller's thread then.
    }
  }
  ~PageWriter() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // Hands over the first `pages` pages of data, which stay untouched until
  // the next submit or wait has returned; first waits for the block handed
  // over before. False, with errno, once a write has failed.
  bool submit(std::uint8_t* data, std::size_t pages) {
    if (!thread_.joinable()) return check(writePages(data, pages));
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return job_ == nullptr; });
    if (error_ != 0) return check(error_);
    job_ = data;
    jobPages_ = pages;
    lock.unlock();
    wake_.notify_all();
    return true;
  }
  // Waits until everything handed over is written; false, with errno, when
  // a write failed.
  bool wait() {
    if (!thread_.joinable()) return check(error_);
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return job_ == nullptr; });
    return check(error_);
  }

 private:
  bool check(int error) {
    if (error != 0 && error_ == 0) error_ = error;
    if (error_ != 0) errno = error_;
    return error_ == 0;
  }
  // 0, or the errno of the failed write.
  int writePages(std::uint8_t* data, std::size_t pages) const {
    return writeAllToFileDescriptor(fd_, data, pages * PAGE_SIZE) ? 0 : errno;
  }
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
      if (job_ == nullptr) return;
      std::uint8_t* data = job_;
      const std::size_t pages = jobPages_;
      lock.unlock();
      const int error = writePages(data, pages);
      lock.lock();
      if (error != 0 && error_ == 0) error_ = error;
      job_ = nullptr;
      wake_.notify_all();
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint8_t* job_ = nullptr;
  std::size_t jobPages_ = 0;
  int error_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// Where the fields of a run of records are: records of E57Point, or valid
// points as four floats with rows and columns in arrays of their own.
struct Source {
  const std::uint8_t* xyzi;
  std::size_t xyziStride;
  const std::uint8_t* rows;
  const std::uint8_t* columns;
  std::size_t indexStride;
  const std::uint8_t* states;  // with a stride of 0: every record valid
  std::size_t stateStride;

  const float* xyziOf(std::size_t k) const noexcept { return reinterpret_cast<const float*>(xyzi + k * xyziStride); }
  std::uint32_t rowOf(std::size_t k) const noexcept {
    return *reinterpret_cast<const std::uint32_t*>(rows + k * indexStride);
  }
  std::uint32_t columnOf(std::size_t k) const noexcept {
    return *reinterpret_cast<const std::uint32_t*>(columns + k * indexStride);
  }
  std::uint8_t stateOf(std::size_t k) const noexcept { return states[k * stateStride]; }
  Source from(std::size_t k) const noexcept {
    return {xyzi + k * xyziStride,    xyziStride, rows + k * indexStride, columns + k * indexStride, indexStride,
            states + k * stateStride, stateStride};
  }
};

const std::uint8_t VALID_STATE = 0;

// The records of points (not null).
Source sourceOf(const E57Point* points) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&points->x),
          sizeof(E57Point),
          reinterpret_cast<const std::uint8_t*>(&points->row),
          reinterpret_cast<const std::uint8_t*>(&points->column),
          sizeof(E57Point),
          &points->invalidState,
          sizeof(E57Point)};
}

// Packing the integer fields of a run of records into a cursor of their
// bit stream, each field in a loop of its own.

// Whether the n 4-byte values at `in` (stride bytes apart) all equal first.
bool isConstant(const std::uint8_t* in, std::size_t stride, std::size_t n, std::uint32_t first) noexcept {
  std::uint32_t differ = 0;
  if (stride == 4) {
    // Packed values: a stride the compiler knows, so it takes them eight at a time.
    for (std::size_t k = 0; k < n; ++k) {
      std::uint32_t v = 0;
      std::memcpy(&v, in + 4 * k, 4);
      differ |= v ^ first;
    }
    return differ == 0;
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::uint32_t v = 0;
    std::memcpy(&v, in + k * stride, 4);
    differ |= v ^ first;
  }
  return differ == 0;
}

// n values of 4 bytes (stride bytes apart), each clamped to last, `bits`
// wide; whether none needed the clamp.
unsigned packIndices(BitStreamWriter::Cursor& c, const std::uint8_t* in, std::size_t stride, std::size_t n,
                     std::uint32_t last, unsigned bits) noexcept {
  BitStreamWriter::Cursor local = c;
  unsigned inRange = 1;
  const auto valueAt = [&](std::size_t k) {
    std::uint32_t v = 0;
    std::memcpy(&v, in + k * stride, 4);
    inRange &= static_cast<unsigned>(v <= last);
    return std::min(v, last);
  };
  std::size_t k = 0;
  // Two values at a time where they fit one put (the cursor's steps are a
  // chain of dependent operations: half as many of them).
  if (bits > 0 && bits <= 16) {
    for (; k + 2 <= n; k += 2) local.put(valueAt(k) | (std::uint64_t{valueAt(k + 1)} << bits), 2 * bits);
  }
  for (; k < n; ++k) local.put(valueAt(k), bits);
  c = local;
  return inRange;
}

// n copies of value, `bits` wide (1 to 32). After 32 copies the bits repeat
// word for word, `bits` words later: the first copies are packed, the rest
// is copied from them.
void putRepeated(BitStreamWriter::Cursor& c, std::uint32_t value, unsigned bits, std::size_t n) noexcept {
  constexpr std::size_t PACKED = 64;
  if (bits == 0) return;
  if (n <= PACKED) {
    BitStreamWriter::Cursor local = c;
    for (std::size_t k = 0; k < n; ++k) local.put(value, bits);
    c = local;
    return;
  }
  std::uint8_t* const base = c.out;
  const std::uint64_t end = c.filled + std::uint64_t{n} * bits;
  BitStreamWriter::Cursor local = c;
  for (std::size_t k = 0; k < PACKED; ++k) local.put(value, bits);
  // Words from the one after the packed ones to the partial last one.
  const std::size_t from = static_cast<std::size_t>(local.out - base) / 4;
  const auto words = static_cast<std::size_t>(end >> 5);
  for (std::size_t w = from; w <= words; ++w) std::memcpy(base + 4 * w, base + 4 * (w - bits), 4);
  const auto rest = static_cast<unsigned>(end & 31);
  std::uint32_t partial = 0;
  std::memcpy(&partial, base + 4 * words, 4);
  c.out = base + 4 * words;
  c.filled = rest;
  c.accumulator = rest == 0 ? 0 : partial & ((std::uint32_t{1} << rest) - 1);
}

// `bits` zero bits.
void putZeros(BitStreamWriter::Cursor& c, std::uint64_t bits) noexcept {
  const std::uint64_t end = c.filled + bits;
  const auto words = static_cast<std::size_t>(end >> 5);
  const auto word = static_cast<std::uint32_t>(c.accumulator);
  std::memcpy(c.out, &word, 4);
  if (words == 0) {
    c.filled = static_cast<unsigned>(end);
    return;
  }
  std::memset(c.out + 4, 0, 4 * words);
  c.out += 4 * words;
  c.accumulator = 0;
  c.filled = static_cast<unsigned>(end & 31);
}

// Invalid states (one byte each, stride bytes apart: 0 for one state for
// all), clamped to 2, in 2 bits; the count of valid ones added to valid.
unsigned packStates(BitStreamWriter::Cursor& c, const std::uint8_t* in, std::size_t stride, std::size_t n,
                    std::uint64_t& valid) noexcept {
  BitStreamWriter::Cursor local = c;
  unsigned inRange = 1;
  std::uint64_t count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t v = in[k * stride];
    inRange &= static_cast<unsigned>(v <= 2);
    count += v == 0 ? 1 : 0;
    local.put(std::min<std::uint32_t>(v, 2), 2);
  }
  c = local;
  valid += count;
  return inRange;
}

}  // namespace

struct E57Writer::Impl {
  enum class Stage { NEW, POINTS, IMAGES, FINISHED };

  // A field of the points' records: its bytestream and its bit width (0 for
  // the float fields, which go in whole bytes).
  struct Group {
    std::uint32_t column;
    std::uint64_t start;
    std::uint64_t count;
  };
  struct Image {
    E57Image image;
    std::string name;
    Uuid guid;
    std::uint64_t blobOffset;
  };

  explicit Impl(int f) : fd(f), writer(f) {
    blocks[0].resize(BUFFER_PAGES * PAGE_SIZE);
    blocks[1].resize(BUFFER_PAGES * PAGE_SIZE);
    fileGuid = Uuid::generate();
  }

  // --- the logical stream, into checksummed pages ---
  bool append(const void* data, std::size_t size) {
    if (error != 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const std::size_t take = std::min<std::size_t>(size, PAGE_PAYLOAD - pageFill);
      std::memcpy(blocks[filling].data() + bufferPages * PAGE_SIZE + pageFill, p, take);
      pageFill += take;
      logical += take;
      p += take;
      size -= take;
      if (pageFill == PAGE_PAYLOAD && !completePage()) return false;
    }
    return true;
  }
  bool appendZeros(std::size_t size) {
    static constexpr std::uint8_t ZEROS[64] = {};
    while (size > 0) {
      const std::size_t take = std::min(size, sizeof ZEROS);
      if (!append(ZEROS, take)) return false;
      size -= take;
    }
    return true;
  }
  bool align4() { return appendZeros((4 - logical % 4) % 4); }

  // A full page gets its checksum while its bytes are in the cache, and
  // goes with its block to the page writer.
  bool completePage() {
    std::uint8_t* page = blocks[filling].data() + bufferPages * PAGE_SIZE;
    const std::uint32_t crc = e57::pageCrc32c(page);
    for (int b = 0; b < 4; ++b) page[PAGE_PAYLOAD + b] = static_cast<std::uint8_t>(crc >> (24 - 8 * b));
    if (pagesWritten == 0 && bufferPages == 0) std::memcpy(firstPage.data(), blocks[filling].data(), PAGE_PAYLOAD);
    pageFill = 0;
    if (++bufferPages == BUFFER_PAGES) return flushPages();
    return true;
  }
  bool flushPages() {
    if (bufferPages == 0) return true;
    if (!writer.submit(blocks[filling].data(), bufferPages)) {
      error = errno;
      return false;
    }
    filling ^= 1;
    pagesWritten += bufferPages;
    bufferPages = 0;
    return true;
  }
  std::uint64_t physical() const noexcept { return physicalFromLogical(logical); }

  // --- the points ---
  bool begin(const E57ScanHeader& h) {
    header = h;
    if (header.guid.empty()) header.guid = Uuid::generate();
    scaled = header.coordinateScale > 0;
    if (scaled) {
      const double limit = std::ceil(std::max(0.0, header.coordinateLimit) / header.coordinateScale);
      rawLimit = static_cast<std::int64_t>(std::min(limit, 4.0e18));
      unitsPerMetre = 1.0 / header.coordinateScale;
      coordinateBits = e57::bitsForRange(-rawLimit, rawLimit);
    }
    rowBits = e57::bitsForRange(0, std::int64_t{header.rows} - 1);
    columnBits = e57::bitsForRange(0, std::int64_t{header.columns} - 1);
    const unsigned bitsPerRecord = (scaled ? 3 * coordinateBits : 96) + 32 + rowBits + columnBits + 2;
    recordsPerPacket = std::max<std::size_t>(1, (PACKET_MAX - 64) * 8 / bitsPerRecord);
    stage = Stage::POINTS;
    // The file header and the section header, written again at the end.
    return appendZeros(HEADER_SIZE + SECTION_HEADER_SIZE);
  }

  // The raw integer of a coordinate, offset to the field's minimum: the
  // nearest multiple of the scale, clamped to the limit.
  std::uint64_t rawOf(float v) const {
    const double raw = std::clamp(static_cast<double>(v) * unitsPerMetre, static_cast<double>(-rawLimit),
                                  static_cast<double>(rawLimit));
#if defined(__SSE2__)
    const std::int64_t rounded = _mm_cvtsd_si64(_mm_set_sd(raw));  // to nearest, as the processor rounds
#else
    const auto rounded = static_cast<std::int64_t>(std::nearbyint(raw));
#endif
    return static_cast<std::uint64_t>(rounded + rawLimit);
  }

  bool add(const Source& source, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
      const std::size_t n = std::min(count - i, recordsPerPacket - pending);
      pack(source.from(i), n);
      i += n;
      pending += n;
      if (pending == recordsPerPacket && !emitPacket(false)) return false;
    }
    return error == 0;
  }

  // n records into the streams. A row, column or invalid state beyond its
  // range (a contract violation) goes in as the range's last value, so the
  // file stays readable.
  void pack(const Source& in, std::size_t n) {
    if (scaled) {
      packFields<true>(in, n);
    } else {
      packFields<false>(in, n);
    }
    records += n;
  }

  // Columns that change within the run: packed with the groups kept on
  // the way; whether none needed the clamp to last.
  unsigned packGrouped(BitStreamWriter::Cursor& c, const std::uint8_t* in, std::size_t stride, std::size_t n,
                       std::uint32_t last) {
    BitStreamWriter::Cursor local = c;
    std::uint32_t groupColumn = groups.empty() ? ~0u : groups.back().column;
    std::uint64_t groupCount = groups.empty() ? 0 : groups.back().count;
    unsigned inRange = 1;
    const unsigned bits = columnBits;
    for (std::size_t k = 0; k < n; ++k) {
      std::uint32_t v = 0;
      std::memcpy(&v, in + k * stride, 4);
      inRange &= static_cast<unsigned>(v <= last);
      const std::uint32_t col = std::min(v, last);
      if (col != groupColumn) {
        if (!groups.empty()) groups.back().count = groupCount;
        groupColumn = col;
        groups.push_back({groupColumn, records + k, 0});
        groupCount = 0;
      }
      ++groupCount;
      local.put(col, bits);
    }
    if (!groups.empty()) groups.back().count = groupCount;
    c = local;
    return inRange;
  }

  // The records into the seven streams in one pass, with the bounds of the
  // valid points and the groups on the way. The coordinates are single
  // floats, or scaled integers of at most 32 bits (else field by field).
  template <bool SCALED>
  void packFields(const Source& src, std::size_t n) {
    if (SCALED && coordinateBits > 32) {
      packWide(src, n);
      return;
    }
    // The bounds of the valid points: what is kept, or empty bounds.
    float lo[4] = {low[0], low[1], low[2], 0}, hi[4] = {high[0], high[1], high[2], 0};
    if (validCount == 0) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<float>::infinity();
        hi[k] = -std::numeric_limits<float>::infinity();
      }
    }
    std::uint64_t valid = validCount;
    // The integer fields, each in a loop of its own (their bit positions
    // are chains of dependent steps, which keep their registers that way),
    // and the groups and the count of valid points on the way.
    {
      const std::uint32_t lastRow = header.rows - 1, lastColumn = header.columns - 1;
      unsigned inRange = 1;
      BitStreamWriter::Cursor column = streams[5].open(n * columnBits / 8);
      std::uint32_t firstColumn = 0;
      std::memcpy(&firstColumn, src.columns, 4);
      if (isConstant(src.columns, src.indexStride, n, firstColumn)) {
        // A line: one column, one group.
        inRange &= static_cast<unsigned>(firstColumn <= lastColumn);
        const std::uint32_t col = std::min(firstColumn, lastColumn);
        if (groups.empty() || groups.back().column != col) {
          groups.push_back({col, records, n});
        } else {
          groups.back().count += n;
        }
        putRepeated(column, col, columnBits, n);
      } else {
        inRange &= packGrouped(column, src.columns, src.indexStride, n, lastColumn);
      }
      streams[5].close(column);
      BitStreamWriter::Cursor row = streams[4].open(n * rowBits / 8);
      inRange &= packIndices(row, src.rows, src.indexStride, n, lastRow, rowBits);
      streams[4].close(row);
      BitStreamWriter::Cursor state = streams[6].open(n * 2 / 8);
      if (src.stateStride == 0 && src.states[0] == 0) {
        putZeros(state, 2 * n);
        valid += n;
      } else {
        std::uint64_t validHere = 0;
        inRange &= packStates(state, src.states, src.stateStride, n, validHere);
        valid += validHere;
      }
      streams[6].close(state);
      ORX_CHECK(inRange != 0);
    }
    // The coordinates, the intensity and the bounds.
    const std::size_t coordinateBytes = SCALED ? (n * coordinateBits) / 8 : 4 * n;
    BitStreamWriter::Cursor x = streams[0].open(coordinateBytes);
    BitStreamWriter::Cursor y = streams[1].open(coordinateBytes);
    BitStreamWriter::Cursor z = streams[2].open(coordinateBytes);
    BitStreamWriter::Cursor intensity = streams[3].open(4 * n);
    // In locals, as above.
    const std::uint8_t* const xyziIn = src.xyzi;
    const std::size_t xyziStride = src.xyziStride;
    const std::uint8_t* const statesIn = src.states;
    const std::size_t stateStride = src.stateStride;
    const auto xyziAt = [&](std::size_t i) { return reinterpret_cast<const float*>(xyziIn + i * xyziStride); };
    std::size_t k = 0;
#if defined(__SSE2__)
    if constexpr (!SCALED) {
      // Four records at a time: their x, y, z and intensity transposed into
      // the four streams, the bounds taken over the valid ones.
      __m128 lo4 = _mm_loadu_ps(lo), hi4 = _mm_loadu_ps(hi);
      const auto store = [&](__m128 r0, __m128 r1, __m128 r2, __m128 r3) {
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(reinterpret_cast<float*>(x.out), r0);
        _mm_storeu_ps(reinterpret_cast<float*>(y.out), r1);
        _mm_storeu_ps(reinterpret_cast<float*>(z.out), r2);
        _mm_storeu_ps(reinterpret_cast<float*>(intensity.out), r3);
        x.out += 16;
        y.out += 16;
        z.out += 16;
        intensity.out += 16;
      };
      if (stateStride == 0 && statesIn[0] == 0) {
        // Valid points only.
        for (; k + 4 <= n; k += 4) {
          const __m128 r0 = _mm_loadu_ps(xyziAt(k)), r1 = _mm_loadu_ps(xyziAt(k + 1));
          const __m128 r2 = _mm_loadu_ps(xyziAt(k + 2)), r3 = _mm_loadu_ps(xyziAt(k + 3));
          lo4 = _mm_min_ps(lo4, _mm_min_ps(_mm_min_ps(r0, r1), _mm_min_ps(r2, r3)));
          hi4 = _mm_max_ps(hi4, _mm_max_ps(_mm_max_ps(r0, r1), _mm_max_ps(r2, r3)));
          store(r0, r1, r2, r3);
        }
      } else {
        const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const auto bound = [&](std::size_t i) {
          const __m128 v = _mm_loadu_ps(xyziAt(i));
          // An invalid record leaves the bounds alone.
          const __m128 keep = statesIn[i * stateStride] == 0 ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps();
          lo4 = _mm_min_ps(lo4, _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, inf)));
          hi4 = _mm_max_ps(hi4, _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, _mm_sub_ps(_mm_setzero_ps(), inf))));
          return v;
        };
        for (; k + 4 <= n; k += 4) {
          const __m128 r0 = bound(k), r1 = bound(k + 1), r2 = bound(k + 2), r3 = bound(k + 3);
          store(r0, r1, r2, r3);
        }
      }
      _mm_storeu_ps(lo, lo4);
      _mm_storeu_ps(hi, hi4);
    }
#endif
    const unsigned xb = coordinateBits;
    for (; k < n; ++k) {
      const float* p = xyziAt(k);
      if (statesIn[k * stateStride] == 0) {
        lo[0] = std::min(lo[0], p[0]);
        lo[1] = std::min(lo[1], p[1]);
        lo[2] = std::min(lo[2], p[2]);
        hi[0] = std::max(hi[0], p[0]);
        hi[1] = std::max(hi[1], p[1]);
        hi[2] = std::max(hi[2], p[2]);
      }
      if constexpr (SCALED) {
        x.put(rawOf(p[0]), xb);
        y.put(rawOf(p[1]), xb);
        z.put(rawOf(p[2]), xb);
      } else {
        x.put4(p);
        y.put4(p + 1);
        z.put4(p + 2);
      }
      intensity.put4(p + 3);
    }
    streams[0].close(x);
    streams[1].close(y);
    streams[2].close(z);
    streams[3].close(intensity);
    if (valid > 0) {
      low = {lo[0], lo[1], lo[2]};
      high = {hi[0], hi[1], hi[2]};
    }
    validCount = valid;
  }
  // Scaled coordinates wider than 32 bits: field by field.
  void packWide(const Source& src, std::size_t n) {
    const std::uint32_t lastRow = header.rows - 1, lastColumn = header.columns - 1;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t column = std::min(src.columnOf(k), lastColumn);
      if (groups.empty() || groups.back().column != column) groups.push_back({column, records + k, 0});
      ++groups.back().count;
      if (src.stateOf(k) != 0) continue;
      const float* p = src.xyziOf(k);
      if (validCount == 0) {
        low = {p[0], p[1], p[2]};
        high = low;
      }
      low = {std::min(low[0], p[0]), std::min(low[1], p[1]), std::min(low[2], p[2])};
      high = {std::max(high[0], p[0]), std::max(high[1], p[1]), std::max(high[2], p[2])};
      ++validCount;
    }
    streams[0].putEach(n, coordinateBits, [&](std::size_t k) { return rawOf(src.xyziOf(k)[0]); });
    streams[1].putEach(n, coordinateBits, [&](std::size_t k) { return rawOf(src.xyziOf(k)[1]); });
    streams[2].putEach(n, coordinateBits, [&](std::size_t k) { return rawOf(src.xyziOf(k)[2]); });
    streams[3].putEach4(n, [&](std::size_t k) { return src.xyziOf(k)[3]; });
    streams[4].putEach(n, rowBits, [&](std::size_t k) { return std::min(src.rowOf(k), lastRow); });
    streams[5].putEach(n, columnBits, [&](std::size_t k) { return std::min(src.columnOf(k), lastColumn); });
    streams[6].putEach(n, 2, [&](std::size_t k) { return std::min<std::uint32_t>(src.stateOf(k), 2); });
  }

  // One data packet with every complete byte of the streams (with every
  // byte, the last ones completed with zero bits, when final).
  bool emitPacket(bool final) {
    pending = 0;
    return emitStreams(streams.data(), streams.size(), final);
  }
  bool emitStreams(BitStreamWriter* s, std::size_t count, bool final) {
    std::size_t total = 6 + 2 * count;
    for (std::size_t k = 0; k < count; ++k) {
      if (final) s[k].flushBits();
      total += s[k].bytes().size();
    }
    if (total == 6 + 2 * count) return true;
    const std::size_t padded = (total + 3) / 4 * 4;
    packet.assign(6 + 2 * count, 0);
    packet[0] = 1;
    putLE(packet.data() + 2, padded - 1, 2);
    putLE(packet.data() + 4, count, 2);
    for (std::size_t k = 0; k < count; ++k) putLE(packet.data() + 6 + 2 * k, s[k].bytes().size(), 2);
    if (!append(packet.data(), packet.size())) return false;
    for (std::size_t k = 0; k < count; ++k) {
      e57::ByteBuffer& bytes = s[k].bytes();
      if (!append(bytes.data(), bytes.size())) return false;
      bytes.clear();
    }
    return appendZeros(padded - total);
  }

  // The last packet of the points and their section's length; then the
  // groups by line in a section of their own.
  bool endPoints() {
    if (stage != Stage::POINTS) return error == 0;
    stage = Stage::IMAGES;
    if (!emitPacket(true)) return false;
    pointsSectionLength = logical - POINTS_SECTION;
    if (!align4()) return false;
    groupsSection = logical;
    std::array<BitStreamWriter, 3> g;
    std::uint64_t largest = 0;
    for (const Group& group : groups) largest = std::max(largest, group.count);
    groupBits = {columnBits, e57::bitsForRange(0, static_cast<std::int64_t>(std::max<std::uint64_t>(records, 1) - 1)),
                 e57::bitsForRange(0, static_cast<std::int64_t>(largest))};
    largestGroup = largest;
    std::vector<std::uint8_t> section(SECTION_HEADER_SIZE, 0);
    // The section is made in memory first: its header gives its length.
    std::vector<std::uint8_t> packets;
    std::size_t done = 0;
    const std::size_t perPacket = (PACKET_MAX - 64) * 8 / std::max(1u, groupBits[0] + groupBits[1] + groupBits[2]);
    while (done < groups.size()) {
      const std::size_t n = std::min(perPacket, groups.size() - done);
      for (std::size_t k = done; k < done + n; ++k) {
        g[0].put(groups[k].column, groupBits[0]);
        g[1].put(groups[k].start, groupBits[1]);
        g[2].put(groups[k].count, groupBits[2]);
      }
      done += n;
      std::size_t total = 12;
      for (auto& s : g) {
        s.flushBits();
        total += s.bytes().size();
      }
      const std::size_t padded = (total + 3) / 4 * 4;
      std::uint8_t head[12] = {1, 0};
      putLE(head + 2, padded - 1, 2);
      putLE(head + 4, 3, 2);
      for (std::size_t k = 0; k < 3; ++k) putLE(head + 6 + 2 * k, g[k].bytes().size(), 2);
      packets.insert(packets.end(), head, head + 12);
      for (auto& s : g) {
        packets.insert(packets.end(), s.bytes().begin(), s.bytes().end());
        s.bytes().clear();
      }
      packets.resize(packets.size() + padded - total, 0);
    }
    section[0] = 1;
    putLE(section.data() + 8, SECTION_HEADER_SIZE + packets.size(), 8);
    putLE(section.data() + 16, physicalFromLogical(groupsSection + SECTION_HEADER_SIZE), 8);
    return append(section.data(), section.size()) && append(packets.data(), packets.size());
  }

  bool image(const E57Image& im) {
    if (!endPoints() || !align4()) return false;
    Image entry{im, im.name.length() == 0 ? std::string("image") : std::string(im.name.stringAnsi()),
                im.guid.empty() ? Uuid::generate() : im.guid, logical};
    entry.image.png = nullptr;
    std::uint8_t head[16] = {};
    putLE(head + 8, 16 + im.pngSize, 8);
    if (!append(head, sizeof head) || !append(im.png, im.pngSize)) return false;
    images.push_back(std::move(entry));
    return true;
  }

  std::string guidText(const Uuid& id) const { return "{" + std::string(id.str().stringAnsi()) + "}"; }

  // The scanner's pose: the scan's, and its images' (taken from where it
  // stood).
  void pose(Xml& x) const {
    x.open("pose", "Structure");
    x.open("rotation", "Structure");
    x.floating("w", header.rotation[0]);
    x.floating("x", header.rotation[1]);
    x.floating("y", header.rotation[2]);
    x.floating("z", header.rotation[3]);
    x.close();
    x.open("translation", "Structure");
    x.floating("x", header.translation[0]);
    x.floating("y", header.translation[1]);
    x.floating("z", header.translation[2]);
    x.close();
    x.close();
  }

  std::string xml() const {
    Xml x;
    x.open("e57Root", "Structure", "xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\"");
    x.string("formatName", std::string_view("ASTM E57 3D Imaging Data File"));
    x.string("guid", guidText(fileGuid));
    x.integer("versionMajor", 1);
    x.integer("versionMinor", 0);
    x.string("e57LibraryVersion", std::string("OrxBase ") + ORXBASE_VERSION_STRING);
    Time now;
    now.getCurrentTime();
    x.dateTime("creationDateTime", now);
    x.open("data3D", "Vector", "allowHeterogeneousChildren=\"1\"");
    x.open("vectorChild", "Structure");
    x.string("guid", guidText(header.guid));
    x.string("name", header.name);
    x.string("description", header.description);
    x.string("sensorVendor", header.sensorVendor);
    x.string("sensorModel", header.sensorModel);
    x.string("sensorSerialNumber", header.sensorSerialNumber);
    x.string("sensorHardwareVersion", header.sensorHardwareVersion);
    x.string("sensorSoftwareVersion", header.sensorSoftwareVersion);
    x.string("sensorFirmwareVersion", header.sensorFirmwareVersion);
    if (!std::isnan(header.temperature)) x.floating("temperature", header.temperature);
    if (!std::isnan(header.relativeHumidity)) x.floating("relativeHumidity", header.relativeHumidity);
    if (!std::isnan(header.atmosphericPressure)) x.floating("atmosphericPressure", header.atmosphericPressure);
    x.dateTime("acquisitionStart", header.acquisitionStart);
    x.dateTime("acquisitionEnd", header.acquisitionEnd);
    pose(x);
    x.open("indexBounds", "Structure");
    x.integer("rowMinimum", 0);
    x.integer("rowMaximum", std::int64_t{header.rows} - 1);
    x.integer("columnMinimum", 0);
    x.integer("columnMaximum", std::int64_t{header.columns} - 1);
    x.integer("returnMinimum", 0);
    x.integer("returnMaximum", 0);
    x.close();
    if (validCount > 0) {
      x.open("cartesianBounds", "Structure");
      x.floating("xMinimum", low[0]);
      x.floating("xMaximum", high[0]);
      x.floating("yMinimum", low[1]);
      x.floating("yMaximum", high[1]);
      x.floating("zMinimum", low[2]);
      x.floating("zMaximum", high[2]);
      x.close();
    }
    x.open("intensityLimits", "Structure");
    x.single("intensityMinimum", header.intensityMinimum);
    x.single("intensityMaximum", header.intensityMaximum);
    x.close();
    x.open("pointGroupingSchemes", "Structure");
    x.open("groupingByLine", "Structure");
    x.string("idElementName", std::string_view("columnIndex"));
    x.open("groups", "CompressedVector",
           "fileOffset=\"" + numberText(physicalFromLogical(groupsSection)) + "\" recordCount=\"" +
               numberText(static_cast<std::uint64_t>(groups.size())) + "\"");
    x.open("prototype", "Structure");
    x.leaf("idElementValue", "Integer", {},
           "minimum=\"0\" maximum=\"" + numberText(std::int64_t{header.columns} - 1) + "\"");
    x.leaf("startPointIndex", "Integer", {},
           "minimum=\"0\" maximum=\"" + numberText(static_cast<std::int64_t>(std::max<std::uint64_t>(records, 1) - 1)) +
               "\"");
    x.leaf("pointCount", "Integer", {}, "minimum=\"0\" maximum=\"" + numberText(largestGroup) + "\"");
    x.close();
    x.leaf("codecs", "Vector", {}, "allowHeterogeneousChildren=\"1\"");
    x.close();
    x.close();
    x.close();
    x.open("points", "CompressedVector",
           "fileOffset=\"" + numberText(physicalFromLogical(POINTS_SECTION)) + "\" recordCount=\"" +
               numberText(records) + "\"");
    x.open("prototype", "Structure");
    for (const char* name : {"cartesianX", "cartesianY", "cartesianZ"}) {
      if (scaled) {
        x.leaf(name, "ScaledInteger", {},
               "minimum=\"" + numberText(-rawLimit) + "\" maximum=\"" + numberText(rawLimit) + "\" scale=\"" +
                   numberText(header.coordinateScale) + "\"");
      } else {
        x.leaf(name, "Float", {}, "precision=\"single\"");
      }
    }
    x.leaf("intensity", "Float", {},
           "precision=\"single\" minimum=\"" + numberText(header.intensityMinimum) + "\" maximum=\"" +
               numberText(header.intensityMaximum) + "\"");
    x.leaf("rowIndex", "Integer", {}, "minimum=\"0\" maximum=\"" + numberText(std::int64_t{header.rows} - 1) + "\"");
    x.leaf("columnIndex", "Integer", {},
           "minimum=\"0\" maximum=\"" + numberText(std::int64_t{header.columns} - 1) + "\"");
    x.leaf("cartesianInvalidState", "Integer", {}, "minimum=\"0\" maximum=\"2\"");
    x.close();
    x.leaf("codecs", "Vector", {}, "allowHeterogeneousChildren=\"1\"");
    x.close();
    x.close();
    x.close();
    x.open("images2D", "Vector", "allowHeterogeneousChildren=\"1\"");
    for (const Image& im : images) {
      x.open("vectorChild", "Structure");
      x.string("guid", guidText(im.guid));
      x.string("name", im.name);
      x.string("associatedData3DGuid", guidText(header.guid));
      pose(x);
      x.open("sphericalRepresentation", "Structure");
      x.leaf("pngImage", "Blob", {},
             "fileOffset=\"" + numberText(physicalFromLogical(im.blobOffset)) + "\" length=\"" +
                 numberText(static_cast<std::uint64_t>(im.image.pngSize)) + "\"");
      x.integer("imageWidth", im.image.width);
      x.integer("imageHeight", im.image.height);
      x.floating("pixelWidth", im.image.pixelWidth);
      x.floating("pixelHeight", im.image.pixelHeight);
      x.close();
      x.close();
    }
    x.close();
    x.close();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + x.text();
  }

  bool finish() {
    if (!endPoints()) return false;
    stage = Stage::FINISHED;
    const std::string text = xml();
    const std::uint64_t xmlStart = logical;
    if (!append(text.data(), text.size())) return false;
    if (pageFill > 0 && !appendZeros(PAGE_PAYLOAD - pageFill)) return false;
    if (!flushPages()) return false;
    if (!writer.wait()) {
      error = errno;
      return false;
    }
    const std::uint64_t fileLength = pagesWritten * PAGE_SIZE;
    std::uint8_t* page = firstPage.data();
    constexpr std::array<std::uint8_t, 8> SIGNATURE = {'A', 'S', 'T', 'M', '-', 'E', '5', '7'};
    std::copy(SIGNATURE.begin(), SIGNATURE.end(), page);
    putLE(page + 8, 1, 4);
    putLE(page + 12, 0, 4);
    putLE(page + 16, fileLength, 8);
    putLE(page + 24, physicalFromLogical(xmlStart), 8);
    putLE(page + 32, text.size(), 8);
    putLE(page + 40, PAGE_SIZE, 8);
    std::uint8_t* section = page + POINTS_SECTION;
    std::memset(section, 0, SECTION_HEADER_SIZE);
    section[0] = 1;
    putLE(section + 8, pointsSectionLength, 8);
    putLE(section + 16, physicalFromLogical(POINTS_SECTION + SECTION_HEADER_SIZE), 8);
    const std::uint32_t crc = e57::pageCrc32c(page);
    for (int i = 0; i < 4; ++i) page[PAGE_PAYLOAD + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    std::size_t done = 0;
    while (done < PAGE_SIZE) {
      const ssize_t n = ::pwrite(fd, page + done, PAGE_SIZE - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd;
  int error = 0;
  Stage stage = Stage::NEW;
  // Pages waiting to be written, the bytes of the page being filled, the
  // logical bytes so far, and the first page, rewritten at the end.
  PageWriter writer;
  std::array<std::vector<std::uint8_t>, 2> blocks;
  int filling = 0;
  std::size_t bufferPages = 0;
  std::size_t pageFill = 0;
  std::uint64_t logical = 0;
  std::uint64_t pagesWritten = 0;
  std::array<std::uint8_t, PAGE_SIZE> firstPage{};

  E57ScanHeader header;
  Uuid fileGuid;
  bool scaled = false;
  std::int64_t rawLimit = 0;
  double unitsPerMetre = 0.0;
  unsigned coordinateBits = 0;
  unsigned rowBits = 0;
  unsigned columnBits = 0;
  std::size_t recordsPerPacket = 1;
  std::size_t pending = 0;
  std::array<BitStreamWriter, 7> streams;
  std::vector<std::uint8_t> packet;
  std::uint64_t records = 0;
  std::uint64_t validCount = 0;
  std::array<float, 3> low{};
  std::array<float, 3> high{};
  std::vector<Group> groups;
  std::uint64_t pointsSectionLength = 0;
  std::uint64_t groupsSection = 0;
  std::array<unsigned, 3> groupBits{};
  std::uint64_t largestGroup = 0;
  std::vector<Image> images;
};

E57Writer::E57Writer(int fd) : impl_(std::make_unique<Impl>(fd)) {}
E57Writer::~E57Writer() = default;

bool E57Writer::beginScan(const E57ScanHeader& header) {
  if (!ORX_CHECK(impl_->stage == Impl::Stage::NEW) || !ORX_CHECK(header.rows > 0 && header.columns > 0)) return false;
  return impl_->begin(header);
}

bool E57Writer::addPoints(const E57Point* points, std::size_t count) {
  if (!ORX_CHECK(impl_->stage == Impl::Stage::POINTS) || !ORX_CHECK(points != nullptr || count == 0)) return false;
  if (count == 0) return impl_->error == 0;
  return impl_->add(sourceOf(points), count);
}

bool E57Writer::addValidPoints(const float* xyzi, const std::uint32_t* rows, const std::uint32_t* columns,
                               std::size_t count) {
  if (!ORX_CHECK(impl_->stage == Impl::Stage::POINTS) ||
      !ORX_CHECK((xyzi != nullptr && rows != nullptr && columns != nullptr) || count == 0))
    return false;
  if (count == 0) return impl_->error == 0;
  const Source source{reinterpret_cast<const std::uint8_t*>(xyzi),
                      4 * sizeof(float),
                      reinterpret_cast<const std::uint8_t*>(rows),
                      reinterpret_cast<const std::uint8_t*>(columns),
                      sizeof(std::uint32_t),
                      &VALID_STATE,
                      0};
  return impl_->add(source, count);
}

void E57Writer::setAcquisitionEnd(const Time& end) noexcept { impl_->header.acquisitionEnd = end; }

bool E57Writer::addImage(const E57Image& image) {
  if (!ORX_CHECK(impl_->stage == Impl::Stage::POINTS || impl_->stage == Impl::Stage::IMAGES) ||
      !ORX_CHECK(image.png != nullptr || image.pngSize == 0))
    return false;
  return impl_->image(image);
}

bool E57Writer::finish() {
  if (!ORX_CHECK(impl_->stage == Impl::Stage::POINTS || impl_->stage == Impl::Stage::IMAGES)) return false;
  if (impl_->error != 0) {
    errno = impl_->error;
    return false;
  }
  const bool ok = impl_->finish();
  if (!ok) errno = impl_->error;
  return ok;
}

std::uint64_t E57Writer::getRecordCount() const noexcept { return impl_->records; }
std::uint64_t E57Writer::getValidCount() const noexcept { return impl_->validCount; }
std::uint64_t E57Writer::getPhysicalSize() const noexcept { return impl_->physical(); }

std::uint64_t E57Writer::estimateSize(const E57ScanHeader& header, std::uint64_t records) noexcept {
  const bool scaled = header.coordinateScale > 0;
  const double limit = scaled ? std::ceil(std::max(0.0, header.coordinateLimit) / header.coordinateScale) : 0.0;
  const auto rawLimit = static_cast<std::int64_t>(std::min(limit, 4.0e18));
  const unsigned coordinateBits = scaled ? 3 * e57::bitsForRange(-rawLimit, rawLimit) : 96;
  const unsigned bits = coordinateBits + 32 + e57::bitsForRange(0, std::int64_t{header.rows} - 1) +
                        2 * e57::bitsForRange(0, std::int64_t{header.columns} - 1) + 2;
  // The records, their packets' headers, the groups (at most one a column
  // and half a line: bounded by the bits above) and the XML.
  const std::uint64_t logical = records * bits / 8 + records / 1000 * 24 + 65536;
  return e57::pagesFor(logical) * PAGE_SIZE;
}

}  // namespace ORXBASE_NAMESPACE
