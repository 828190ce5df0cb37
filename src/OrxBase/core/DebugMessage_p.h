// The diagnostic messages of the low-memory handlers: a fixed text with
// sizes in it, each as a 32-bit signed number (%d). They are formatted on
// the stack and sent as they are, because they are written while the heap
// has just run out.
#pragma once

#include <cstdint>
#include <cstdio>

#include "OrxBase/os/DebugOutput.h"

namespace ORXBASE_NAMESPACE::detail {

template <class... Sizes>
void sendSizeMessage(const char* format, Sizes... sizes) noexcept {
  char message[256];
  const int length = std::snprintf(message, sizeof message, format, static_cast<std::int32_t>(sizes)...);
  if (length < 0) return;
  outputDebugString(std::string_view(message, static_cast<std::size_t>(length) < sizeof message
                                                  ? static_cast<std::size_t>(length)
                                                  : sizeof message - 1));
}

inline void sendMessage(const char* text) noexcept { outputDebugString(std::string_view(text)); }

}  // namespace ORXBASE_NAMESPACE::detail
