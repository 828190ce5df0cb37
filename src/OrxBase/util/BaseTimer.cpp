/*
 * Turns an event-loop timer on a hidden window into calls of a virtual onTimer. init makes the
 * window, setInterval stores whole milliseconds, schedule passes the object's address as the
 * timer's identifier, and timerProc casts that address back to reach the object. A window must
 * exist before setInterval or schedule has an effect, and timerId_ is nonzero while the timer
 * counts as scheduled.
 */
#include "OrxBase/util/BaseTimer.h"

#include <bit>
#include <cmath>
#include <limits>

namespace ORXBASE_NAMESPACE {

// The hidden window, held apart so that the timer's layout does not depend on
// what a window handle is.
struct BaseTimer::HiddenWindow {
  explicit HiddenWindow(HWND handle) noexcept : window(handle) {}
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;
  ~HiddenWindow() { destroyWindow(window); }

  HWND window;
};

namespace {

bool registerTimerWindowClass() {
  // The static local makes the registration run once, even with several threads; its result,
  // failure included, is kept for later calls.
  static const bool registered = registerWindowClass(BaseTimer::WINDOW_CLASS_NAME, defWindowProc);
  return registered;
}

std::uint32_t millisecondsFromSeconds(double seconds) {
  const double milliseconds = std::round(seconds * 1000.0);  // halves away from zero
  if (!(milliseconds > 0.0)) return 0;                       // negative, zero or NaN
  constexpr double largest = std::numeric_limits<std::uint32_t>::max();
  // The cap comes before the cast because converting an out-of-range double is undefined: 1e12
  // seconds is 1e15 ms and gives 4294967295.
  return milliseconds >= largest ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(milliseconds);
}

}  // namespace

BaseTimer::BaseTimer(bool createWindow) : createWindow_(createWindow) {
  if (createWindow_) init();
}

BaseTimer::~BaseTimer() {
  if (isScheduled() && isInitialized()) {
    // Must precede window_.reset(), since the call needs the window handle.
    killTimer(window_->window, reinterpret_cast<UINT_PTR>(this));
    timerId_ = 0;
  }
  window_.reset();
  initialized_ = false;
}

void BaseTimer::init() {
  if (window_) return;
  if (!registerTimerWindowClass()) return;
  HWND window = createMessageWindow(WINDOW_CLASS_NAME);
  if (!window) return;
  window_ = std::make_unique<HiddenWindow>(window);
  initialized_ = true;
}

bool BaseTimer::isInitialized() const { return initialized_; }

bool BaseTimer::isScheduled() const { return timerId_ != 0; }

void BaseTimer::setInterval(const double& seconds) {
  if (!isInitialized()) return;
  intervalMs_ = millisecondsFromSeconds(seconds);
}

void BaseTimer::schedule() {
  if (!isInitialized() || intervalMs_ == 0) return;
  // A result of 0 from setTimer leaves isScheduled false.
  timerId_ = setTimer(window_->window, reinterpret_cast<UINT_PTR>(this), intervalMs_, timerProc);
}

void BaseTimer::unschedule() {
  if (timerId_ == 0 || !isInitialized()) return;
  killTimer(window_->window, reinterpret_cast<UINT_PTR>(this));
  timerId_ = 0;
}

HWND BaseTimer::getWindow() const noexcept { return window_ ? window_->window : nullptr; }

void BaseTimer::timerProc(HWND, unsigned, UINT_PTR identifier, std::uint32_t) {
  // The event loop calls only live timers, and a timer dies with its object.
  std::bit_cast<BaseTimer*>(identifier)->onTimer();
}

}  // namespace ORXBASE_NAMESPACE
