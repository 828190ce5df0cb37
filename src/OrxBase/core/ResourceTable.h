// Resources compiled into a module: the table that the resource compiler
// (orxrc, through the CMake function orx_add_resources) generates from a
// module's manifest, and the names and types by which resources are found.
//
// A resource is known by its type, its name and its language. Types and
// names are numbers (up to 65535) or texts; a text is matched without regard
// to the letter case of A-Z. In the calls that take either, a number is
// passed in the integer-resource form, makeIntResource(id), as a pointer
// value below 0x10000. The language is a 16-bit language id, 0 for neutral.
//
// A generated source defines its entries and one ResourceRegistration
// object; that object attaches the table to its module's Module while the
// module is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/core/ResourceName.h"

namespace ORXBASE_NAMESPACE {

// One compiled-in resource. A number has a null text; a text has the number 0.
struct ResourceEntry {
  std::uint32_t typeId;
  const char16_t* typeName;
  std::uint32_t nameId;
  const char16_t* name;
  std::uint16_t language;
  const unsigned char* data;
  std::uint32_t size;
};

// Attaches a module's compiled-in table to the module's Module while it
// lives; a generated source holds one as a static object.
class ResourceRegistration {
 public:
  ResourceRegistration(const ResourceEntry* entries, std::size_t count) : module_(thisModule()) {
    module_.attachResources(entries, count);
  }
  ~ResourceRegistration() { module_.detachResources(); }
  ResourceRegistration(const ResourceRegistration&) = delete;
  ResourceRegistration& operator=(const ResourceRegistration&) = delete;

 private:
  Module& module_;
};

}  // namespace ORXBASE_NAMESPACE
