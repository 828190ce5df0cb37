/*
 * Loops over write until the buffer is used up; closing is a single call whose result is passed
 * on.
 */
#include "OrxBase/os/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace ORXBASE_NAMESPACE {

bool writeAllToFileDescriptor(int fd, const void* data, std::size_t size) noexcept {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    // A write that takes 3 of 10 bytes leaves 7 to send, starting at offset 3.
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool closeFileDescriptor(int fd) noexcept { return ::close(fd) == 0; }

}  // namespace ORXBASE_NAMESPACE
