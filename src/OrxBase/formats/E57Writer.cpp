#include "OrxBase/formats/E57Writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/base/Version.h"
#include "OrxBase/formats/E57Format_p.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/FileDescriptor.h"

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
    362793600,  394329600,  425865600,  489024000,  567993600,  631152000,  662688000,  709948800,  741484800,
    773020800,  820454400,  867715200,  915148800,  1136073600, 1230768000, 1341100800, 1435708800, 1483228800};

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

  std::string text_;
  std::vector<std::string> names_;
};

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

  explicit Impl(int f) : fd(f) {
    buffer.resize(BUFFER_PAGES * PAGE_SIZE);
    fileGuid = Uuid::generate();
  }

  // --- the logical stream, into checksummed pages ---
  bool append(const void* data, std::size_t size) {
    if (error != 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const std::size_t take = std::min<std::size_t>(size, PAGE_PAYLOAD - pageFill);
      std::memcpy(buffer.data() + bufferPages * PAGE_SIZE + pageFill, p, take);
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

  bool completePage() {
    std::uint8_t* page = buffer.data() + bufferPages * PAGE_SIZE;
    const std::uint32_t crc = e57::crc32c(page, PAGE_PAYLOAD);
    for (int i = 0; i < 4; ++i) page[PAGE_PAYLOAD + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    if (pagesWritten == 0 && bufferPages == 0) std::memcpy(firstPage.data(), page, PAGE_PAYLOAD);
    pageFill = 0;
    if (++bufferPages == BUFFER_PAGES) return flushPages();
    return true;
  }
  bool flushPages() {
    if (bufferPages == 0) return true;
    if (!writeAllToFileDescriptor(fd, buffer.data(), bufferPages * PAGE_SIZE)) {
      error = errno;
      return false;
    }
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

  std::uint64_t rawOf(float v) const {
    const double raw = std::clamp(std::nearbyint(static_cast<double>(v) / header.coordinateScale),
                                  static_cast<double>(-rawLimit), static_cast<double>(rawLimit));
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(raw) + rawLimit);
  }

  bool add(const E57Point* points, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
      const std::size_t n = std::min(count - i, recordsPerPacket - pending);
      pack(points + i, n);
      i += n;
      pending += n;
      if (pending == recordsPerPacket && !emitPacket(false)) return false;
    }
    return error == 0;
  }

  // n records into the streams, field by field. A record outside the grid
  // (a contract violation) goes in as a cell of row and column 0 without a
  // return, so the file stays readable; a record without a return goes in
  // with zero coordinates and intensity. Records that need neither are
  // taken as they are, without a copy.
  void pack(const E57Point* in, std::size_t n) {
    const E57Point* points = in;
    bool clean = true;
    for (std::size_t k = 0; k < n && clean; ++k) {
      const E57Point& p = in[k];
      clean = p.row < header.rows && p.column < header.columns &&
              (p.invalidState == 0 || (p.invalidState <= 2 && p.x == 0 && p.y == 0 && p.z == 0 && p.intensity == 0));
    }
    if (!clean) {
      scratch.assign(in, in + n);
      for (E57Point& p : scratch) {
        if (!ORX_CHECK(p.row < header.rows && p.column < header.columns && p.invalidState <= 2)) {
          p = E57Point{};
          p.invalidState = 2;
        }
        if (p.invalidState != 0) p.x = p.y = p.z = p.intensity = 0.0f;
      }
      points = scratch.data();
    }
    if (scaled) {
      packFields<true>(points, n);
    } else {
      packFields<false>(points, n);
    }
    records += n;
  }

  // The records into the seven streams in one pass, with the bounds of the
  // valid points and the groups on the way. The coordinates are single
  // floats, or scaled integers of at most 32 bits (else field by field).
  template <bool SCALED>
  void packFields(const E57Point* points, std::size_t n) {
    if (SCALED && coordinateBits > 32) {
      packWide(points, n);
      return;
    }
    float lowX = low[0], lowY = low[1], lowZ = low[2], highX = high[0], highY = high[1], highZ = high[2];
    std::uint64_t valid = validCount;
    if (valid == 0) {
      lowX = lowY = lowZ = std::numeric_limits<float>::infinity();
      highX = highY = highZ = -std::numeric_limits<float>::infinity();
    }
    std::uint32_t groupColumn = groups.empty() ? ~0u : groups.back().column;
    std::uint64_t groupCount = groups.empty() ? 0 : groups.back().count;
    const std::size_t coordinateBytes = SCALED ? (n * coordinateBits) / 8 : 4 * n;
    BitStreamWriter::Cursor x = streams[0].open(coordinateBytes);
    BitStreamWriter::Cursor y = streams[1].open(coordinateBytes);
    BitStreamWriter::Cursor z = streams[2].open(coordinateBytes);
    BitStreamWriter::Cursor intensity = streams[3].open(4 * n);
    BitStreamWriter::Cursor row = streams[4].open(n * rowBits / 8);
    BitStreamWriter::Cursor column = streams[5].open(n * columnBits / 8);
    BitStreamWriter::Cursor state = streams[6].open(n * 2 / 8);
    const unsigned rb = rowBits, cb = columnBits, xb = coordinateBits;
    for (std::size_t k = 0; k < n; ++k) {
      const E57Point& p = points[k];
      if (p.column != groupColumn) {
        if (!groups.empty()) groups.back().count = groupCount;
        groupColumn = p.column;
        groups.push_back({groupColumn, records + k, 0});
        groupCount = 0;
      }
      ++groupCount;
      if (p.invalidState == 0) {
        lowX = std::min(lowX, p.x);
        lowY = std::min(lowY, p.y);
        lowZ = std::min(lowZ, p.z);
        highX = std::max(highX, p.x);
        highY = std::max(highY, p.y);
        highZ = std::max(highZ, p.z);
        ++valid;
      }
      if constexpr (SCALED) {
        x.put(rawOf(p.x), xb);
        y.put(rawOf(p.y), xb);
        z.put(rawOf(p.z), xb);
      } else {
        x.put4(&p.x);
        y.put4(&p.y);
        z.put4(&p.z);
      }
      intensity.put4(&p.intensity);
      row.put(p.row, rb);
      column.put(p.column, cb);
      state.put(p.invalidState, 2);
    }
    if (!groups.empty()) groups.back().count = groupCount;
    streams[0].close(x);
    streams[1].close(y);
    streams[2].close(z);
    streams[3].close(intensity);
    streams[4].close(row);
    streams[5].close(column);
    streams[6].close(state);
    if (valid > 0) {
      low = {lowX, lowY, lowZ};
      high = {highX, highY, highZ};
    }
    validCount = valid;
  }
  // Scaled coordinates wider than 32 bits: field by field.
  void packWide(const E57Point* points, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      const E57Point& p = points[k];
      if (groups.empty() || groups.back().column != p.column) groups.push_back({p.column, records + k, 0});
      ++groups.back().count;
      if (p.invalidState != 0) continue;
      if (validCount == 0) {
        low = {p.x, p.y, p.z};
        high = low;
      }
      low = {std::min(low[0], p.x), std::min(low[1], p.y), std::min(low[2], p.z)};
      high = {std::max(high[0], p.x), std::max(high[1], p.y), std::max(high[2], p.z)};
      ++validCount;
    }
    streams[0].putEach(n, coordinateBits, [&](std::size_t k) { return rawOf(points[k].x); });
    streams[1].putEach(n, coordinateBits, [&](std::size_t k) { return rawOf(points[k].y); });
    streams[2].putEach(n, coordinateBits, [&](std::size_t k) { return rawOf(points[k].z); });
    streams[3].putEach4(n, [&](std::size_t k) { return points[k].intensity; });
    streams[4].putEach(n, rowBits, [&](std::size_t k) { return points[k].row; });
    streams[5].putEach(n, columnBits, [&](std::size_t k) { return points[k].column; });
    streams[6].putEach(n, 2, [&](std::size_t k) { return points[k].invalidState; });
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
      std::vector<std::uint8_t>& bytes = s[k].bytes();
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
    const std::uint64_t fileLength = pagesWritten * PAGE_SIZE;
    std::uint8_t* page = firstPage.data();
    std::memcpy(page, "ASTM-E57", 8);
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
    const std::uint32_t crc = e57::crc32c(page, PAGE_PAYLOAD);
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
  std::vector<std::uint8_t> buffer;
  std::size_t bufferPages = 0;
  std::size_t pageFill = 0;
  std::uint64_t logical = 0;
  std::uint64_t pagesWritten = 0;
  std::array<std::uint8_t, PAGE_SIZE> firstPage{};

  E57ScanHeader header;
  Uuid fileGuid;
  bool scaled = false;
  std::int64_t rawLimit = 0;
  unsigned coordinateBits = 0;
  unsigned rowBits = 0;
  unsigned columnBits = 0;
  std::size_t recordsPerPacket = 1;
  std::size_t pending = 0;
  std::array<BitStreamWriter, 7> streams;
  std::vector<E57Point> scratch;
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
  return impl_->add(points, count);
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
