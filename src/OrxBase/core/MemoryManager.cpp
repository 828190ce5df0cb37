#include "OrxBase/core/MemoryManager.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "OrxBase/core/DebugMessage_p.h"
#include "OrxBase/os/HeapAllocate.h"

namespace ORXBASE_NAMESPACE {
// The singleton is never destroyed as an object: handlers that are destroyed
// after the process-exit step still unregister from it, and find its list
// empty.
MemoryManager& MemoryManager::the() {
  static MemoryManager* const manager = [] {
    static NoDestructor<MemoryManager> created;
    std::atexit([] { created->destroy(); });
    return created.get();
  }();
  return *manager;
}

MemoryManager::MemoryManager() {
  detail::sendMessage("MemoryManager: installing new handler.");
  previousHandler_ = std::set_new_handler(&MemoryManager::static_newhandler);
  // The C-heap allocations of the library reach the handlers as well.
  previousLowMemoryHandler_ = setLowMemoryHandler(&MemoryManager::static_lowMemoryHandler);
  installed_ = true;
}

void MemoryManager::destroy() noexcept {
  if (!installed_) return;
  installed_ = false;
  detail::sendMessage("MemoryManager: uninstalling new handler.");
  std::set_new_handler(previousHandler_);
  setLowMemoryHandler(previousLowMemoryHandler_);
  handlers_.clear();
  handlers_.shrink_to_fit();
}

void MemoryManager::registerHandler(MemoryHandler* handler) { handlers_.push_back(handler); }

void MemoryManager::unregisterHandler(MemoryHandler* handler) noexcept {
  auto found = std::find(handlers_.begin(), handlers_.end(), handler);
  if (found != handlers_.end()) handlers_.erase(found);
}

int MemoryManager::newhandler(std::uint64_t size) {
  detail::sendSizeMessage("MemoryManager: new handler under low memory condition serving %d bytes.", size);
  int served = 0;
  if (previousHandler_ != nullptr) {
    // A standard new-handler that returns has made memory available; one
    // that throws could not.
    try {
      previousHandler_();
      served = 1;
    } catch (...) {
      served = 0;
    }
  } else if (previousLowMemoryHandler_ != nullptr) {
    served = previousLowMemoryHandler_(size == ALL_MEMORY ? SIZE_MAX : static_cast<std::size_t>(size));
  }
  if (blockerCount_ != 0) {
    detail::sendSizeMessage(
        "MemoryManager: new handler under low memory condition served %d slaves since a blocker is in effect.", served);
    return served;
  }
  if (served == 0) {
    bool satisfied = false;
    if (size != ALL_MEMORY) {
      for (MemoryHandler* handler : handlers_) {
        if (handler->releaseMemory(size)) {
          served = 1;
          satisfied = true;
          break;
        }
      }
    }
    if (!satisfied) {
      for (MemoryHandler* handler : handlers_) {
        if (handler->releaseMemory(ALL_MEMORY)) ++served;
      }
    }
  }
  detail::sendSizeMessage("MemoryManager: new handler under low memory condition served %d slaves.", served);
  return served;
}

void MemoryManager::static_newhandler() {
  // A step that runs out of memory itself (a message sink that allocates)
  // fails that inner request instead of starting another step.
  static constinit thread_local bool serving = false;
  if (serving) throw std::bad_alloc();
  serving = true;
  int served = 0;
  try {
    served = the().newhandler(ALL_MEMORY);
  } catch (...) {
    serving = false;
    throw;
  }
  serving = false;
  if (served == 0) throw std::bad_alloc();
}

int MemoryManager::static_lowMemoryHandler(std::size_t size) {
  return the().newhandler(size == SIZE_MAX ? ALL_MEMORY : size);
}

MemoryHandler::MemoryHandler(MemoryManager& manager) : manager_(manager) { manager_.registerHandler(this); }

MemoryHandler::~MemoryHandler() { manager_.unregisterHandler(this); }

}  // namespace ORXBASE_NAMESPACE
