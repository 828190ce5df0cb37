#include "OrxBase/os/ModuleImage.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>

namespace ORXBASE_NAMESPACE {
namespace {

struct PathSearch {
  const void* base = nullptr;
  std::string path;
  bool found = false;
};

int matchImage(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<PathSearch*>(data);
  // The image's load address is the lowest address of its first loadable
  // segment, the same address that dladdr reports as dli_fbase.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const void* start = reinterpret_cast<const void*>(info->dlpi_addr + segment.p_vaddr - segment.p_offset);
    if (start == search->base) {
      search->found = true;
      search->path = info->dlpi_name ? info->dlpi_name : "";
      return 1;
    }
    break;
  }
  return 0;
}

std::string executablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

HINSTANCE moduleHandleFromAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

HINSTANCE programModuleHandle() {
  // The loader lists the executable first.
  HINSTANCE program = nullptr;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          // The image's load address, as an address.
          *static_cast<HINSTANCE*>(data) = reinterpret_cast<HINSTANCE>(  // NOLINT(performance-no-int-to-ptr)
              info->dlpi_addr + segment.p_vaddr - segment.p_offset);
          break;
        }
        return 1;
      },
      &program);
  return program;
}

std::string modulePathFromHandle(HINSTANCE module) {
  if (module == nullptr) return {};
  PathSearch search;
  search.base = module;
  dl_iterate_phdr(matchImage, &search);
  if (!search.found) return {};
  if (search.path.empty()) return executablePath();
  return search.path;
}

}  // namespace ORXBASE_NAMESPACE
