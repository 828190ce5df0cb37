/*
 * Keeps buffer, capacity and length in step: a failed or empty allocation leaves null and two
 * zeros. Allocation uses the non-throwing form, as these functions are noexcept.
 */
#include "OrxBase/scan/MemBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ORXBASE_NAMESPACE {

namespace {

std::uint8_t* tryAllocate(std::size_t size) noexcept {
  return static_cast<std::uint8_t*>(::operator new(size, std::nothrow));
}

}  // namespace

MemBlock::MemBlock(std::size_t size) noexcept {
  if (size == 0) return;
  buffer_ = tryAllocate(size);
  if (buffer_ == nullptr) return;
  capacity_ = size;
  length_ = size;
}

MemBlock::~MemBlock() { release(); }

void MemBlock::release() noexcept {
  ::operator delete(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

std::uint8_t* MemBlock::reallocate(std::size_t size) noexcept {
  std::uint8_t* block = size == 0 ? nullptr : tryAllocate(size);
  // Copies by capacity, not by length in use: 100 bytes with length 10 grown to 200 keep all 100.
  if (block != nullptr && buffer_ != nullptr) std::memcpy(block, buffer_, std::min(capacity_, size));
  // Frees the old block even when the new allocation failed.
  release();
  if (block == nullptr) return nullptr;
  buffer_ = block;
  capacity_ = size;
  length_ = size;
  return buffer_;
}

bool MemBlock::setLength(std::size_t length) noexcept {
  if (length > capacity_) return false;
  length_ = length;
  return true;
}

}  // namespace ORXBASE_NAMESPACE
