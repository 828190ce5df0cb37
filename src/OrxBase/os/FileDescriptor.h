// File descriptors: the one owner of a descriptor, and the two operations on
// a descriptor that the library's debugger output and its program share,
// writing a whole buffer and closing.
//
//   UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!file.valid()) return false;          // closed when `file` goes
//   if (!writeAllToFileDescriptor(file.get(), data, size)) report(errno);
//
// A write that a signal interrupts, or that a pipe or a full disk cuts
// short, is continued until every byte is written or a real error stops it.
#pragma once

#include <cstddef>
#include <utility>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Writes all `size` bytes; false, with errno set, when a write fails (a
// write that writes nothing counts as failed, errno EIO).
[[nodiscard]] ORXBASE_API bool writeAllToFileDescriptor(int fd, const void* data, std::size_t size) noexcept;

// Closes the descriptor; false, with errno set, when the close reports an
// error. Never retried: the descriptor is released even then (an interrupted
// close included), and a retry could close a descriptor that another thread
// has just been given.
ORXBASE_API bool closeFileDescriptor(int fd) noexcept;

// Owns one descriptor (or none, -1) and closes it when it goes. Moving hands
// the descriptor on; release() gives it up without closing it.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  // Takes over fd; a negative one (a failed open) is none.
  explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    UniqueFd taken(std::move(other));
    std::swap(fd_, taken.fd_);
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) (void)closeFileDescriptor(fd_);
  }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // The descriptor, which the caller now owns; none is left here.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the descriptor now; false, with errno set, when the close
  // reports an error (a written file's last chance to report one). None is
  // left here either way; closing none succeeds.
  bool close() noexcept {
    const int fd = release();
    return fd < 0 || closeFileDescriptor(fd);
  }

 private:
  int fd_ = -1;
};

}  // namespace ORXBASE_NAMESPACE
