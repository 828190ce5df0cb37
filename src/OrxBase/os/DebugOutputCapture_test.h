// A debugger output sink for tests: it installs itself as the process-wide
// sink for its lifetime and collects the messages.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/os/DebugOutput.h"
#include "OrxBase/os/Mutex.h"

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
    const LockGuard lock(mutex_);
    return messages_;
  }
  void clear() {
    const LockGuard lock(mutex_);
    messages_.clear();
  }

  void write(std::u16string_view message) override {
    const LockGuard lock(mutex_);
    messages_.emplace_back(message);
  }
  bool isDelivering() const override { return true; }

 private:
  mutable Mutex mutex_;
  std::vector<std::u16string> messages_ ORX_GUARDED_BY(mutex_);
  DebugOutputSink* previous_ = nullptr;
};

}  // namespace ORXBASE_NAMESPACE
