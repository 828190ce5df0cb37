// Module: the registry entry of one loaded module (the library itself, an
// application, a plug-in) that is built on the library.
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
// itself.
//
// The list and the fields change only while modules load and unload, which
// the loader serialises; they are read without locks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/WinTypes.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class Module;
ORX_HIDDEN inline Module& thisModule();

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

  const Module* getNext() const noexcept { return next_; }
  const Module* getPrevious() const noexcept { return previous_; }

  // The list of all Module objects of the process and their number.
  static Module* head;
  static Module* tail;
  static std::uint64_t count;

 private:
  friend Module& thisModule();
  friend class ModuleEntry;

  // Appends the new object at the tail of the list.
  Module() noexcept;
  // Unlinks the object, terminating it first if it is still initialised.
  ~Module();

  // False if already initialised or the handle is null.
  bool internalInit(HINSTANCE instance);
  void internalTerm() noexcept;

  Module* next_ = nullptr;
  Module* previous_ = nullptr;
  bool initialised_ = false;
  HINSTANCE moduleHandle_ = nullptr;
  HINSTANCE resourceModuleHandle_ = nullptr;
  String name_;
};

// The Module of the module that compiles the call.
ORX_HIDDEN inline Module& thisModule() {
  static Module module;
  return module;
}

// Initialises a Module with its instance handle for as long as the entry
// object lives: a module's start-up creates one (as a static object) and its
// tear-down destroys it.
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

}  // namespace ORXBASE_NAMESPACE
