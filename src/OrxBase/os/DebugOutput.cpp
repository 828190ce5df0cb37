// The debugger output channel: the sink in use, the default sink's choice of
// destination and the conversion of a message into whole UTF-8 lines. The
// system calls it needs are in DebugOutput_linux.cpp.
#include "OrxBase/os/DebugOutput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/os/DebugOutput_p.h"
#include "OrxBase/os/FileDescriptor.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {
namespace {

// ---------------------------------------------------------------------------
// The process-wide sink. The pointer is guarded by the sink lock (see
// DebugOutput_p.h); it is constant-initialised and never destroyed, so the
// channel works during the construction and destruction of statics too.
DebugOutputSink* installedSink = nullptr;  // null: the default sink

class SharedSinkLock {
 public:
  SharedSinkLock() noexcept { detail::lockDebugOutputSinkShared(); }
  ~SharedSinkLock() { detail::unlockDebugOutputSink(); }
  SharedSinkLock(const SharedSinkLock&) = delete;
  SharedSinkLock& operator=(const SharedSinkLock&) = delete;
};

class ExclusiveSinkLock {
 public:
  ExclusiveSinkLock() noexcept { detail::lockDebugOutputSinkExclusive(); }
  ~ExclusiveSinkLock() { detail::unlockDebugOutputSink(); }
  ExclusiveSinkLock(const ExclusiveSinkLock&) = delete;
  ExclusiveSinkLock& operator=(const ExclusiveSinkLock&) = delete;
};

std::string_view destinationFromEnvironment() {
  const char* value = std::getenv("ORX_DEBUG_OUTPUT");
  return value ? std::string_view(value) : std::string_view();
}

// Built on first use and never destroyed (it may be needed while statics are
// destroyed); it lives in static storage, not on the heap.
DebugOutputSink& defaultSink() {
  static NoDestructor<StandardDebugOutputSink> sink(destinationFromEnvironment());
  return *sink;
}

// Call with sinkLock held.
DebugOutputSink& currentSink() { return installedSink ? *installedSink : defaultSink(); }

void writeToSink(DebugOutputSink& sink, std::u16string_view message) noexcept {
  try {
    sink.write(message);
  } catch (...) {
    // A diagnostic message must never take its sender down; it is dropped.
  }
}

// ---------------------------------------------------------------------------
// UTF-8 pieces.

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Converts the front of `text` into out[0, capacity) and removes what it
// converted from `text`; returns the number of bytes written. The codec wants
// room for the worst case of each piece that it converts, so the text goes in
// pieces that fit that, never splitting a surrogate pair; the last few units
// go through a small scratch buffer and are taken only while they fit.
std::size_t fillUtf8(std::u16string_view& text, char* out, std::size_t capacity) {
  std::size_t filled = 0;
  while (!text.empty()) {
    std::size_t units = std::min(text.size(), (capacity - filled) / maxUtf8LengthFromUtf16(1));
    if (units > 0 && units < text.size() && isHighSurrogate(text[units - 1])) --units;
    if (units > 0) {
      filled += utf8FromUtf16(text.substr(0, units), out + filled);
      text.remove_prefix(units);
      continue;
    }
    units = text.size() >= 2 && isHighSurrogate(text[0]) ? 2 : 1;
    char scratch[maxUtf8LengthFromUtf16(2)];
    std::size_t bytes = utf8FromUtf16(text.substr(0, units), scratch);
    if (bytes > capacity - filled) break;
    std::memcpy(out + filled, scratch, bytes);
    filled += bytes;
    text.remove_prefix(units);
  }
  return filled;
}

// The length of the longest front of `text` that has at most `limit` bytes
// and ends on a code point boundary (when there is one).
std::size_t utf8PieceLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t length = limit;
  while (length > 0 && limit - length < 3 && isUtf8Continuation(text[length])) --length;
  return length > 0 && !isUtf8Continuation(text[length]) ? length : limit;
}

// ---------------------------------------------------------------------------
// Writing to a descriptor.

// One write(2) for the whole message; the helper only finishes what a signal
// or a pipe's capacity cut short. A message that cannot be written is lost.
void writeAll(int fd, const char* data, std::size_t size) { (void)writeAllToFileDescriptor(fd, data, size); }

bool needsLineEnd(std::u16string_view message) { return message.empty() || message.back() != u'\n'; }

// The message as one line, converted on the heap; false when no memory could
// be had for it.
bool writeThroughHeap(int fd, std::u16string_view message, bool lineEnd) {
  std::size_t size = utf8LengthFromUtf16(message) + (lineEnd ? 1 : 0);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  if (!buffer) return false;
  std::size_t filled = fillUtf8(message, buffer.get(), size - (lineEnd ? 1 : 0));
  if (lineEnd) buffer[filled++] = '\n';
  writeAll(fd, buffer.get(), filled);
  return true;
}

void writeMessage(int fd, std::u16string_view message) {
  const bool lineEnd = needsLineEnd(message);
  char buffer[debugOutputStackBytes];
  std::u16string_view rest = message;
  std::size_t filled = fillUtf8(rest, buffer, sizeof buffer - (lineEnd ? 1 : 0));
  if (rest.empty()) {
    if (lineEnd) buffer[filled++] = '\n';
    writeAll(fd, buffer, filled);
    return;
  }
  if (writeThroughHeap(fd, message, lineEnd)) return;
  // Out of memory: the message goes in pieces of the stack buffer's size.
  writeAll(fd, buffer, filled);
  while (!rest.empty()) {
    filled = fillUtf8(rest, buffer, sizeof buffer - 1);
    if (rest.empty() && lineEnd) buffer[filled++] = '\n';
    writeAll(fd, buffer, filled);
  }
}

bool tracerPidIsNonZero(std::string_view status) {
  constexpr std::string_view key = "\nTracerPid:";
  std::size_t at = status.find(key);
  if (at == std::string_view::npos) return false;
  for (char c : status.substr(at + key.size())) {
    if (c == ' ' || c == '\t') continue;
    return c >= '1' && c <= '9';
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------

DebugOutputSink::~DebugOutputSink() = default;

void outputDebugString(std::u16string_view message) noexcept {
  SharedSinkLock lock;
  writeToSink(currentSink(), message);
}

void outputDebugString(std::string_view utf8Message) noexcept {
  SharedSinkLock lock;
  DebugOutputSink& sink = currentSink();
  char16_t buffer[maxUtf16LengthFromUtf8(debugOutputStackBytes)];
  if (utf8Message.size() <= debugOutputStackBytes) {
    writeToSink(sink, std::u16string_view(buffer, utf16FromUtf8(utf8Message, buffer)));
    return;
  }
  std::unique_ptr<char16_t[]> heap(new (std::nothrow) char16_t[maxUtf16LengthFromUtf8(utf8Message.size())]);
  if (heap) {
    writeToSink(sink, std::u16string_view(heap.get(), utf16FromUtf8(utf8Message, heap.get())));
    return;
  }
  // Out of memory: the message goes in pieces, each a message of its own.
  while (!utf8Message.empty()) {
    std::size_t length = utf8PieceLength(utf8Message, debugOutputStackBytes);
    writeToSink(sink, std::u16string_view(buffer, utf16FromUtf8(utf8Message.substr(0, length), buffer)));
    utf8Message.remove_prefix(length);
  }
}

bool isDebuggerPresent() noexcept {
  SharedSinkLock lock;
  try {
    return currentSink().isDelivering();
  } catch (...) {
    return false;
  }
}

DebugOutputSink* installDebugOutputSink(DebugOutputSink* sink) noexcept {
  ExclusiveSinkLock lock;
  DebugOutputSink* replaced = installedSink;
  installedSink = sink;
  return replaced;
}

bool isTracerAttached() noexcept {
  // The TracerPid line is among the first few hundred bytes.
  char buffer[1024];
  const std::size_t used = detail::readProcessStatus(buffer, sizeof buffer);
  return tracerPidIsNonZero(std::string_view(buffer, used));
}

// ---------------------------------------------------------------------------

StandardDebugOutputSink::StandardDebugOutputSink(std::string_view destination) {
  if (destination.empty()) {
    target_ = Target::StandardErrorWhenTraced;
    return;
  }
  if (destination == "stderr") {
    target_ = Target::StandardError;
    return;
  }
  fileDescriptor_ = UniqueFd(detail::openForAppending(destination));
  if (fileDescriptor_.valid()) target_ = Target::File;
}

StandardDebugOutputSink::~StandardDebugOutputSink() = default;

void StandardDebugOutputSink::write(std::u16string_view message) {
  int fd = inqDescriptor();
  if (fd < 0) return;
  writeMessage(fd, message);
}

bool StandardDebugOutputSink::isDelivering() const { return inqDescriptor() >= 0; }

int StandardDebugOutputSink::inqDescriptor() const {
  switch (target_) {
    case Target::StandardError:
      return detail::standardErrorDescriptor();
    case Target::File:
      return fileDescriptor_.get();
    case Target::StandardErrorWhenTraced:
      return isTracerAttached() ? detail::standardErrorDescriptor() : -1;
    case Target::Nowhere:
      break;
  }
  return -1;
}

}  // namespace ORXBASE_NAMESPACE
