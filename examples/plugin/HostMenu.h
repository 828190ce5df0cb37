// What the menu handles of the example host point at. The library passes a
// menu as the opaque HMENU (plugin/GuiTypes.h); a host and its plug-ins agree
// on what it is, here a list of entries that both include from this header.
#pragma once

#include <OrxBase/OrxBase.h>

#include <cstdint>
#include <vector>

namespace ORXBASE_NAMESPACE {

struct MenuHandleTarget {
  struct Entry {
    std::uint32_t commandId;
    String text;
  };
  std::vector<Entry> entries;
};

}  // namespace ORXBASE_NAMESPACE
