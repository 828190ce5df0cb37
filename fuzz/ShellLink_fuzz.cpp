// Fuzz target of the shell link reader: any bytes are parsed (AddressSanitizer
// sees every read outside them, the input being copied into a heap block of
// exactly its size); a success needs at least the header, comes out the same
// when parsed again, and a failure leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "OrxBase/platform/ShellLink.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  ShellLink link;
  const bool parsed = link.parse(copy.get(), size);
  if (!parsed) {
    require(link.getRawTarget().empty() && link.getFlags() == 0 && link.getName().empty(),
            "a failed parse left fields behind");
    return 0;
  }
  require(size >= ShellLink::HEADER_SIZE, "a link shorter than its header parsed");
  ShellLink again;
  require(again.parse(copy.get(), size), "the same bytes failed the second time");
  require(again.getRawTarget() == link.getRawTarget() && again.getFlags() == link.getFlags() &&
              again.getArguments() == link.getArguments(),
          "the same bytes parsed differently");
  return 0;
}
