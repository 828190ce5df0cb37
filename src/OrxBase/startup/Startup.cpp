// The library's start-up and tear-down.
//
// When the library is loaded, its static initialisation registers the class
// descriptors in one fixed order, which is the order in which the forest
// lists them (newest first among siblings); then the library's Module is
// initialised with the library's instance handle (finding its language
// module through the localization services), and thread exits start to run
// the atexit_thread callbacks. Static destruction reverses it all: the
// callbacks stop, the reallocation cache goes (unless its block is in use),
// the Module is terminated, then the descriptors are removed, children
// before their bases.
//
// This file is the one place that holds the order. Each subsystem adds its
// classes at their place in the list below as it comes.
//
// Before all of it come String::EMPTY and the key tables' lock: NIL strings
// read EMPTY's characters, and any static object may use a key table while it
// is made or destroyed, so both must exist before any other static object of
// the library is made and until every one of them is gone.

#include <cstdlib>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/KeepMemoryForReallocator.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/core/ModuleLifecycle_p.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SymbolTable.h"
#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"
#include "OrxBase/geometry/HorizontalAngleConverter.h"
#include "OrxBase/geometry/RowAngleConverterStorage.h"
#include "OrxBase/geometry/ScanAreaEvaluation.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"
#include "OrxBase/geometry/ScanViewDef.h"
#include "OrxBase/hardware/ScannerClasses.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/os/CriticalSection.h"
#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/platform/Localization.h"
#include "OrxBase/platform/RegKeys.h"
#include "OrxBase/platform/SystemInfo.h"
#include "OrxBase/plugin/PluginSink.h"
#include "OrxBase/plugin/Pluginterf.h"
#include "OrxBase/scan/RawScanLineRing.h"
#include "OrxBase/scan/RingBufBase.h"
#include "OrxBase/scan/ScanLineCodeInfo.h"
#include "OrxBase/scan/ScanLineDataInfo.h"
#include "OrxBase/scan/ScanLineRing.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"
#include "OrxBase/text/KeyTable.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

// The first object that the library's static initialisation makes: same
// priority as the start-up below and defined before it in this file, which
// fixes the order between them, and both ahead of every object without a
// priority.
__attribute__((init_priority(101))) const String String::EMPTY(u"");

// Made second, in the same way. Its constructor is not constexpr, so it
// cannot be constant-initialised; the priority puts it ahead of every static
// object of the library without one, and static destruction, which runs
// backwards, removes it after all of them. Modules that use the library make
// their static objects only after it, and remove them before it.
__attribute__((init_priority(101))) CriticalSection KeyTable::keyTableProtect;

// Made next, the same way: the empty symbol table of modules without
// symbols, and the reallocation cache's lock, which the process-exit step
// below still takes.
__attribute__((init_priority(101))) const SymbolTable SymbolTable::EMPTY;
__attribute__((init_priority(101))) CriticalSection KeepMemoryForReallocator::lockInternalAccess;

namespace {

// The descriptors of the library, in registration order: the calls below
// are the list. BaseNode comes first, as the base of all the others.
void registerClassDescriptors() {
  BaseNode::Class();
  Pluginterf::Class();
  PluginSink::Class();
  ScanPtCodeInfo::Class();
  ScanLineCodeInfo::Class();
  ScanLineDataInfo::EncoderSnapShots::Class();
  ScanLineRing::Class();
  RawScanLineRing::Class();
  ScannerHW::Class();
  ScannerStatus::Class();
  ScanViewDef::Class();
  ScanStorage::Class();
  ScanOperator::Class();
  ScanOperation::Class();
  ScanCounter::Class();
  RingBufBase::Class();
  RegKeys::Class();
  SystemInfo::Class();
  SystemInfo::NetTCPIP::Class();
  EncoderAngleMapperInterface::Class();
  ScanDataRowToThetaConverter::Class();
  ScanAreaEvaluation::Class();
  EncoderAngleMapperHomogen::Class();
  RowAngleConverterStorage::Class();
  HorizontalAngleConverter::Class();
  EncoderAngleMapperCalib::Class();
}

// The load: the attach marker, the descriptors, the library's Module, the
// thread-exit callbacks and the process-exit deletion of the reallocation
// cache. The unload reverses it: the callbacks' lock first, then the cache
// (unless its block is in use), then the Module.
class LibraryStartup {
 public:
  LibraryStartup() : entry_((attach(), thisModule()), moduleHandleFromAddress(this)) {
    endLibraryAttach();
    std::atexit(&deleteCacheAtExit);
  }
  ~LibraryStartup() {
    beginLibraryDetach();
    setSatelliteLoader(nullptr);
    KeepMemoryForReallocator::cleanup();
  }
  LibraryStartup(const LibraryStartup&) = delete;
  LibraryStartup& operator=(const LibraryStartup&) = delete;

 private:
  static void attach() {
    beginLibraryAttach();
    // Every Module, the library's first, finds its language module through
    // the localization services.
    setSatelliteLoader(&LoadTranslationDLL);
    registerClassDescriptors();
  }
  static void deleteCacheAtExit() { deleteKeepMemoryForReallocatorAtExit(); }

  ModuleEntry entry_;
};

// Runs before every other static initialiser of the library, so that no
// other static object can register a descriptor out of order.
__attribute__((init_priority(101))) LibraryStartup startup;

}  // namespace
}  // namespace ORXBASE_NAMESPACE
