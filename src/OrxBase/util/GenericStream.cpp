// Buffered narrow streams over any byte device.
#include "OrxBase/util/GenericStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ORXBASE_NAMESPACE {

GenericStreambuf::GenericStreambuf(OpenMode mode, int size) : bufferSize_(size), mode_(mode) {}

GenericStreambuf::~GenericStreambuf() = default;

bool GenericStreambuf::resize(int size) {
  const int newSize = size > 0 ? size : bufferSize_;
  if (newSize <= 0) return false;
  // A buffer of the same size is kept as it is: only its areas are reset.
  if (!buffer_ || newSize != bufferSize_) {
    // Allocated before anything changes, so that a failure leaves the
    // buffer as it was.
    std::unique_ptr<char[]> fresh(new (std::nothrow) char[static_cast<std::size_t>(newSize)]);
    if (!fresh) return false;
    if (buffer_) std::memcpy(fresh.get(), buffer_.get(), static_cast<std::size_t>(std::min(bufferSize_, newSize)));
    buffer_ = std::move(fresh);
  }
  bufferSize_ = newSize;

  char* const begin = buffer_.get();
  setbuf(begin, bufferSize_);
  if (mode_ == WRITE)
    setp(begin, begin + bufferSize_);
  else
    setg(begin, begin, begin);
  return true;
}

int GenericStreambuf::getBufferSize() const { return buffer_ ? bufferSize_ : 0; }

GenericStreambuf::OpenMode GenericStreambuf::getMode() const { return mode_; }

char* GenericStreambuf::getBuffer() { return buffer_.get(); }

std::int64_t GenericStreambuf::out_waiting() const {
  const std::int64_t waiting = pptr() - pbase();
  return waiting > 0 ? waiting : 0;
}

int GenericStreambuf::overflow(int c) {
  if (flushPutArea() < 0) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  // No buffer, or a hook that did not empty the put area: c has no room.
  if (pptr() == nullptr || pptr() >= epptr()) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return 0;
}

int GenericStreambuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  return fillGetArea();
}

int GenericStreambuf::sync() {
  if (mode_ == WRITE) return flushPutArea() < 0 ? -1 : 0;
  return traits_type::eq_int_type(underflow(), traits_type::eof()) ? -1 : 0;
}

namespace {

// The buffer swap of both stream classes. The new buffer is attached before
// the old one is destroyed, so the stream never points at a dead buffer.
void resetOwnedBuffer(std::ios& stream, GenericStreambuf*& owned, bool& noBuffer, GenericStreambuf* buffer) {
  noBuffer = buffer == nullptr;
  if (buffer == nullptr) return;
  stream.rdbuf(buffer);
  if (owned != buffer) delete owned;
  owned = buffer;
}

}  // namespace

GenericOstream::GenericOstream() : std::ostream(nullptr), ownedBuffer_(nullptr), noBuffer_(true) {}

GenericOstream::~GenericOstream() { delete ownedBuffer_; }

GenericStreambuf* GenericOstream::rdbuf() const { return noBuffer_ ? nullptr : ownedBuffer_; }

void GenericOstream::resetStreamBuffer(GenericStreambuf* buffer) {
  resetOwnedBuffer(*this, ownedBuffer_, noBuffer_, buffer);
}

GenericIstream::GenericIstream() : std::istream(nullptr), ownedBuffer_(nullptr), noBuffer_(true) {}

GenericIstream::~GenericIstream() { delete ownedBuffer_; }

GenericStreambuf* GenericIstream::rdbuf() const { return noBuffer_ ? nullptr : ownedBuffer_; }

void GenericIstream::resetStreamBuffer(GenericStreambuf* buffer) {
  resetOwnedBuffer(*this, ownedBuffer_, noBuffer_, buffer);
}

}  // namespace ORXBASE_NAMESPACE
