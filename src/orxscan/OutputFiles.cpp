/*
 * Buffers output into temporary files and puts them under their final names at the end. FileDevice
 * collects bytes in its put area, hands them to the descriptor and keeps the first error, which
 * fails later flushes. OutputFiles pairs each device with its stream from open on; close has to
 * come before commit, since commit only removes and renames.
 */
#include "OutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "OrxBase/os/FileDescriptor.h"
#include "StopSignals.h"

namespace orxscan {

namespace fs = std::filesystem;

FileDevice::FileDevice(int fd) : GenericStreambuf(WRITE, BUFFER_SIZE), fd_(fd) {}

FileDevice::~FileDevice() {
  if (fd_ >= 0) orx::closeFileDescriptor(fd_);
}

// Waiting bytes go out first, at the file's own position, which pwrite leaves alone. A short write
// continues where it stopped: if 4 of 10 bytes at offset 0 are taken, the next call writes 6 at
// offset 4. A result of 0 counts as EIO, so the loop cannot spin.
bool FileDevice::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (sync() != 0) return false;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : EIO);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool FileDevice::close() {
  const bool flushed = sync() == 0;
  const bool closed = orx::closeFileDescriptor(fd_);
  // Keeps the destructor from closing a number that the system may have given to another file.
  fd_ = -1;
  if (!closed && error_ == 0) error_ = errno;
  // Closing may have overwritten errno, so the first failure is put back for the caller's message.
  if (error_ != 0) errno = error_;
  return flushed && error_ == 0;
}

int FileDevice::flushPutArea() {
  if (error_ != 0) return -1;
  // An empty buffer succeeds even after a stop signal, as nothing would be written.
  if (pptr() == pbase()) return 0;
  if (StopSignals::stopSignal() != 0) {
    error_ = EINTR;
    return -1;
  }
  if (!orx::writeAllToFileDescriptor(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()))) {
    error_ = errno;
    return -1;
  }
  setp(pbase(), epptr());
  return 0;
}

int FileDevice::fillGetArea() { return EOF; }

OutputFiles::Output OutputFiles::open(const char* name) {
  if (name == nullptr) name = "scratch";
  std::string temp = (dir_ / ("." + std::string(name) + ".XXXXXX")).string();
  // mkstemp replaces the six X's inside temp itself, so temp then holds the real name.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return {};
  // mkstemp makes the file for its owner only; output files get the
  // permissions the user's umask leaves, as any new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  auto* device = new FileDevice(fd);
  auto stream = std::make_unique<orx::GenericOstream>();
  stream->resetStreamBuffer(device);
  if (!device->resize(0)) stream->setstate(std::ios::badbit);
  files_.push_back({fs::path(temp), dir_ / name, device, std::move(stream), std::string_view(name) != "scratch"});
  return {files_.back().stream.get(), device};
}

std::vector<fs::path> OutputFiles::finalNames() const {
  std::vector<fs::path> names;
  for (const File& f : files_) {
    if (f.kept) names.push_back(f.final);
  }
  return names;
}

void OutputFiles::discard() noexcept {
  std::error_code ec;
  for (const File& f : files_) fs::remove(f.temp, ec);
}

std::string OutputFiles::close() {
  std::string message;
  for (File& f : files_) {
    const bool written = static_cast<bool>(*f.stream);
    // The device is closed before message is tested, so every file is closed even after an earlier
    // one failed.
    if ((!f.device->close() || !written) && message.empty())
      message = "cannot write '" + f.final.string() + "': " + std::strerror(errno);
  }
  return message;
}

std::string OutputFiles::commit() {
  std::error_code ignored;
  for (const File& f : files_) {
    if (!f.kept) fs::remove(f.temp, ignored);
  }
  for (const File& f : files_) {
    if (!f.kept) continue;
    std::error_code ec;
    // symlink_status looks at a link itself, so a link to a directory passes here and rename
    // replaces the link.
    const fs::file_status status = fs::symlink_status(f.final, ec);
    if (fs::exists(status) && fs::is_directory(status))
      return "cannot replace '" + f.final.string() + "': it is a directory";
  }
  for (const File& f : files_) {
    if (!f.kept) continue;
    std::error_code ec;
    fs::rename(f.temp, f.final, ec);
    if (ec) return "cannot put '" + f.final.string() + "' in place: " + ec.message();
  }
  // With the list empty, the destructor's discard finds nothing to remove.
  files_.clear();
  return {};
}

}  // namespace orxscan
