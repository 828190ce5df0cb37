// Tests: sets the calling thread's locale for a scope.
#pragma once

#include <cstdint>

#include "OrxBase/os/Locale.h"

namespace ORXBASE_NAMESPACE {

class ThreadLocaleScope {
 public:
  explicit ThreadLocaleScope(std::uint32_t locale) : previous_(getThreadLocale()) { setThreadLocale(locale); }
  ~ThreadLocaleScope() { setThreadLocale(previous_); }
  ThreadLocaleScope(const ThreadLocaleScope&) = delete;
  ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

 private:
  std::uint32_t previous_;
};

}  // namespace ORXBASE_NAMESPACE
