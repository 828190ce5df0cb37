// The library's event loop: one message queue per thread, message-only
// windows with their procedures, timers on windows, and the application
// object with its main window. It is the counterpart of the platform's
// per-thread window-message queue that the library's timers and message
// helpers are written against.
//
// Queues. Every thread gets its queue the first time it calls one of these
// functions (or creates a window). Any thread may post to a window or to a
// thread that has a queue; only the owning thread takes messages out of it,
// with peekMessage (with or without removal) or getMessage (which blocks).
// A waiting thread looks for a new message for a few microseconds (a busy
// sender has the next one ready by then), then sleeps on its queue's event
// descriptor with the next due timer as its time-out, so an idle loop costs
// nothing. Messages come out in
// the order in which they were posted; after them comes the quit message of
// postQuitMessage (number WM_QUIT, 18), then the due timers, earliest first.
// When a thread ends, its queue, its windows and its timers go with it, and
// whatever was still waiting is lost.
//
// Windows. createMessageWindow makes a message-only window of a registered
// window class on the calling thread, which owns it from then on. A message
// posted to the window lands in its owner's queue, and dispatchMessage hands
// it to the class's procedure only on the owning thread: a window's
// procedure never runs on another thread. A window handle names one window
// for the life of the process; once the window is destroyed, posting to it
// fails and dispatching a message that names it does nothing.
//
// Timers. setTimer starts a periodic timer on (window, identifier); setting
// it again with the same pair replaces it, killTimer stops it. A timer fires
// on the window's thread only while that thread takes messages: a due timer
// yields one WM_TIMER message (never a backlog; expiries missed while the
// thread was busy are dropped), with the identifier in wParam and the timer
// procedure, when one was given, in lParam. Dispatching it calls that
// procedure, but only while the timer still exists with that procedure: a
// WM_TIMER posted by hand never calls through its lParam. Timers without a
// procedure reach the window's procedure. The next period is counted from
// the previous expiry, so the timer does not drift with the time taken to
// dispatch.
//
// Thread safety: every function may be called from any thread. Only the
// owner takes messages and dispatches them; setTimer, killTimer and
// destroyWindow work from any thread, but a timer procedure that is already
// running, or a message already taken out, is not called back: owners that
// stop timers from another thread must serialise that with their message
// processing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "OrxBase/base/Export.h"
#include "OrxBase/os/WinTypes.h"

namespace ORXBASE_NAMESPACE {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;

// A window procedure: the window, the message number and its two values.
using WNDPROC = LRESULT (*)(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
// A timer procedure: the window, WM_TIMER, the timer's identifier and the
// tick count (getTickCount) when it was called.
using TIMERPROC = void (*)(HWND window, unsigned message, UINT_PTR identifier, std::uint32_t tickCount);

// One message: the window it is for (null for a message to the thread), its
// number, its two values and the tick count when it was posted.
struct MSG {
  HWND hwnd = nullptr;
  unsigned message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint32_t time = 0;
};

// Message numbers that the loop itself gives a meaning.
inline constexpr unsigned WM_NULL = 0x0000;
inline constexpr unsigned WM_DESTROY = 0x0002;  // sent to a window's procedure as it is destroyed
inline constexpr unsigned WM_QUIT = 0x0012;     // ends a getMessage loop
inline constexpr unsigned WM_TIMER = 0x0113;    // a timer has expired
inline constexpr unsigned WM_USER = 0x0400;     // the first number free for the application

// peekMessage flags.
inline constexpr unsigned PM_NOREMOVE = 0x0000;  // leave the message in the queue
inline constexpr unsigned PM_REMOVE = 0x0001;    // take it out
inline constexpr unsigned PM_NOYIELD = 0x0002;   // accepted and without effect here

// The calling thread's identifier, as the system and debuggers number it.
ORXBASE_API std::uint32_t getCurrentThreadId() noexcept;
// Milliseconds of the monotonic clock, wrapping at 2^32, as of the system's
// last tick (a few milliseconds' resolution).
ORXBASE_API std::uint32_t getTickCount() noexcept;

// --- Window classes -------------------------------------------------------

// Registers a window class for the life of the process. Names compare
// without regard to ASCII case. Registering a name again with the same
// procedure succeeds and changes nothing; false for an empty name, a null
// procedure or a name already taken by another procedure.
ORXBASE_API bool registerWindowClass(std::u16string_view className, WNDPROC procedure);
ORXBASE_API bool isWindowClassRegistered(std::u16string_view className);

// The default procedure: handles every message by doing nothing; returns 0.
ORXBASE_API LRESULT defWindowProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) noexcept;

// --- Windows --------------------------------------------------------------

// A new message-only window of a registered class, owned by the calling
// thread; null when the class is not registered or the thread can have no
// queue.
ORXBASE_API HWND createMessageWindow(std::u16string_view className);
// Destroys the window and its timers. On the owning thread the procedure
// first receives WM_DESTROY; from another thread it is not called. False
// when the handle names no window.
ORXBASE_API bool destroyWindow(HWND window);
ORXBASE_API bool isWindow(HWND window) noexcept;
// The owning thread of a window; 0 when the handle names no window.
ORXBASE_API std::uint32_t getWindowThreadId(HWND window) noexcept;
// A value that the window carries for its owner (0 until set); setting it
// returns false when the handle names no window.
ORXBASE_API bool setWindowUserData(HWND window, LPARAM value) noexcept;
ORXBASE_API LPARAM getWindowUserData(HWND window) noexcept;

// --- Messages -------------------------------------------------------------

// Posts a message to a window's owner (null window: to the calling thread,
// as a thread message). False when the window does not exist or its thread
// has ended.
ORXBASE_API bool postMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
// Posts a thread message (hwnd null) to a thread that has a queue; false
// when it has none.
ORXBASE_API bool postThreadMessage(std::uint32_t threadId, unsigned message, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's loop to end: once the messages posted before
// have been taken, the next message taken is WM_QUIT with the exit code in
// wParam. Asking again before it was taken only changes the code.
ORXBASE_API void postQuitMessage(int exitCode);

// The filters of peekMessage and getMessage: a window (null: any message,
// thread messages too) and a range of message numbers (0 and 0: all). The
// quit message passes every filter.
//
// Looks at the next message that passes the filter, without waiting; true
// when there is one. PM_REMOVE takes it out of the queue; without it the
// message stays and the next call sees it again.
ORXBASE_API bool peekMessage(MSG& msg, HWND window, unsigned first, unsigned last, unsigned flags);
// Takes the next message that passes the filter out of the queue, waiting
// for one. 1 for a message, 0 for WM_QUIT, -1 when the filter window does
// not exist or the thread can have no queue.
ORXBASE_API int getMessage(MSG& msg, HWND window, unsigned first, unsigned last);
// Turns key messages into character messages on a system with a keyboard
// input. This loop has no keyboard input, so there is nothing to translate:
// it returns false and changes nothing.
ORXBASE_API bool translateMessage(const MSG& msg) noexcept;
// Hands a message to its receiver on the calling thread (see the head of
// this file) and returns the procedure's result; 0 when there is none (a
// thread message, a window that is gone or belongs to another thread, a
// timer that was killed). Exceptions of the procedure go to the caller.
ORXBASE_API LRESULT dispatchMessage(const MSG& msg);

// --- Timers ---------------------------------------------------------------

// Starts or replaces the timer (window, identifier): it expires every
// `milliseconds` (at least 1) from now on. Returns the identifier (1 for
// identifier 0), or 0 when the window does not exist.
ORXBASE_API UINT_PTR setTimer(HWND window, UINT_PTR identifier, unsigned milliseconds, TIMERPROC procedure);
// Stops the timer; false when there is no such timer.
ORXBASE_API bool killTimer(HWND window, UINT_PTR identifier);

// --- The application object -------------------------------------------------

// The application object of a program's framework: its main window and its
// way of pumping one message. A program installs its object with
// setCurrentApplication; the library's message helpers and its main-window
// query go through it.
class ORXBASE_API Application {
 public:
  Application() noexcept = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  virtual ~Application();

  // Takes one message of the calling thread's queue (waiting for it) and
  // processes it. False when it was WM_QUIT, or getMessage failed.
  virtual bool pumpMessage();
  // Processes one message that was already taken out: preTranslateMessage
  // gets the first look, and unless it took the message, the message is
  // translated and dispatched.
  virtual void processMessage(MSG& msg);
  // The application's chance to handle a message before it is dispatched;
  // true when it did. The default takes none.
  virtual bool preTranslateMessage(MSG& msg);

  CWnd* getMainWnd() const noexcept { return mainWindow_.load(std::memory_order_acquire); }
  void setMainWnd(CWnd* window) noexcept { mainWindow_.store(window, std::memory_order_release); }

 private:
  std::atomic<CWnd*> mainWindow_{nullptr};
};

// The process's current application object, null when none is installed.
// Installing returns the previous one; the caller keeps ownership.
ORXBASE_API Application* setCurrentApplication(Application* application) noexcept;
ORXBASE_API Application* getCurrentApplication() noexcept;

}  // namespace ORXBASE_NAMESPACE
