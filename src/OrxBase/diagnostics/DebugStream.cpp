#include "OrxBase/diagnostics/DebugStream.h"

#include <string_view>

#include "OrxBase/os/DebugOutput.h"

namespace ORXBASE_NAMESPACE {

basic_debugbuf<char>::basic_debugbuf(std::ios_base::openmode mode) : std::basic_stringbuf<char>(mode) {}

basic_debugbuf<char>::~basic_debugbuf() { basic_debugbuf::sync(); }

int basic_debugbuf<char>::sync() {
  const std::string text = str();
  str(std::string());
  if (!isDebuggerPresent()) return -1;
  if (!text.empty()) outputDebugString(std::string_view(text));
  return 0;
}

// The base is made without a buffer, since the member is not built yet;
// attaching it afterwards also clears the bad state that a null buffer set.
basic_dostream<char>::basic_dostream(std::ios_base::openmode mode) : std::basic_ostream<char>(nullptr), buffer_(mode) {
  rdbuf(&buffer_);
}

basic_dostream<char>::~basic_dostream() = default;

namespace {

// The process-wide stream with its state as the library's load left it.
struct ProcessDebugStream {
  ProcessDebugStream() {
    if (!isDebuggerPresent()) stream.setstate(std::ios_base::badbit);
  }
  basic_dostream<char> stream;
};

}  // namespace

basic_dostream<char>& basic_dostream<char>::the() {
  static ProcessDebugStream instance;
  return instance.stream;
}

namespace {

// Made while the library loads: whether a debugger was there decides the
// stream's state then, not at its first use.
[[maybe_unused]] const basic_dostream<char>& streamMadeAtLoad = basic_dostream<char>::the();

}  // namespace

}  // namespace ORXBASE_NAMESPACE
