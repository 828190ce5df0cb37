#include "StopSignals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace orxscan {
namespace {

// The stop signal caught, or 0. Set by the handler on whichever thread the
// signal arrives, read by the others: a lock-free atomic is safe for both.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int signal) { caughtSignal.store(signal, std::memory_order_relaxed); }

}  // namespace

StopSignals::StopSignals() {
  caughtSignal.store(0);
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    ::sigaction(SIGNALS[i], nullptr, &previous_[i]);
    const bool ignored = (previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN;
    if (SIGNALS[i] == SIGXFSZ) {
      ::sigaction(SIGNALS[i], &ignore, nullptr);
    } else if (!ignored) {
      ::sigaction(SIGNALS[i], &stop, nullptr);
    }
  }
}

int StopSignals::stopSignal() noexcept { return caughtSignal.load(std::memory_order_relaxed); }

void StopSignals::endBySignal() noexcept {
  const int signal = stopSignal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace orxscan
