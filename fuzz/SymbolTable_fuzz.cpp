// Fuzz target of the resource symbol parser (SymbolTable::parseHeaderFile).
// Every input is a header text:
// - the parse must end (an over-long line stops it), never crash or throw;
// - it must give the same answer for the same text a second time, and a
//   table copied from the result must answer every lookup alike.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzInput.h"
#include "OrxBase/core/SymbolTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace orx;

using orxfuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SymbolTable first;
  std::istringstream in(text);
  const bool accepted = first.parseHeaderFile(in);

  SymbolTable second;
  std::istringstream again(text);
  require(second.parseHeaderFile(again) == accepted, "the same text parses differently");

  const SymbolTable copy = first;
  // Every word of the text as a name: each defined one maps to a value whose
  // names contain it.
  std::istringstream words(text);
  std::string word;
  for (int n = 0; n < 64 && words >> word; ++n) {
    const String name(word.c_str());
    const std::uint32_t value = first.lookupSymbol(name);
    require(copy.lookupSymbol(name) == value, "a copy answers differently");
    if (value != SymbolTable::UNKNOWN)
      require(first.lookupValue(value).count(name) == 1, "a name is not among its value's names");
  }
  return 0;
}
