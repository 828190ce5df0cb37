// Our description of libdw's entry points against elfutils' own headers: the
// same function types once our object types are read as the library's, the
// same layout of the callback table, and entry points whose pinned version
// is the one that a program compiled against these headers would call.
#include "OrxBase/os/LibDw_p.h"

#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace ORXBASE_NAMESPACE {
namespace {

// A type of ours read as the library's own.
template <typename T>
struct Theirs {
  using type = T;
};
template <typename T>
using TheirsT = typename Theirs<T>::type;

// Peels one pointer level and converts what it points to, so Session* becomes Dwfl* and char**
// stays char** after two steps.
template <typename T>
struct Theirs<T*> {
  using type = TheirsT<T>*;
};
// Without this step a const object type of ours would match the primary template and stay
// unconverted. const Callbacks* first loses its pointer, then its const, and ends as const
// Dwfl_Callbacks*.
template <typename T>
struct Theirs<const T> {
  using type = const TheirsT<T>;
};
// More specialized than the T* case, so function pointers land here. The result and each parameter
// are converted on their own, which also reaches a callback passed as a parameter, such as
// ModuleRemoved in ReportEnd.
template <typename R, typename... A>
struct Theirs<R (*)(A...)> {
  using type = TheirsT<R> (*)(TheirsT<A>...);
};
// Each pairing is a full specialization, so it has to stand before the first use of Theirs for
// that type.
#define ORX_READ_AS(ours, theirs) \
  template <>                     \
  struct Theirs<libdw::ours> {    \
    using type = theirs;          \
  };
ORX_READ_AS(Session, Dwfl)
ORX_READ_AS(Module, Dwfl_Module)
ORX_READ_AS(ModuleLine, Dwfl_Line)
ORX_READ_AS(UnitLine, Dwarf_Line)
ORX_READ_AS(DebugEntry, Dwarf_Die)
ORX_READ_AS(ElfFile, Elf)
ORX_READ_AS(SectionHeader, GElf_Shdr)
ORX_READ_AS(Callbacks, Dwfl_Callbacks)
#undef ORX_READ_AS

template <typename Ours, typename Real>
constexpr bool kSame = std::is_same_v<TheirsT<Ours>, Real>;

// Integer types pass through Theirs unchanged, so they must be the very same type and not merely
// equally wide: unsigned long and unsigned long long would differ here even at 64 bits each.
static_assert(std::is_same_v<libdw::Address, Dwarf_Addr> && std::is_same_v<libdw::Address, GElf_Addr>);
static_assert(std::is_same_v<libdw::Word, Dwarf_Word> && std::is_same_v<libdw::ElfWord, GElf_Word>);

// Some entry points carry a non-null attribute, which is no part of the type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
static_assert(kSame<libdw::Begin, decltype(&dwfl_begin)>);
// The functions are named only inside decltype, which evaluates nothing, so these checks need the
// headers but no linking against libdw.
static_assert(kSame<libdw::ReportBegin, decltype(&dwfl_report_begin)>);
static_assert(kSame<libdw::ProcReport, decltype(&dwfl_linux_proc_report)>);
static_assert(kSame<libdw::ReportEnd, decltype(&dwfl_report_end)>);
static_assert(kSame<libdw::AddrModule, decltype(&dwfl_addrmodule)>);
static_assert(kSame<libdw::AddrName, decltype(&dwfl_module_addrname)>);
static_assert(kSame<libdw::GetSrc, decltype(&dwfl_module_getsrc)>);
static_assert(kSame<libdw::LineInfo, decltype(&dwfl_lineinfo)>);
static_assert(kSame<libdw::NextCu, decltype(&dwfl_module_nextcu)>);
static_assert(kSame<libdw::HasPc, decltype(&dwarf_haspc)>);
static_assert(kSame<libdw::GetSrcDie, decltype(&dwarf_getsrc_die)>);
static_assert(kSame<libdw::LineSrc, decltype(&dwarf_linesrc)>);
static_assert(kSame<libdw::LineNo, decltype(&dwarf_lineno)>);
// The library's two finders must fit the callback slots that they are stored in.
static_assert(kSame<libdw::FindElf, decltype(&dwfl_linux_proc_find_elf)>);
static_assert(kSame<libdw::FindDebugInfo, decltype(&dwfl_standard_find_debuginfo)>);
#pragma GCC diagnostic pop

static_assert(kSame<libdw::FindElf, decltype(Dwfl_Callbacks::find_elf)>);
static_assert(kSame<libdw::FindDebugInfo, decltype(Dwfl_Callbacks::find_debuginfo)>);
static_assert(kSame<libdw::SectionAddress, decltype(Dwfl_Callbacks::section_address)>);
static_assert(std::is_same_v<decltype(libdw::Callbacks::debugInfoPath), decltype(Dwfl_Callbacks::debuginfo_path)>);
// The library reads the table through a pointer to its own struct, so the size and each member's
// offset must agree as well as the member types.
static_assert(sizeof(libdw::Callbacks) == sizeof(Dwfl_Callbacks));
static_assert(offsetof(libdw::Callbacks, findElf) == offsetof(Dwfl_Callbacks, find_elf));
static_assert(offsetof(libdw::Callbacks, findDebugInfo) == offsetof(Dwfl_Callbacks, find_debuginfo));
static_assert(offsetof(libdw::Callbacks, sectionAddress) == offsetof(Dwfl_Callbacks, section_address));
static_assert(offsetof(libdw::Callbacks, debugInfoPath) == offsetof(Dwfl_Callbacks, debuginfo_path));

TEST(LibDw, PinnedVersionIsTheOneTheHeadersDescribe) {
  void* library = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << "libdw.so.1 comes with the headers (libdw-dev)";
  for (const char* name : {"dwfl_begin", "dwfl_report_begin", "dwfl_linux_proc_report", "dwfl_report_end",
                           "dwfl_addrmodule", "dwfl_module_addrname", "dwfl_module_getsrc", "dwfl_lineinfo",
                           "dwfl_linux_proc_find_elf", "dwfl_standard_find_debuginfo", "dwfl_module_nextcu",
                           "dwarf_haspc", "dwarf_getsrc_die", "dwarf_linesrc", "dwarf_lineno"}) {
    // dlvsym finds the symbol at the pinned version only, while the dlsym below gives the default
    // one. Equal addresses show that the pin is the default. Both checks are non-fatal, so one run
    // reports each name that fails.
    void* pinned = ::dlvsym(library, name, libdw::kSymbolVersion);
    EXPECT_NE(pinned, nullptr) << name;
    EXPECT_EQ(pinned, ::dlsym(library, name)) << name << ": the default version is another one";
  }
  ::dlclose(library);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
