// Read-only views of whole files, and the file-system questions that the
// library's file searches ask.
#pragma once

#include <cstddef>
#include <string>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/FileDescriptor.h"

namespace ORXBASE_NAMESPACE {

// A file mapped read-only into memory for the object's lifetime. Nothing is
// copied: pages are read when they are touched, each on its own (the
// mapping expects lookups here and there, not a sequential read). The file's
// bytes must not change while it is mapped (the library maps only files that
// it treats as its own read-only data).
//
// A first touch of a page costs a page fault, which costs more than reading
// a few kilobytes: readAt copies pieces of the file (a header, a table)
// without touching the mapping. The file stays open for that while it is
// mapped.
class ORXBASE_API MappedFile {
 public:
  MappedFile() noexcept = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the regular file at the native path; an empty object when it does
  // not exist, cannot be read, is empty or is not a regular file (a FIFO
  // gives one at once, without waiting for a writer).
  static MappedFile open(const std::string& path);

  bool isOpen() const noexcept { return data_ != nullptr; }
  const unsigned char* data() const noexcept { return static_cast<const unsigned char*>(data_); }
  std::size_t size() const noexcept { return size_; }

  // Copies size bytes from the offset into the buffer; false when they do
  // not lie inside the file or cannot be read.
  [[nodiscard]] bool readAt(std::size_t offset, void* buffer, std::size_t size) const noexcept;

 private:
  void release() noexcept;

  void* data_ = nullptr;
  std::size_t size_ = 0;
  UniqueFd fd_;
};

// Whether the native path names a file that this process may read.
ORXBASE_API bool isFileReadable(const std::string& path) noexcept;

}  // namespace ORXBASE_NAMESPACE
