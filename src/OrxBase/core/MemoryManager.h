// Low-memory handling: when an allocation of the process fails, objects that
// hold memory they can do without (caches) get a chance to release it
// before the allocation is given up.
//
// MemoryManager is the process-wide singleton that installs itself as the
// C++ runtime's new-handler and as the low-memory handler of the library's
// own C-heap allocations (os/HeapAllocate.h: String blocks, the reallocation
// cache's blocks). MemoryHandler is the base of the objects that hold such
// memory; they register with the manager while they live. When an
// allocation fails, the manager asks its handlers, in registration order, to
// release memory, and the allocation is tried again if one of them did.
// The runtime's new-handler passes no size; its requests are served as the
// all-bits-set size, which asks every handler to release as much as it can.
//
// Every step is reported on the debugger output channel, one message each,
// starting with "MemoryManager:". The handler list is not locked: handlers
// are long-lived objects, registered and removed while the program sets up
// and tears down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/base/NoDestructor.h"

namespace ORXBASE_NAMESPACE {

class MemoryHandler;
struct MemoryManagerTestAccess;

class ORXBASE_API MemoryManager {
 public:
  // The request size that asks every handler for as much as it can give.
  static constexpr std::uint64_t ALL_MEMORY = ~std::uint64_t{0};

  // The singleton, created on the first call; destroyed at process exit or
  // when the library unloads, after which the handlers that it replaced are
  // in force again.
  static MemoryManager& the();

  MemoryManager(const MemoryManager&) = delete;
  MemoryManager& operator=(const MemoryManager&) = delete;

 private:
  friend class MemoryHandler;
  friend struct MemoryManagerTestAccess;
  friend class NoDestructor<MemoryManager>;

  MemoryManager();
  // Uninstalls the handlers and empties the list; the object itself stays,
  // so that handlers destroyed later find an empty list.
  void destroy() noexcept;

  void registerHandler(MemoryHandler* handler);
  void unregisterHandler(MemoryHandler* handler) noexcept;

  // The out-of-memory step for a failed request of `size` bytes: non-zero
  // makes the allocation try again, 0 makes it fail.
  int newhandler(std::uint64_t size);

  // What the runtime and the library's C-heap allocations call.
  static void static_newhandler();
  static int static_lowMemoryHandler(std::size_t size);

  std::new_handler previousHandler_ = nullptr;
  int (*previousLowMemoryHandler_)(std::size_t) = nullptr;
  std::vector<MemoryHandler*> handlers_;
  // While it is not 0, no handler is asked (nothing in the library changes it).
  std::uint32_t blockerCount_ = 0;
  bool installed_ = false;
};

class ORXBASE_API MemoryHandler {
 public:
  MemoryHandler(const MemoryHandler&) = delete;
  MemoryHandler& operator=(const MemoryHandler&) = delete;

  // Releases memory for a request of `size` bytes (ALL_MEMORY: as much as
  // possible); true if it released any.
  virtual bool releaseMemory(std::uint64_t size) = 0;

 protected:
  // Registers this handler at the end of the manager's list.
  explicit MemoryHandler(MemoryManager& manager = MemoryManager::the());
  virtual ~MemoryHandler();

  MemoryManager& theManager() noexcept { return manager_; }
  const MemoryManager& theManager() const noexcept { return manager_; }

 private:
  MemoryManager& manager_;
};

}  // namespace ORXBASE_NAMESPACE
