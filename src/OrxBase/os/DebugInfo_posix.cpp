// Debug information through elfutils' libdw, opened with dlopen on first use.
// The types of its entry points are our own (LibDw_p.h); the library itself
// is never linked, so a system without it still runs everything but the
// symbolic stack traces.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/os/DebugInfo.h"
#include "OrxBase/os/LibDw_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

// The entry points that the source needs; all of them or none.
struct LibDw {
  libdw::Begin begin = nullptr;
  libdw::ReportBegin reportBegin = nullptr;
  libdw::ProcReport procReport = nullptr;
  libdw::ReportEnd reportEnd = nullptr;
  libdw::AddrModule addrModule = nullptr;
  libdw::AddrName addrName = nullptr;
  libdw::GetSrc getSrc = nullptr;
  libdw::LineInfo lineInfo = nullptr;
  libdw::FindElf findElf = nullptr;
  libdw::FindDebugInfo findDebugInfo = nullptr;
  libdw::NextCu nextCu = nullptr;
  libdw::HasPc hasPc = nullptr;
  libdw::GetSrcDie getSrcDie = nullptr;
  libdw::LineSrc lineSrc = nullptr;
  libdw::LineNo lineNo = nullptr;

  // At the symbol version whose calling convention the types describe.
  template <typename F>
  static bool resolve(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(::dlvsym(library, name, libdw::kSymbolVersion));
    return entry != nullptr;
  }

  // Loads the library; false (and it is closed again) when anything is missing.
  bool load() {
    void* library = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    bool complete = resolve(library, "dwfl_begin", begin) && resolve(library, "dwfl_report_begin", reportBegin) &&
                    resolve(library, "dwfl_linux_proc_report", procReport) &&
                    resolve(library, "dwfl_report_end", reportEnd) && resolve(library, "dwfl_addrmodule", addrModule) &&
                    resolve(library, "dwfl_module_addrname", addrName) &&
                    resolve(library, "dwfl_module_getsrc", getSrc) && resolve(library, "dwfl_lineinfo", lineInfo) &&
                    resolve(library, "dwfl_linux_proc_find_elf", findElf) &&
                    resolve(library, "dwfl_standard_find_debuginfo", findDebugInfo) &&
                    resolve(library, "dwfl_module_nextcu", nextCu) && resolve(library, "dwarf_haspc", hasPc) &&
                    resolve(library, "dwarf_getsrc_die", getSrcDie) && resolve(library, "dwarf_linesrc", lineSrc) &&
                    resolve(library, "dwarf_lineno", lineNo);
    if (!complete) ::dlclose(library);
    return complete;
  }
};

class LibDwSource final : public DebugInfoSource {
 public:
  LibDwSource() : available_(libdw_.load()) {
    if (!available_) return;
    callbacks_.findElf = libdw_.findElf;
    callbacks_.findDebugInfo = libdw_.findDebugInfo;
    session_ = libdw_.begin(&callbacks_);
    available_ = session_ != nullptr;
  }

  bool isAvailable() override { return available_; }

  bool loadModules() override {
    if (!available_) return false;
    if (!modulesKnown_) modulesKnown_ = reportModules();
    return modulesKnown_;
  }

  bool lookupSymbol(std::uint64_t address, std::string& name) override {
    libdw::Module* module = moduleOf(address);
    const char* symbol = module ? libdw_.addrName(module, address) : nullptr;
    if (!symbol) return false;
    name = symbol;
    return true;
  }

  bool lookupLine(std::uint64_t address, std::string& file, int& line) override {
    libdw::Module* module = moduleOf(address);
    if (!module) return false;
    int lineNumber = 0;
    const char* fileName = nullptr;
    if (libdw::ModuleLine* source = libdw_.getSrc(module, address)) {
      fileName = libdw_.lineInfo(source, nullptr, &lineNumber, nullptr, nullptr, nullptr);
    } else if (libdw::UnitLine* unitLine = lineFromUnits(module, address)) {
      fileName = libdw_.lineSrc(unitLine, nullptr, nullptr);
      if (fileName && libdw_.lineNo(unitLine, &lineNumber) != 0) fileName = nullptr;
    }
    if (!fileName) return false;
    file = fileName;
    line = lineNumber;
    return true;
  }

 private:
  bool reportModules() {
    libdw_.reportBegin(session_);
    const bool reported = libdw_.procReport(session_, ::getpid()) == 0;
    return libdw_.reportEnd(session_, nullptr, nullptr) == 0 && reported;
  }

  // A module loaded since the modules were learnt is found after learning
  // them again.
  libdw::Module* moduleOf(std::uint64_t address) {
    if (!loadModules()) return nullptr;
    libdw::Module* module = libdw_.addrModule(session_, address);
    if (!module && reportModules()) module = libdw_.addrModule(session_, address);
    return module;
  }

  // The line through the compilation unit that covers the address, for
  // modules without an address range table (Clang writes none by default),
  // in which libdw's own look-up finds no unit.
  libdw::UnitLine* lineFromUnits(libdw::Module* module, std::uint64_t address) {
    libdw::Address bias = 0;
    for (libdw::DebugEntry* unit = libdw_.nextCu(module, nullptr, &bias); unit;
         unit = libdw_.nextCu(module, unit, &bias)) {
      if (libdw_.hasPc(unit, address - bias) == 1) return libdw_.getSrcDie(unit, address - bias);
    }
    return nullptr;
  }

  LibDw libdw_;
  bool available_;
  bool modulesKnown_ = false;
  libdw::Callbacks callbacks_{};
  libdw::Session* session_ = nullptr;
};

std::atomic<DebugInfoSource*> installedSource{nullptr};

// Made on first use and kept until the process ends, like the library that
// it loads.
DebugInfoSource& systemSource() {
  static NoDestructor<LibDwSource> source;
  return *source;
}

}  // namespace

DebugInfoSource::~DebugInfoSource() = default;

DebugInfoSource& getDebugInfoSource() {
  DebugInfoSource* installed = installedSource.load();
  return installed ? *installed : systemSource();
}

DebugInfoSource* installDebugInfoSource(DebugInfoSource* source) noexcept { return installedSource.exchange(source); }

}  // namespace ORXBASE_NAMESPACE
