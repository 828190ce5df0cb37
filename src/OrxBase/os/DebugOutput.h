// The debugger output channel: diagnostic messages for a developer, sent to
// one process-wide sink, one whole message per call.
//
// The sink installed by default is a StandardDebugOutputSink for the value of
// the environment variable ORX_DEBUG_OUTPUT, read once when the first message
// is sent:
//   "stderr"        every message goes to standard error;
//   any other text  the path of a file that every message is appended to;
//   unset or empty  messages go to standard error while a debugger (any
//                   tracer) is attached to the process, and are dropped
//                   otherwise. Attaching a debugger later works: the check is
//                   made for each message.
// Each message is written as one line of UTF-8 with a single write, so that
// messages of concurrent threads never interleave.
//
// The library's low-memory handler reports through this channel while an
// allocation has failed, so sending a message whose UTF-8 form takes at most
// debugOutputStackBytes bytes allocates nothing on the heap (with the default
// sink). A longer message is converted into a heap buffer of its size; when
// even that cannot be had, it is written in pieces of that size, which
// another thread's message may then come between.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/FileDescriptor.h"

namespace ORXBASE_NAMESPACE {

// Messages whose UTF-8 form (with its line end) fits into this many bytes are
// sent without touching the heap.
inline constexpr std::size_t debugOutputStackBytes = 4096;

// Where the messages of the channel go. Several threads may be inside write()
// at once, so a sink must be thread-safe. A sink must neither send a message
// through outputDebugString nor install a sink from within write(). An
// exception that leaves write() drops that message.
class ORXBASE_API DebugOutputSink {
 public:
  DebugOutputSink() = default;
  DebugOutputSink(const DebugOutputSink&) = delete;
  DebugOutputSink& operator=(const DebugOutputSink&) = delete;
  virtual ~DebugOutputSink();

  // Takes one whole message.
  virtual void write(std::u16string_view message) = 0;
  // Whether the messages written now reach anybody.
  virtual bool isDelivering() const = 0;
};

// Sends a message to the process-wide sink. The narrow form takes UTF-8.
ORXBASE_API void outputDebugString(std::u16string_view message) noexcept;
ORXBASE_API void outputDebugString(std::string_view utf8Message) noexcept;

// Whether the messages sent now reach anybody, that is whether the current
// sink delivers somewhere.
ORXBASE_API bool isDebuggerPresent() noexcept;

// Makes `sink` the process-wide sink (null: the default one) and returns the
// sink that it replaces, null when that was the default. When it returns, no
// thread is inside the replaced sink's write() any more, so the caller may
// destroy it. The caller keeps ownership of both.
ORXBASE_API DebugOutputSink* installDebugOutputSink(DebugOutputSink* sink) noexcept;

// Whether a tracer (a debugger, strace, ...) is attached to this process now,
// as the kernel reports it in the TracerPid line of /proc/self/status.
ORXBASE_API bool isTracerAttached() noexcept;

// The default sink's kind, for one destination as ORX_DEBUG_OUTPUT names it
// (see above). A file that cannot be opened for appending when the sink is
// made makes a sink that delivers nowhere: it drops every message and
// isDelivering() is false.
class ORXBASE_API StandardDebugOutputSink final : public DebugOutputSink {
 public:
  explicit StandardDebugOutputSink(std::string_view destination);
  ~StandardDebugOutputSink() override;

  void write(std::u16string_view message) override;
  bool isDelivering() const override;

 private:
  enum class Target { StandardError, File, StandardErrorWhenTraced, Nowhere };
  int inqDescriptor() const;

  Target target_ = Target::Nowhere;
  UniqueFd fileDescriptor_;
};

}  // namespace ORXBASE_NAMESPACE
