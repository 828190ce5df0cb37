/*
 * Empties or pumps the calling thread's queue, one message per round of a peek loop. Both loops
 * hand their processing step to one wrapper, which decides what exceptions a step may end with.
 * OrxProcessMessages filters after removal, while OrxPumpMessages gives the work to the current
 * application when there is one.
 */
#include "OrxBase/platform/MessagePumps.h"

#include "OrxBase/diagnostics/DiagnosticExceptions.h"
#include "OrxBase/os/MessageLoop.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Runs one step of a pump; the four locking exceptions that a message loop
// must survive end only that step.
template <typename Step>
void survivingLockingExceptions(Step step) {
  // The try surrounds one step and not the whole loop, so a swallowed exception costs just the
  // message in progress.
  try {
    step();
  } catch (const LockingException_AllocSceneUnderAllocMain&) {
  } catch (const LockingException_GlobalAllocSceneUnderAllocScene&) {
  } catch (const LockingException_AllocMainAllUnderAllocMain&) {
  } catch (const LockingException_WaitUnderLock&) {
  }
}

bool isSkipped(unsigned message, const int* skipList, int skipCount) {
  if (!skipList) return false;
  for (int i = 0; i < skipCount; ++i) {
    if (static_cast<unsigned>(skipList[i]) == message) return true;
  }
  return false;
}

void translateAndDispatch(const MSG& msg) {
  translateMessage(msg);
  dispatchMessage(msg);
}

}  // namespace

void OrxProcessMessages(HWND window, int message, int* skipList, int skipCount) {
  MSG msg;
  while (peekMessage(msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) break;
    if (msg.message == WM_QUIT) continue;
    // The message is already out of the queue here, so each continue from here on discards it.
    // With a window given, a message whose hwnd is null is discarded too.
    if (window && msg.hwnd != window) continue;
    if (message != 0 && msg.message != static_cast<unsigned>(message)) continue;
    if (isSkipped(msg.message, skipList, skipCount)) continue;
    survivingLockingExceptions([&] { translateAndDispatch(msg); });
  }
}

void OrxPumpMessages(unsigned peekFlags) {
  const bool removes = (peekFlags & PM_REMOVE) != 0;
  MSG msg;
  while (peekMessage(msg, nullptr, 0, 0, peekFlags) && msg.message != WM_QUIT) {
    // Asked anew in each round, so a handler that changes the current application affects the next
    // message.
    Application* application = getCurrentApplication();
    survivingLockingExceptions([&] {
      if (removes) {
        if (application) {
          application->processMessage(msg);
        } else {
          translateAndDispatch(msg);
        }
      } else if (application) {
        // The look left the message queued, so the application fetches it itself. After a removing
        // look this call would miss that message and go for the one behind it.
        application->pumpMessage();
      } else if (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
        translateAndDispatch(msg);
      }
    });
  }
}

CWnd* getSafeMainWnd() {
  Application* application = getCurrentApplication();
  return application ? application->getMainWnd() : nullptr;
}

}  // namespace ORXBASE_NAMESPACE
