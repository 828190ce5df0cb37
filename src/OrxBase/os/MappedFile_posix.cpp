#include "OrxBase/os/MappedFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace ORXBASE_NAMESPACE {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), fd_(std::move(other.fd_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() noexcept {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  fd_ = UniqueFd();
}

MappedFile MappedFile::open(const std::string& path) {
  MappedFile file;
  // Non-blocking: a FIFO or a device opens at once and is then refused as
  // no regular file, instead of waiting for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return file;
  struct stat status {};
  if (fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    const auto size = static_cast<std::size_t>(status.st_size);
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data != MAP_FAILED) {
      // Mapped data is read here and there, by lookup: no read-ahead, and
      // a first touch maps only its own page.
      madvise(data, size, MADV_RANDOM);
      file.data_ = data;
      file.size_ = size;
      file.fd_ = std::move(fd);
      return file;
    }
  }
  return file;
}

bool MappedFile::readAt(std::size_t offset, void* buffer, std::size_t size) const noexcept {
  if (!fd_.valid() || offset > size_ || size > size_ - offset) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t n = pread(fd_.get(), out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::size_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool isFileReadable(const std::string& path) noexcept {
  struct stat status {};
  // access also succeeds for directories, hence the stat.
  return !path.empty() && access(path.c_str(), R_OK) == 0 && stat(path.c_str(), &status) == 0 &&
         S_ISREG(status.st_mode);
}

}  // namespace ORXBASE_NAMESPACE
