// The system part of the lock: the calling thread's token.
#include <pthread.h>

#include "OrxBase/os/CriticalSection_p.h"

namespace Orxv4m8p0i23502t0::detail {

// pthread_t is an integer or a pointer on the systems the library runs on;
// either way it is unique among the live threads and never 0.
std::uintptr_t currentThreadToken() noexcept {
  static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "a thread's token holds its pthread_t");
  return (std::uintptr_t)pthread_self();
}

}  // namespace Orxv4m8p0i23502t0::detail
