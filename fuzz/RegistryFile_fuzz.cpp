// Fuzz target of the registry values file reader. Every input is read; a
// file that reads must hold valid, sorted, distinct names and values within
// the limits, and writing its values again must give a file that reads back
// to exactly the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/os/RegistryFile.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orxfuzz::bytesOf(data, size);
  std::vector<RegistryValue> values;
  if (!parseRegistryValues(text, values)) {
    require(values.empty(), "a refused file left values behind");
    return 0;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    require(isValidRegistryValueName(values[i].name), "a value name breaks the rules");
    require(values[i].data.size() <= registryMaxValueBytes, "a value beyond the limit");
    if (i > 0) require(compareRegistryNames(values[i - 1].name, values[i].name) < 0, "names not sorted or twice");
  }
  const std::string again = formatRegistryValues(u"HKEY_CURRENT_USER\\Fuzz", values);
  std::vector<RegistryValue> reread;
  require(parseRegistryValues(again, reread), "a written file does not read");
  require(reread == values, "a written file reads to other values");
  return 0;
}
