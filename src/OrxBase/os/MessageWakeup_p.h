// The event that wakes a thread sleeping on its message queue: set by
// posting threads, waited for by the queue's owner with a time-out.
#pragma once

#include <chrono>

#include "OrxBase/base/Version.h"
#include "OrxBase/os/FileDescriptor.h"

namespace ORXBASE_NAMESPACE {

class MessageWakeup {
 public:
  MessageWakeup() noexcept;
  MessageWakeup(const MessageWakeup&) = delete;
  MessageWakeup& operator=(const MessageWakeup&) = delete;

  // False when the system would give no event (out of descriptors).
  bool isValid() const noexcept { return descriptor_.valid(); }
  // Wakes the waiter, or the next wait if nobody waits now.
  void signal() noexcept;
  // Sleeps until signalled or until the time-out has passed (a negative one
  // waits without end), then resets the event.
  void wait(std::chrono::nanoseconds timeout) noexcept;

 private:
  UniqueFd descriptor_;
};

}  // namespace ORXBASE_NAMESPACE
