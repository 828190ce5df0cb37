// RingBufBase: the storage base of byte ring buffers. It owns one block of
// bytes and a fill level; the classes derived from it bring the reading and
// writing.
//
// They rely on having a block of the size they asked for, so a failed
// allocation throws std::bad_alloc: from the constructor (no object), from
// init (the object then holds no block and all sizes are 0).
// Objects are not copied; share them through SmartPtr. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API RingBufBase : public BaseNode {
  ORX_DECLARE_CLASS(RingBufBase)

  // size bytes of undefined contents, fill level 0; no block for 0.
  explicit RingBufBase(std::size_t size = 0);
  RingBufBase(const RingBufBase&) = delete;
  RingBufBase& operator=(const RingBufBase&) = delete;

  // The bytes allocated.
  std::size_t size() const noexcept { return capacity_; }
  // The bytes the buffer holds now.
  std::size_t getFillLevel() const noexcept { return fillLevel_; }
  // Empties the buffer; the block stays.
  virtual void clear();

 protected:
  ~RingBufBase() override;

  // Replaces the block by one of size bytes (none for 0), fill level 0.
  void init(std::size_t size);
  // The block pointer, size and fill level to 0, releasing the block first
  // when release is true (with false the caller has taken it over).
  void resetParam(bool release) noexcept;
  void resetThisParam(bool release) noexcept { resetParam(release); }

  std::uint8_t* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t fillLevel_ = 0;
};

}  // namespace ORXBASE_NAMESPACE
