// BaseTimer: the base class of periodic timers whose callback runs on the
// thread that owns the timer, from that thread's message loop.
//
// A timer owns a hidden message-only window of the library's event loop
// (os/MessageLoop.h), made on the thread that creates the timer (or calls
// init). schedule starts an event-loop timer on that window with the
// object's address as identifier; each expiry that the owning thread takes
// out of its queue and dispatches calls onTimer, on that thread. Derived
// classes implement onTimer.
//
//   class Heartbeat : public BaseTimer {
//     void onTimer() override { ... }
//     String getTimerDescription() const override { return u"heartbeat"; }
//   };
//   SmartPtr<Heartbeat> beat = makeNode<Heartbeat>();
//   beat->setInterval(0.5);
//   beat->schedule();        // then run the thread's message loop
//
// schedule, unschedule and the destruction belong to the owning thread, or
// must be serialised with its message processing by the owner. Destruction
// stops the timer first, so no callback reaches a destroyed object; onTimer
// never runs concurrently with itself.
#pragma once

#include <cstdint>
#include <memory>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/os/MessageLoop.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API BaseTimer : public BaseNode {
 public:
  // The window class of the hidden windows, registered once per process.
  static constexpr const char16_t* WINDOW_CLASS_NAME = u"OrxLib Timer";

  // The interval is 1000 ms. With createWindow, the hidden window is made
  // now, on the calling thread (as init does).
  explicit BaseTimer(bool createWindow = true);
  BaseTimer(const BaseTimer&) = delete;
  BaseTimer& operator=(const BaseTimer&) = delete;

  // Makes the hidden window on the calling thread if the timer has none;
  // the timer is initialised once that succeeded.
  void init();

  // Whether the hidden window exists.
  virtual bool isInitialized() const;
  // Whether the timer runs.
  virtual bool isScheduled() const;
  // Sets the interval that the next schedule uses, in seconds, rounded to
  // whole milliseconds (halves away from zero). Ignored before the timer is
  // initialised. A negative value or NaN gives 0, which schedule refuses;
  // values beyond the range of 32-bit milliseconds are cut to it. A running
  // timer keeps its old interval until it is scheduled again.
  virtual void setInterval(const double& seconds);
  // Starts the timer, or restarts it with the current interval; does
  // nothing before the timer is initialised or while the interval is 0.
  virtual void schedule();
  // Stops the timer if it runs.
  virtual void unschedule();
  // The derived class's work, once per expiry, on the owning thread.
  virtual void onTimer() = 0;
  // A short text that names the timer for its owner's diagnostics; the
  // library itself never asks for it.
  virtual String getTimerDescription() const = 0;

  // The interval in milliseconds.
  std::uint32_t getInterval() const noexcept { return intervalMs_; }
  // The event loop's identifier of the running timer, 0 when not scheduled.
  std::uint64_t getTimerId() const noexcept { return timerId_; }
  // The hidden window, null before init.
  HWND getWindow() const noexcept;

 protected:
  // Stops the timer and destroys the hidden window.
  ~BaseTimer() override;

 private:
  static void timerProc(HWND window, unsigned message, UINT_PTR identifier, std::uint32_t tickCount);

  struct HiddenWindow;

  std::uint64_t timerId_ = 0;
  std::uint32_t intervalMs_ = 1000;
  std::unique_ptr<HiddenWindow> window_;
  bool createWindow_;
  bool initialized_ = false;
};

}  // namespace ORXBASE_NAMESPACE
