// Message helpers for interactive programs: drain or pump the calling
// thread's message queue (os/MessageLoop.h) without letting the library's
// locking exceptions end the loop, and find the application's main window.
//
// Four of the locking exceptions of diagnostics/DiagnosticExceptions.h
// (AllocSceneUnderAllocMain, GlobalAllocSceneUnderAllocScene,
// AllocMainAllUnderAllocMain and WaitUnderLock) thrown while a message is
// processed are caught and dropped here: the exception has written its
// trace already, and the loop goes on with the next message. Every other
// exception, WaitForRenderSleepUnderAllocScene included, leaves the helper.
#pragma once

#include "OrxBase/base/Export.h"
#include "OrxBase/os/WinTypes.h"

namespace ORXBASE_NAMESPACE {

// Drains the queue: takes every waiting message out, one after the other,
// and returns when none is left. A message is dispatched only if it passes
// every filter given: for `window` (null: any), with the number `message`
// (0: any) and not among the first `skipCount` numbers of `skipList` (null:
// none). Quit messages and the messages that a filter stops are dropped and
// lost: this is a filter and drain, not a selective dispatch.
ORXBASE_API void OrxProcessMessages(HWND window, int message, int* skipList, int skipCount);

// Pumps messages while there are any: looks at the next one with the peek
// flags (PM_NOREMOVE leaves it in the queue) and stops when there is none or
// it is the quit message; otherwise the current application object pumps
// one message through its pre-translation, translation and dispatch. With
// PM_REMOVE the message that the look took out is the one processed, so that
// none is lost and the pump never waits. Without an application object the
// messages are translated and dispatched directly.
ORXBASE_API void OrxPumpMessages(unsigned peekFlags);

// The current application object's main window; null when there is no
// application object or it has no main window.
ORXBASE_API CWnd* getSafeMainWnd();

}  // namespace ORXBASE_NAMESPACE
