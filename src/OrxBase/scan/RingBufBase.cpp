/*
 * Keeps the block pointer, capacity and fill level in step by sending construction, replacement
 * and destruction through resetParam.
 */
#include "OrxBase/scan/RingBufBase.h"

#include <new>

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(RingBufBase, BaseNode)

RingBufBase::RingBufBase(std::size_t size) { init(size); }

RingBufBase::~RingBufBase() { resetParam(true); }

void RingBufBase::clear() { fillLevel_ = 0; }

void RingBufBase::init(std::size_t size) {
  // Emptying the fields before the allocation means that a throw leaves no pointer to the freed
  // block, which the destructor would delete again.
  resetParam(true);
  if (size == 0) return;
  buffer_ = static_cast<std::uint8_t*>(::operator new(size));
  capacity_ = size;
}

void RingBufBase::resetParam(bool release) noexcept {
  if (release) ::operator delete(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
  fillLevel_ = 0;
}

}  // namespace ORXBASE_NAMESPACE
