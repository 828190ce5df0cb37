// Module: the registry entry of one loaded module (the library itself, an
// application, a plug-in) that is built on the library, with its resources.
//
// Every such module owns exactly one Module, reached through thisModule():
// an inline function kept private to each module, so that its function-local
// static exists once per module and is created on first use (for this
// library by its start-up or its first class registration). Class
// descriptors point to the Module of the code that registered them and
// BaseNode::getCodeModule hands it out. All Module objects of the process
// are chained in one list, oldest first.
//
// A module's load-time entry initialises its Module with the module's
// instance handle through a ModuleEntry object; the library does that for
// itself. Initialising looks for the module's language module (the
// satellite loader, installed by the library's start-up: the localization
// services), takes the module's name from its file, and parses the module's
// resource symbols from its "resource.h" resource of type "METADATA".
//
// Resources are compiled into the module (ResourceTable.h) or come from its
// language module. A lookup searches the language module first and falls
// back to the module itself; among the languages of one resource it takes
// the requested language, else its primary language (see findResource).
//
// The list and the fields change only while modules load and unload, which
// the loader serialises; they are read without locks.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/ResourceName.h"
#include "OrxBase/core/SymbolTable.h"
#include "OrxBase/os/WinTypes.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class Module;
ORX_HIDDEN inline Module& thisModule();
struct ResourceEntry;
namespace detail {
class ResourceSource;
struct ResourceRecord;
struct ResourceKey;
}  // namespace detail

// Finds a module's language module: the handle of the opened language
// module, the module itself when there is none, or null when one was found
// but could not be opened. `language` is 65535 when none is asked for.
using SatelliteLoader = HINSTANCE (*)(HINSTANCE module, unsigned short language);
// Installs the loader that Modules use when they are initialised (null:
// none, every module holds its own resources); returns the previous one.
ORXBASE_API SatelliteLoader setSatelliteLoader(SatelliteLoader loader) noexcept;

class ORXBASE_API Module {
 public:
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The module's file name without directory and extension, or EMPTY before
  // initialisation.
  const String& getModuleName() const noexcept { return initialised_ ? name_ : String::EMPTY; }
  // The module's own instance handle, null before initialisation.
  HINSTANCE getModuleHandle() const noexcept { return moduleHandle_; }
  // The module that holds the localised resources: a language satellite
  // module when one is installed, otherwise the module itself.
  HINSTANCE getResourceModuleHandle() const noexcept { return resourceModuleHandle_; }
  bool isInitialised() const noexcept { return initialised_; }
  // The module's resource symbols, or SymbolTable::EMPTY when it has none.
  const SymbolTable& getResourceSymbols() const noexcept { return symbols_ ? *symbols_ : SymbolTable::EMPTY; }

  // Finds a resource by name (a NIL name finds nothing) or number and type.
  // With useSatellite the language module is searched first and the module
  // itself when the language module lacks the resource; without it only the
  // module itself. With a language variable: a value 0 stands for the
  // thread's locale; among the resource's languages the only one, else the
  // wanted language (its low 16 bits), else its primary language (the
  // sublanguage bits cleared) is chosen. The variable then holds the locale
  // made of the chosen language and the thread locale's sort bits, or the
  // thread's locale when none was chosen. Without a choice the resource in
  // the neutral language, else in English (United States), else in its
  // first language is taken. The result is the handle of the module in which
  // the resource was found, or null.
  HINSTANCE findResource(const String& name, ResourceType type, bool useSatellite = true,
                         std::uint32_t* language = nullptr) const;
  HINSTANCE findResource(unsigned id, ResourceType type, bool useSatellite = true,
                         std::uint32_t* language = nullptr) const;
  // The resource's bytes (read-only, valid while the module is loaded) and
  // their size; null and 0 when it is not found or empty.
  std::pair<const unsigned char*, std::uint32_t> getResource(const String& name, ResourceType type,
                                                             bool useSatellite = true,
                                                             std::uint32_t* language = nullptr) const;
  std::pair<const unsigned char*, std::uint32_t> getResource(unsigned id, ResourceType type, bool useSatellite = true,
                                                             std::uint32_t* language = nullptr) const;
  // A narrow input stream over the resource's bytes in the thread's
  // language (no copy; valid while the module is loaded), or an empty
  // pointer when it is not found or empty.
  std::unique_ptr<std::istream> loadResource(const String& name, ResourceType type, bool useSatellite = true) const;
  std::unique_ptr<std::istream> loadResource(unsigned id, ResourceType type, bool useSatellite = true) const;

  const Module* getNext() const noexcept { return next_; }
  const Module* getPrevious() const noexcept { return previous_; }

  // The list of all Module objects of the process and their number.
  static Module* head;
  static Module* tail;
  static std::uint64_t count;

 private:
  friend Module& thisModule();
  friend class ModuleEntry;
  friend class ResourceRegistration;
  friend class String;

  // Appends the new object at the tail of the list.
  Module() noexcept;
  // Unlinks the object, terminating it first if it is still initialised.
  ~Module();

  // False if already initialised; a null handle is a contract violation
  // (false).
  bool internalInit(HINSTANCE instance);
  void internalTerm() noexcept;

  // The compiled-in table of the module, attached while the module is
  // loaded (before or after its initialisation).
  void attachResources(const ResourceEntry* entries, std::size_t entryCount);
  void detachResources() noexcept;
  void loadSymbols();
  void findSatellite();

  struct Found {
    HINSTANCE module = nullptr;
    const detail::ResourceSource* source = nullptr;
    // Every language of the resource (records, count), and the chosen one.
    const detail::ResourceRecord* records = nullptr;
    std::size_t count = 0;
    const detail::ResourceRecord* record = nullptr;
  };
  const detail::ResourceSource* sourceOf(bool useSatellite) const noexcept;
  // Where the resource is (the language module first with useSatellite),
  // without a choice among its languages.
  Found lookUp(const detail::ResourceKey& name, const detail::ResourceKey& type, bool useSatellite) const noexcept;
  // The record that a lookup with the language variable (or none) takes.
  static const detail::ResourceRecord* chooseRecord(const Found& found, std::uint32_t* language) noexcept;
  // The lookups behind the public overloads; a name or type that is a
  // number has no text, a NIL name is nothing (which finds nothing).
  Found findResourceImpl(const detail::ResourceKey& name, const detail::ResourceKey& type, bool useSatellite,
                         std::uint32_t* language) const;
  Found findResourceImpl(const String& name, const detail::ResourceKey& type, bool useSatellite,
                         std::uint32_t* language) const;
  // Where a resource is, without choosing among its languages: `find` looks
  // it up in one resource source (the language module first with
  // useSatellite, then the module's own).
  template <typename Find>
  HINSTANCE containingModule(bool useSatellite, const Find& find) const noexcept;
  template <typename Name>
  std::pair<const unsigned char*, std::uint32_t> getResourceImpl(const Name& name, const detail::ResourceKey& type,
                                                                 bool useSatellite, std::uint32_t* language) const;
  template <typename Name>
  std::unique_ptr<std::istream> loadResourceImpl(const Name& name, const detail::ResourceKey& type,
                                                 bool useSatellite) const;

  Module* next_ = nullptr;
  Module* previous_ = nullptr;
  bool initialised_ = false;
  HINSTANCE moduleHandle_ = nullptr;
  HINSTANCE resourceModuleHandle_ = nullptr;
  String name_;
  std::unique_ptr<SymbolTable> symbols_;
  std::unique_ptr<detail::ResourceSource> ownResources_;
  // The resources of the language module, while the module holds one.
  const detail::ResourceSource* satelliteResources_ = nullptr;
};

// The Module of the module that compiles the call.
ORX_HIDDEN inline Module& thisModule() {
  static Module module;
  return module;
}

// Initialises a Module with its instance handle for as long as the entry
// object lives: a module's start-up creates one (as a static object) and its
// tear-down destroys it. A null handle is a contract violation and
// initialises nothing.
class ORXBASE_API ModuleEntry {
 public:
  ModuleEntry(Module& module, HINSTANCE instance);
  ~ModuleEntry();
  ModuleEntry(const ModuleEntry&) = delete;
  ModuleEntry& operator=(const ModuleEntry&) = delete;

  // Whether the module was initialised by this entry.
  bool isInitialised() const noexcept { return initialised_; }

 private:
  Module& module_;
  bool initialised_;
};

// The module name of a file: the text after the last "/" or "\", without
// its extension. A shared object's "lib" prefix and ".so" suffix with any
// version numbers are its extension here, so that "libOrxBase.so.4.8" and
// "OrxBase.dll" both name the module OrxBase; otherwise the text from the
// last "." is cut (a.b.dll gives a.b; a name without a dot stays whole).
ORXBASE_API std::u16string moduleNameFromPath(std::u16string_view path);

// A text of a module's string table, loaded when it is first used and kept.
class ORXBASE_API StringResource {
 public:
  StringResource() noexcept = default;
  StringResource(std::uint32_t id, const Module& module) noexcept : id_(id), module_(&module) {}
  StringResource(const StringResource& other) = default;
  StringResource& operator=(const StringResource& other) = default;
  ~StringResource() = default;

  // The text: NIL without a module, otherwise String::loadFromResource on
  // the first conversion and the kept text afterwards.
  operator const String&() const;

  std::uint32_t getId() const noexcept { return id_; }

 private:
  std::uint32_t id_ = 0xFFFFFFFF;
  const Module* module_ = nullptr;
  mutable String text_;
};

// Registers a function that runs on every thread that ends after having
// used the library (os/ThreadExit.h), on that thread, once per registered
// function in the order of the functions' addresses, under the callbacks'
// lock; a callback must not call atexit_thread. 0 when it was added, -1 for
// null, a function registered already, or before the library's load began.
// Registered functions are never removed.
ORXBASE_API int atexit_thread(void (*function)());

// The host framework's module state: stored for the host, never read by the
// library.
ORXBASE_API void setTheModuleState(AFX_MODULE_STATE* state) noexcept;
ORXBASE_API AFX_MODULE_STATE* getTheModuleState() noexcept;

}  // namespace ORXBASE_NAMESPACE
