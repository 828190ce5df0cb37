// E57Writer: a gridded terrestrial scan as an E57 file (ASTM E2807, the
// vendor-neutral exchange format of 3-D imaging data), written as it is
// made, in memory that does not grow with the number of points.
//
//   E57Writer w(fd);                      // an empty file open for writing
//   w.beginScan(header);                  // name, guid, grid, pose, sensor
//   w.addPoints(points, n);               // as often as lines come, column by column
//   w.addValidPoints(xyzi, rows, columns, n);   // or straight from a cloud's arrays
//   w.addImage(panorama);                 // the reflectance panorama as PNG bytes
//   if (!w.finish()) report(errno);       // the XML, then the file header
//
// The file holds one data3D scan and its images in images2D. Every cell of
// the scan's grid is meant to have a record: a cell without a return is a
// record with cartesianInvalidState 2 (its coordinates are written as they
// are given and mean nothing: give zeros). The points go into the file in
// bit-packed data packets as they fill; the scan's cartesian bounds (of the
// valid points) and its groups by line (a group for each run of consecutive
// records of one column) are kept on the way, and the XML that describes it
// all is written last. Memory: one data packet per field, the groups (three
// numbers per column) and two blocks of 512 KiB of pages: while one is
// filled (each page checksummed as it completes), a thread of the writer
// writes the other.
//
// Every page carries its CRC-32C. A failed write makes every later call
// fail and keeps the first error's errno; the file is then incomplete and
// the caller removes it. One thread at a time per writer.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"
#include "OrxBase/util/Time.h"
#include "OrxBase/util/Uuid.h"

namespace ORXBASE_NAMESPACE {

// One record of a gridded scan.
struct E57Point {
  float x = 0;
  float y = 0;
  float z = 0;
  float intensity = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  // 0: a valid point; 1: a direction only; 2: no return (coordinates zero).
  std::uint8_t invalidState = 0;
};

// What an E57 file says about its scan. Texts that are empty and values
// that are not a number are left out of the file.
struct E57ScanHeader {
  String name;
  String description;
  // Nil: the writer makes one.
  Uuid guid;
  // The grid: rows 0 ... rows - 1, columns 0 ... columns - 1 (both at least 1).
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  // The scanner's pose: a unit quaternion (w, x, y, z) and a translation in
  // metres, from the scan's own frame to the file's.
  double rotation[4] = {1, 0, 0, 0};
  double translation[3] = {0, 0, 0};
  String sensorVendor;
  String sensorModel;
  String sensorSerialNumber;
  String sensorHardwareVersion;
  String sensorSoftwareVersion;
  String sensorFirmwareVersion;
  // Degrees Celsius, percent, pascals.
  double temperature = NAN;
  double relativeHumidity = NAN;
  double atmosphericPressure = NAN;
  // Times that are not set (0) are left out.
  Time acquisitionStart;
  Time acquisitionEnd;
  float intensityMinimum = 0.0f;
  float intensityMaximum = 1.0f;
  // 0: the coordinates as single floats. Otherwise as scaled integers of
  // this many metres per unit (0.0001 for 0.1 mm), covering
  // -coordinateLimit ... +coordinateLimit metres; a coordinate beyond that
  // is clamped to it.
  double coordinateScale = 0.0;
  double coordinateLimit = 0.0;
};

// An image of the scan as a spherical panorama: PNG bytes, their size in
// pixels and each pixel's size in radians.
struct E57Image {
  String name;
  // Nil: the writer makes one.
  Uuid guid;
  const std::uint8_t* png = nullptr;
  std::size_t pngSize = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double pixelWidth = 0.0;
  double pixelHeight = 0.0;
};

class ORXBASE_API E57Writer {
 public:
  // Writes to fd, an empty file open for writing at offset 0 (its first
  // page is written again at the end); the caller keeps and closes it.
  explicit E57Writer(int fd);
  ~E57Writer();
  E57Writer(const E57Writer&) = delete;
  E57Writer& operator=(const E57Writer&) = delete;

  // Starts the scan; once, before everything else. False when the header
  // has no grid or a call came out of order (a contract violation), or when
  // writing failed.
  bool beginScan(const E57ScanHeader& header);
  // Appends records; rows and columns beyond the grid are a contract
  // violation (and are not written). False when writing failed.
  bool addPoints(const E57Point* points, std::size_t count);
  // The end of the acquisition, when it is known only after the points
  // (any time before finish).
  void setAcquisitionEnd(const Time& end) noexcept;
  // Appends valid records (invalid state 0) from a point cloud's arrays:
  // count points of four floats each (x, y, z, intensity, one point after
  // the other) and their rows and columns; the same as addPoints of those
  // records, without making them.
  bool addValidPoints(const float* xyzi, const std::uint32_t* rows, const std::uint32_t* columns, std::size_t count);
  // Adds an image of the scan; ends its points. The PNG bytes are written
  // at once. False when writing failed.
  bool addImage(const E57Image& image);
  // Writes the rest: the groups by line, the XML and the file header. False
  // when writing failed (errno tells why).
  bool finish();

  std::uint64_t getRecordCount() const noexcept;
  // The records with invalid state 0.
  std::uint64_t getValidCount() const noexcept;
  // The file's size so far, whole pages once finish has run.
  std::uint64_t getPhysicalSize() const noexcept;

  // The physical size of a file of `records` records of the given header
  // (no images), for a caller that checks the room before it starts; a
  // bound that the file does not exceed by more than a page or two.
  static std::uint64_t estimateSize(const E57ScanHeader& header, std::uint64_t records) noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ORXBASE_NAMESPACE
