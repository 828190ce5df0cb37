// Fuzz target of the language module reader. Every input is a would-be
// language module:
// - validation must never crash, hang or read outside the input;
// - a valid image must also open from a file (mapped, validated again) and
//   close again; an invalid one must not open.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "OrxBase/core/LanguageModule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace orx;

using orxfuzz::require;

// The input as a file of its own, without touching the file system.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("orxlang", MFD_CLOEXEC)) {
    if (fd_ >= 0 && size > 0) ok_ = write(fd_, data, size) == static_cast<ssize_t>(size);
  }
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  bool isReady() const { return ok_; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
  bool ok_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool valid = isValidLanguageModuleImage(data, size);
  MemoryFile file(data, size);
  if (!file.isReady()) return 0;
  const HINSTANCE handle = loadLanguageModule(file.path());
  require((handle != nullptr) == valid, "opening a file disagrees with validating its bytes");
  if (handle != nullptr) require(freeLanguageModule(handle), "an opened module does not close");
  return 0;
}
