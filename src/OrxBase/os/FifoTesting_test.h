// FIFOs for tests of code that opens files by name: whether a call returns
// while a FIFO that it opens has no writer. A call that waits for one is
// released by a writer opened after a while, so that the test fails instead
// of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE::testing {

inline bool returnsWithoutAWriter(const std::string& fifo, const std::function<void()>& call) {
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    call();
    returned = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!returned && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const bool inTime = returned;
  // Releases a call that waits for a writer (and then for the end of data).
  while (!returned) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  caller.join();
  return inTime;
}

}  // namespace ORXBASE_NAMESPACE::testing
