// File descriptors: writing a whole buffer and closing, the two operations
// on a descriptor that the library's debugger output and its program share.
//
//   if (!writeAllToFileDescriptor(fd, data, size)) report(errno);
//
// A write that a signal interrupts, or that a pipe or a full disk cuts
// short, is continued until every byte is written or a real error stops it.
#pragma once

#include <cstddef>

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

}  // namespace ORXBASE_NAMESPACE
