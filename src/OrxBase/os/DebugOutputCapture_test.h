// A debugger output sink for tests: it installs itself as the process-wide
// sink for its lifetime and collects the messages.
#pragma once

#include <cassert>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/os/DebugOutput.h"

namespace ORXBASE_NAMESPACE {

// Captures nest: the destructor reinstalls the sink that was there before,
// so they must end in the reverse order of their start.
class ScopedDebugOutputCapture final : public DebugOutputSink {
 public:
  ScopedDebugOutputCapture() { previous_ = installDebugOutputSink(this); }
  ~ScopedDebugOutputCapture() override {
    [[maybe_unused]] DebugOutputSink* replaced = installDebugOutputSink(previous_);
    assert(replaced == this && "debug output captures must end in the reverse order of their start");
  }
  ScopedDebugOutputCapture(const ScopedDebugOutputCapture&) = delete;
  ScopedDebugOutputCapture& operator=(const ScopedDebugOutputCapture&) = delete;

  std::vector<std::u16string> messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

  void write(std::u16string_view message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.emplace_back(message);
  }
  bool isDelivering() const override { return true; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::u16string> messages_;
  DebugOutputSink* previous_ = nullptr;
};

}  // namespace ORXBASE_NAMESPACE
