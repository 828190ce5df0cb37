// The random source on Linux: getrandom(2) on the urandom pool.
#include "OrxBase/os/Random.h"

#include <sys/random.h>

#include <cerrno>

namespace ORXBASE_NAMESPACE {

bool fillRandomBytes(void* buffer, std::size_t size) noexcept {
  auto* next = static_cast<unsigned char*>(buffer);
  while (size != 0) {
    // Reads of up to 256 bytes are never cut short by signals once the pool
    // is ready; larger ones may be, hence the loop.
    const ssize_t got = getrandom(next, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace ORXBASE_NAMESPACE
