// Thread names on Linux: the comm file of each task below /proc/self/task,
// which is what pthread_setname_np writes for other threads too.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/ThreadName.h"

namespace ORXBASE_NAMESPACE {
namespace {

std::string commPath(std::uint32_t threadId) { return "/proc/self/task/" + std::to_string(threadId) + "/comm"; }

}  // namespace

bool setSystemThreadName(std::uint32_t threadId, std::string_view name) {
  std::size_t length = std::min(name.size(), maxThreadNameBytes);
  if (length < name.size()) {
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  // The kernel ends the name at a NUL; a line end would become part of it.
  name = name.substr(0, length);
  const UniqueFd file(::open(commPath(threadId).c_str(), O_WRONLY | O_CLOEXEC));
  if (!file.valid()) return false;
  ssize_t written = 0;
  do {
    written = ::write(file.get(), name.data(), name.size());
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(name.size());
}

std::string getSystemThreadName(std::uint32_t threadId) {
  const UniqueFd file(::open(commPath(threadId).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return {};
  char buffer[64];
  ssize_t got = 0;
  do {
    got = ::read(file.get(), buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  std::string name(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace ORXBASE_NAMESPACE
