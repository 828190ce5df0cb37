// orxscan: the stop signals of a run that writes files. While a StopSignals
// lives, and after it, SIGINT and SIGTERM only note that the run is to stop
// (the command looks at stopSignal() and ends by it once its temporary
// files are gone, as long as they are not yet in place), and an exceeded
// file size limit is an ordinary write error (SIGXFSZ ignored: the write
// fails with EFBIG). The handlers are never taken back: a signal after the
// files were put in place must not end a run that has succeeded by that
// signal. A stop signal that was ignored when the program started stays
// ignored.
#pragma once

#include <signal.h>

#include <array>

namespace orxscan {

class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The stop signal caught, or 0; safe on any thread.
  static int stopSignal() noexcept;

  // Ends the process by the signal caught, as its default action would have.
  [[noreturn]] static void endBySignal() noexcept;

 private:
  static constexpr std::array<int, 3> SIGNALS = {SIGINT, SIGTERM, SIGXFSZ};
  std::array<struct sigaction, 3> previous_{};  // only read: was the signal ignored
};

}  // namespace orxscan
