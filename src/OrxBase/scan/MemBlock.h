// MemBlock: a reference-counted, growable block of bytes with a separate used
// length, for data whose size is learnt at run time (the answer of a query
// that first reports the size it needs, say).
//
// A failed allocation is not an exception here: the block is then gone and
// both sizes are 0 (reallocate also returns null), which the caller checks.
// Objects are not copied; share them through SmartPtr. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API MemBlock : public BaseNode {
 public:
  // size bytes of undefined contents, all of them in use; none for 0.
  explicit MemBlock(std::size_t size = 0) noexcept;
  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;

  // The block, or null.
  std::uint8_t* getBuffer() const noexcept { return buffer_; }
  // The bytes allocated.
  std::size_t size() const noexcept { return capacity_; }
  // The bytes in use.
  std::size_t getLength() const noexcept { return length_; }

  // size bytes, the first min(old, new) kept, all of them in use: the block,
  // or null (no block, sizes 0) when size is 0 or memory is exhausted.
  std::uint8_t* reallocate(std::size_t size) noexcept;
  // The bytes in use, at most size(): false, and nothing changed, beyond it.
  [[nodiscard]] bool setLength(std::size_t length) noexcept;

 protected:
  ~MemBlock() override;

 private:
  void release() noexcept;

  std::uint8_t* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
};

}  // namespace ORXBASE_NAMESPACE
