// StackTrace: a list of code addresses written to the debugger output as a
// symbolic call stack, one line per frame with function, source file and
// line, as far as the debug information of the process's modules tells them
// (os/DebugInfo.h).
//
//   StackTrace trace;
//   trace.addFrame(address);
//   trace.writeCallstack(0, String(u"lock lost"));
//
// writes the header
//   "Outputting generated stack trace(due to the following reason:lock lost):\n"
// and then for each frame, innermost first,
//   "\t<file> (<line>): <function>\n"  or  "\t(filename not available): <function>\n"
// with "(function-name not available)" for an unknown function; each line is
// cut to 511 bytes. Traces of several threads never interleave: all their
// output is written under one process-wide lock.
//
// The library records no frames itself: getCurrentCallstack records nothing
// and says so, so a trace made by the library's own classes (the diagnostic
// exceptions) is the header alone.
#pragma once

#include <cstdint>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API StackTrace {
 public:
  // An empty list with room for 32 frames.
  StackTrace();

  // Would record the calling thread's stack, without the innermost
  // `framesToSkip` frames and at most `maxFrames` of them. It records
  // nothing and returns false, and leaves the trace as it was.
  static bool getCurrentCallstack(StackTrace& trace, unsigned framesToSkip, unsigned maxFrames);

  // Writes the trace to the debugger output: the header with the reason
  // (String::NIL for none; an empty reason still gets its parentheses), then
  // one line per frame. The selector has no effect. False, with nothing
  // written, when the process has no debug information source.
  bool writeCallstack(unsigned selector, String reason) const;

  // The frames, innermost first.
  void addFrame(std::uint64_t address) { frames_.push_back(address); }
  const std::vector<std::uint64_t>& getFrames() const noexcept { return frames_; }

 private:
  std::vector<std::uint64_t> frames_;
};

}  // namespace ORXBASE_NAMESPACE
