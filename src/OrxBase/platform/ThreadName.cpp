/*
 * Swaps the id 0xFFFFFFFF for the caller's own before handing the name to the system; the wait
 * comes first, even for a null name.
 */
#include "OrxBase/platform/ThreadName.h"

#include <chrono>
#include <thread>

#include "OrxBase/os/MessageLoop.h"
#include "OrxBase/os/ThreadName.h"

namespace ORXBASE_NAMESPACE {

void setThreadName(std::uint32_t threadId, const char* name) {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!name) return;
  if (threadId == 0xFFFFFFFFu) threadId = getCurrentThreadId();
  setSystemThreadName(threadId, name);
}

}  // namespace ORXBASE_NAMESPACE
