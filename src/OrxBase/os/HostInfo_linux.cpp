// The host's identity on Linux: uname, getenv and the scheduler's affinity.
#include "OrxBase/os/HostInfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

namespace ORXBASE_NAMESPACE {

std::string hostName() {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return names.nodename;
}

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): read only
  if (value == nullptr) return std::nullopt;
  // A variable set to the empty string arrives here and gives an empty string, distinct from
  // nothing; the copy stays valid if the environment changes later.
  return std::string(value);
}

int availableProcessors() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  // Reached when the affinity call fails, as it does where the kernel's mask is larger than
  // cpu_set_t; this count ignores affinity.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf reports failure as -1, which becomes 1.
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace ORXBASE_NAMESPACE
