// Console: the process's standard output and its terminal, for a program
// that picks where a report goes.
//
// Standard output counts as present when its descriptor is open on a
// terminal or other character device, a file, a pipe or a socket. The
// terminal is the process's controlling terminal (/dev/tty): the one its
// parent runs in; a process without one (a daemon, a service) has none, and
// no new one is made for it.
//
// The process-wide ConsoleAccess can be replaced, so that tests can give a
// program no standard output or no terminal.
#pragma once

#include <memory>
#include <ostream>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ConsoleAccess {
 public:
  ConsoleAccess() = default;
  ConsoleAccess(const ConsoleAccess&) = delete;
  ConsoleAccess& operator=(const ConsoleAccess&) = delete;
  virtual ~ConsoleAccess();

  // Whether standard output is open on a device of one of the kinds above.
  virtual bool hasStandardOutput() const = 0;
  // A new stream writing to the terminal; null when there is none or it
  // cannot be opened for writing.
  virtual std::unique_ptr<std::ostream> openTerminal() = 0;
};

// The process-wide access: the installed one, else the system's.
ORXBASE_API ConsoleAccess& consoleAccess() noexcept;
// Makes access the process-wide one (null: the system's again) and returns
// the one it replaces (null for the system's). The caller keeps ownership;
// not synchronised with concurrent users.
ORXBASE_API ConsoleAccess* installConsoleAccess(ConsoleAccess* access) noexcept;

}  // namespace ORXBASE_NAMESPACE
