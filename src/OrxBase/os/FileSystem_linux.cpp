// The file system on Linux: stat, /proc/self/exe, realpath and the C library's
// error descriptions.
#include "OrxBase/os/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "OrxBase/os/FileDescriptor.h"

namespace ORXBASE_NAMESPACE {

bool pathExists(const std::string& path) noexcept {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string executablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) return {};
    if (static_cast<std::size_t>(got) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(got));
    buffer.resize(buffer.size() * 2);
  }
}

std::string platformTempDirectory() {
  const char* dir = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): read only
  if (dir != nullptr && *dir != '\0') return dir;
  return P_tmpdir;
}

std::string canonicalPath(const std::string& path) {
  if (path.empty()) return {};
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  std::free(resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath allocates with malloc
  return result;
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes) {
  // Non-blocking: a FIFO or a device opens at once and is then refused as
  // no regular file, instead of waiting for a writer.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  const int fd = file.get();
  std::optional<std::string> result;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= maxBytes) {
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        failed = got < 0;
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    if (!failed) {
      bytes.resize(done);  // a file that shrank while being read gives what it held
      result = std::move(bytes);
    }
  }
  return result;
}

int lastSystemError() noexcept { return errno; }

void setLastSystemError(int code) noexcept { errno = code; }

std::string systemErrorText(int code) {
  // strerrordesc_np, unlike strerror, tells an unknown code by a null result
  // instead of making up "Unknown error N".
  const char* text = ::strerrordesc_np(code);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace ORXBASE_NAMESPACE
