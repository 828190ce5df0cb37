// ScanLineBase<T>: a scan line, the points of one mirror rotation with their
// line header, for T = RawScanLinePt (as acquired) or ScanLinePt (reduced).
// ScanLineBase2<T> adds the status word in which a scan-line ring keeps the
// state of its slot.
//
// A line owns exactly one heap block: the header (lineTag and eight values
// that the library carries along without interpreting them), the number of
// points, then the points. So a line is allocated once and copied cheaply,
// and resize allocates only when the number of points changes: a ring slot
// that is reused for lines of equal length never allocates.
//
//   - A new line has one uninitialised point and a zero header.
//   - resize(n) to another count makes a new block for n points (room for at
//     least one), carries the header over and drops the old points; the new
//     points are uninitialised.
//   - line[i] below the number of points is point i; any other index gives
//     a dummy point shared by all lines of the point type, so that access
//     never leaves the block. What is written there belongs to no line.
//   - Copies copy the whole block.
//
// Memory comes from operator new; when it runs out, construction, resize and
// copying throw std::bad_alloc and the line keeps the block it had.
//
// A line is filled by one thread at a time; the rings decide which thread
// owns which line.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "OrxBase/base/Export.h"
#include "OrxBase/scan/ScanLinePt.h"

namespace ORXBASE_NAMESPACE {

// The header of a scan line. Scan-line rings set lineTag when they are
// cleared; carried0 to carried7 (64, 64, 32, 64, 64, 64, 64 and 32 bits wide)
// belong to the producers and consumers of the lines and are copied along
// with them.
struct ScanLineHeader {
  std::uint32_t lineTag;
  std::uint64_t carried0;
  std::uint64_t carried1;
  std::uint32_t carried2;
  std::uint64_t carried3;
  std::uint64_t carried4;
  std::uint64_t carried5;
  std::uint64_t carried6;
  std::uint32_t carried7;
};
static_assert(std::is_trivially_copyable_v<ScanLineHeader>);

template <class T>
class ORXBASE_API ScanLineBase {
  static_assert(std::is_trivially_copyable_v<T>, "points are plain records, copied as bytes");

 public:
  using Point = T;

  ScanLineBase() : block_(newBlock(1)) {
    new (block_) ScanLineHeader{};
    new (block_ + NUM_POINTS_OFFSET) std::uint32_t{1};
  }
  ScanLineBase(const ScanLineBase& other) : block_(newBlock(other.getNumPoints())) {
    std::memcpy(block_, other.block_, blockSize(other.getNumPoints()));
  }
  ScanLineBase& operator=(const ScanLineBase& other) {
    if (this == &other) return *this;
    if (getNumPoints() != other.getNumPoints()) replaceBlock(newBlock(other.getNumPoints()));
    std::memcpy(block_, other.block_, blockSize(other.getNumPoints()));
    return *this;
  }
  virtual ~ScanLineBase() { ::operator delete(block_); }

  std::uint32_t getNumPoints() const noexcept {
    return *std::launder(reinterpret_cast<const std::uint32_t*>(block_ + NUM_POINTS_OFFSET));
  }
  // Another count gives a new block with the header and no old points.
  void resize(std::uint32_t numPoints) {
    if (numPoints == getNumPoints()) return;
    std::byte* block = newBlock(numPoints);
    std::memcpy(block, block_, sizeof(ScanLineHeader));
    new (block + NUM_POINTS_OFFSET) std::uint32_t{numPoints};
    replaceBlock(block);
  }

  ScanLineHeader& getHeader() noexcept { return *std::launder(reinterpret_cast<ScanLineHeader*>(block_)); }
  const ScanLineHeader& getHeader() const noexcept {
    return *std::launder(reinterpret_cast<const ScanLineHeader*>(block_));
  }
  std::uint32_t getLineTag() const noexcept { return getHeader().lineTag; }
  void setLineTag(std::uint32_t lineTag) noexcept { getHeader().lineTag = lineTag; }

  // The point array, getNumPoints() records.
  T* getPoints() noexcept { return std::launder(reinterpret_cast<T*>(block_ + POINTS_OFFSET)); }
  const T* getPoints() const noexcept { return std::launder(reinterpret_cast<const T*>(block_ + POINTS_OFFSET)); }

  T& operator[](std::uint32_t index) noexcept { return index < getNumPoints() ? getPoints()[index] : dummyPoint; }
  const T& operator[](std::uint32_t index) const noexcept {
    return index < getNumPoints() ? getPoints()[index] : dummyPoint;
  }

 private:
  static constexpr std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
  static constexpr std::size_t NUM_POINTS_OFFSET = sizeof(ScanLineHeader);
  static constexpr std::size_t POINTS_OFFSET = roundUp(NUM_POINTS_OFFSET + sizeof(std::uint32_t), alignof(T));
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  static std::size_t blockSize(std::uint32_t numPoints) noexcept {
    return POINTS_OFFSET + sizeof(T) * (numPoints == 0 ? 1 : std::size_t{numPoints});
  }
  static std::byte* newBlock(std::uint32_t numPoints) {
    return static_cast<std::byte*>(::operator new(blockSize(numPoints)));
  }
  void replaceBlock(std::byte* block) noexcept { ::operator delete(std::exchange(block_, block)); }

  std::byte* block_;

  static T dummyPoint;
};

// One dummy point per point type, in the library.
template <>
RawScanLinePt ScanLineBase<RawScanLinePt>::dummyPoint;
template <>
ScanLinePt ScanLineBase<ScanLinePt>::dummyPoint;

template <class T>
class ORXBASE_API ScanLineBase2 : public ScanLineBase<T> {
 public:
  ScanLineBase2() = default;
  ScanLineBase2(const ScanLineBase2& other) : ScanLineBase<T>(other), status_(other.getStatus()) {}
  ScanLineBase2& operator=(const ScanLineBase2& other) {
    ScanLineBase<T>::operator=(other);
    setStatus(other.getStatus());
    return *this;
  }
  ~ScanLineBase2() override = default;

  // The word is read with acquire and written with release ordering: a ring
  // hands a line over by storing its slot state, and whoever reads the new
  // state sees the line as it was written before. (On x86-64 both are plain
  // moves.)
  std::uint32_t getStatus() const noexcept { return status_.load(std::memory_order_acquire); }
  void setStatus(std::uint32_t status) noexcept { status_.store(status, std::memory_order_release); }

 private:
  std::atomic<std::uint32_t> status_{0};
};

}  // namespace ORXBASE_NAMESPACE
