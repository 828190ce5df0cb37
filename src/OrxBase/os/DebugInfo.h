// Debug information: the function, source file and line of a code address
// in any module loaded into the process, for stack traces.
//
// The system's source reads the modules' DWARF information through elfutils'
// libdw ("libdw.so.1"), which it loads at run time on first use. When that
// library or one of its entry points is missing, the source is unavailable
// for the life of the process; nothing of the library depends on it being
// installed. Tests install a source of their own.
//
// A source is not synchronised: its user serialises all calls (the stack
// traces hold their own lock around them).
#pragma once

#include <cstdint>
#include <string>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API DebugInfoSource {
 public:
  DebugInfoSource() = default;
  DebugInfoSource(const DebugInfoSource&) = delete;
  DebugInfoSource& operator=(const DebugInfoSource&) = delete;
  virtual ~DebugInfoSource();

  // Whether the source can look anything up at all.
  virtual bool isAvailable() = 0;
  // Learns the modules loaded now; after a success it returns at once, but
  // a lookup in a module loaded later learns the modules again. False when
  // they could not be learnt (the lookups then fail).
  virtual bool loadModules() = 0;
  // The symbol name (as the linker knows it, mangled) of the function that
  // contains the address; false when there is none.
  virtual bool lookupSymbol(std::uint64_t address, std::string& name) = 0;
  // The source file and line of the address; false when unknown.
  virtual bool lookupLine(std::uint64_t address, std::string& file, int& line) = 0;
};

// The process's source: the installed one, otherwise the system's.
ORXBASE_API DebugInfoSource& getDebugInfoSource();
// Installs a source (null: the system's again) and returns the one that it
// replaces, null for the system's. The caller keeps ownership.
ORXBASE_API DebugInfoSource* installDebugInfoSource(DebugInfoSource* source) noexcept;

}  // namespace ORXBASE_NAMESPACE
