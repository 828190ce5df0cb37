// The debugger output as a narrow stream: what is written to a
// basic_dostream<char> is collected by its basic_debugbuf<char> and sent to
// the debugger output channel (os/DebugOutput.h) as one message per flush.
//
//   basic_dostream<char>::the() << "scan " << index << " stored" << std::endl;
//
// A flush while nobody receives debugger output drops the collected text and
// fails (the stream then turns bad). The process-wide stream, the(), is made
// when the library is loaded; if no debugger output was delivered at that
// moment it starts in the bad state, so that its output costs nothing and is
// ignored. It has no lock: writers on several threads must serialise.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// Only the narrow forms exist.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_debugbuf;
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_dostream;

template <>
class ORXBASE_API basic_debugbuf<char> : public std::basic_stringbuf<char> {
 public:
  explicit basic_debugbuf(std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
  // Flushes what is left.
  ~basic_debugbuf() override;

  basic_debugbuf(const basic_debugbuf&) = delete;
  basic_debugbuf& operator=(const basic_debugbuf&) = delete;

 protected:
  // Sends the text collected since the last flush to the debugger output
  // when somebody receives it, and discards it in every case. 0 when it was
  // sent (or there was nothing to send while somebody receives it), -1
  // otherwise.
  int sync() override;
};

template <>
class ORXBASE_API basic_dostream<char> : public std::basic_ostream<char> {
 public:
  explicit basic_dostream(std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
  ~basic_dostream() override;

  basic_dostream(const basic_dostream&) = delete;
  basic_dostream& operator=(const basic_dostream&) = delete;

  // The process-wide debug stream (see the top of this file).
  static basic_dostream& the();

 private:
  basic_debugbuf<char> buffer_;
};

using debugbuf = basic_debugbuf<char>;
using dostream = basic_dostream<char>;

}  // namespace ORXBASE_NAMESPACE
