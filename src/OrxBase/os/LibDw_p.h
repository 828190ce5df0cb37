// The few entry points of elfutils' libdw (its libdwfl and libdw interfaces)
// that the system's debug information source calls, described in the
// library's own terms. The library is opened at run time and never linked,
// so building OrxBase needs neither libdw nor its headers.
//
// The entry points are taken at one symbol version: elfutils keeps a
// function's calling convention for the version it was published under and
// publishes a changed one under a new version, so these types stay right for
// every libdw that still carries that version. Every type below is a pointer
// to an object that only the library looks into, an address or a count.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::libdw {

// The version of every entry point below.
inline constexpr const char* kSymbolVersion = "ELFUTILS_0.122";

using Address = std::uint64_t;  // an address in a module (relocated or not)
using Word = std::uint64_t;     // a size or a time stamp of the line tables
using ElfWord = std::uint32_t;  // a 32-bit field of an ELF file

// Objects of the library, only ever handled through pointers.
struct Session;        // a set of modules with their debug information
struct Module;         // one module (executable or shared object) of a session
struct ModuleLine;     // a line record, found through the module
struct UnitLine;       // a line record, found through a compilation unit
struct DebugEntry;     // a debugging information entry (here: a compilation unit)
struct ElfFile;        // an opened ELF file
struct SectionHeader;  // the header of an ELF section

// How a session finds a module's files. The library's own standard finders
// fill the first two; the third is for modules that are not loaded images.
using FindElf = int (*)(Module* module, void** userData, const char* moduleName, Address base, char** fileName,
                        ElfFile** elf);
using FindDebugInfo = int (*)(Module* module, void** userData, const char* moduleName, Address base,
                              const char* fileName, const char* debugLinkFile, ElfWord debugLinkCrc,
                              char** debugInfoFileName);
using SectionAddress = int (*)(Module* module, void** userData, const char* moduleName, Address base,
                               const char* sectionName, ElfWord sectionIndex, const SectionHeader* header,
                               Address* address);

struct Callbacks {
  FindElf findElf = nullptr;
  FindDebugInfo findDebugInfo = nullptr;
  SectionAddress sectionAddress = nullptr;
  char** debugInfoPath = nullptr;  // null: the library's default search path
};

// Called for each module that a new report no longer names.
using ModuleRemoved = int (*)(Module* module, void* userData, const char* moduleName, Address base, void* argument);

// The entry points, each beside the function of libdw that it stands for.
using Begin = Session* (*)(const Callbacks* callbacks);                              // dwfl_begin
using ReportBegin = void (*)(Session* session);                                      // dwfl_report_begin
using ProcReport = int (*)(Session* session, pid_t pid);                             // dwfl_linux_proc_report
using ReportEnd = int (*)(Session* session, ModuleRemoved removed, void* argument);  // dwfl_report_end
using AddrModule = Module* (*)(Session* session, Address address);                   // dwfl_addrmodule
using AddrName = const char* (*)(Module* module, Address address);                   // dwfl_module_addrname
using GetSrc = ModuleLine* (*)(Module* module, Address address);                     // dwfl_module_getsrc
using LineInfo = const char* (*)(ModuleLine* line, Address* address, int* lineNumber, int* column, Word* mtime,
                                 Word* length);                                   // dwfl_lineinfo
using NextCu = DebugEntry* (*)(Module* module, DebugEntry* last, Address* bias);  // dwfl_module_nextcu
using HasPc = int (*)(DebugEntry* entry, Address address);                        // dwarf_haspc
using GetSrcDie = UnitLine* (*)(DebugEntry* unit, Address address);               // dwarf_getsrc_die
using LineSrc = const char* (*)(UnitLine* line, Word* mtime, Word* length);       // dwarf_linesrc
using LineNo = int (*)(UnitLine* line, int* lineNumber);                          // dwarf_lineno

}  // namespace ORXBASE_NAMESPACE::libdw
