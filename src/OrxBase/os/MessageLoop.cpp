// The event loop's portable part: the registry of windows, classes and
// queues, each thread's queue with its timers, and the application slot.
#include "OrxBase/os/MessageLoop.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/os/CriticalSection.h"
#include "OrxBase/os/MessageWakeup_p.h"
#include "OrxBase/os/Mutex.h"
#include "OrxBase/os/SpinWait_p.h"

namespace ORXBASE_NAMESPACE {
namespace {

using Clock = std::chrono::steady_clock;

// How many times an idle owner looks for a new message before it sleeps
// (a few microseconds).
constexpr int spinBeforeSleep = 200;

struct TimerKey {
  HWND window;
  UINT_PTR identifier;
  friend bool operator<(const TimerKey& a, const TimerKey& b) {
    return a.window != b.window ? std::less<HWND>()(a.window, b.window) : a.identifier < b.identifier;
  }
};

struct Timer {
  Clock::duration period;
  TIMERPROC procedure;
  std::multimap<Clock::time_point, TimerKey>::iterator due;
};

// A window as its owner's queue keeps it.
struct OwnedWindow {
  WNDPROC procedure;
  LPARAM userData = 0;
};

// A posted message with its window's procedure as it was when the message
// was posted, and the queue's destruction count then (see ThreadQueue).
struct PostedMessage {
  MSG msg;
  WNDPROC procedure;
  std::uint64_t windowsDestroyed;
};

// One thread's queue with its windows and timers. Everything but the
// identifier, the wake-up, the destruction count and `taken` is guarded by
// the mutex.
//
// Posting threads append to `posted`. The owner moves all of it at once to
// `taken`, which only the owner touches and which comes before `posted` in
// the queue's order, so that it takes a run of messages out with one lock;
// since posted messages come before the quit message and the timers, it
// needs the lock only when `taken` has no message for it.
class ThreadQueue {
 public:
  explicit ThreadQueue(std::uint32_t thread) : threadId(thread) {}

  const std::uint32_t threadId;
  MessageWakeup wakeup;
  // Counts the windows of this queue that were destroyed: a procedure looked
  // up before is still valid while the count is unchanged.
  std::atomic<std::uint64_t> windowsDestroyed{0};

  // What the posting threads write, on cache lines of its own.
  alignas(64) CriticalSection mutex;
  std::unordered_map<HWND, OwnedWindow> windows ORX_GUARDED_BY(mutex);
  std::vector<PostedMessage> posted ORX_GUARDED_BY(mutex);
  // The owner's own, without the lock: the messages from takenFront on are
  // still to be taken. Both vectors keep their capacity, so that a busy
  // queue allocates nothing.
  // Apart from what the posting threads write, so that taking messages out
  // does not pull the lock's cache line away from them.
  alignas(64) std::vector<PostedMessage> taken;
  std::size_t takenFront = 0;
  // Whether `posted` has messages, for the owner's look before it sleeps.
  std::atomic<bool> hasPosted{false};
  bool quitPending ORX_GUARDED_BY(mutex) = false;
  int quitCode ORX_GUARDED_BY(mutex) = 0;
  std::map<TimerKey, Timer> timers ORX_GUARDED_BY(mutex);
  std::multimap<Clock::time_point, TimerKey> dueTimes ORX_GUARDED_BY(mutex);
  // The owner sleeps (or is about to) and nobody has woken it yet.
  bool sleeping ORX_GUARDED_BY(mutex) = false;
  bool wakeupSent ORX_GUARDED_BY(mutex) = false;
  bool closed ORX_GUARDED_BY(mutex) = false;

  // After a change that the owner must see.
  void wakeOwner() ORX_REQUIRES(mutex) {
    if (sleeping && !wakeupSent) {
      wakeupSent = true;
      wakeup.signal();
    }
  }

  void removeTimer(std::map<TimerKey, Timer>::iterator timer) ORX_REQUIRES(mutex) {
    dueTimes.erase(timer->second.due);
    timers.erase(timer);
  }

  void removeTimersOf(HWND window) ORX_REQUIRES(mutex) {
    for (auto it = timers.begin(); it != timers.end();) {
      auto next = std::next(it);
      if (it->first.window == window) removeTimer(it);
      it = next;
    }
  }
};

std::u16string foldedClassName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return folded;
}

// The process-wide tables: which queue owns a window, the queue of each
// thread, the window classes. Made on first use and never destroyed, so that
// threads ending while statics are destroyed still find them. A thread that
// holds both locks takes this one first.
struct Registry {
  SharedMutex lock;
  std::unordered_map<HWND, std::shared_ptr<ThreadQueue>> windows ORX_GUARDED_BY(lock);
  std::unordered_map<std::uint32_t, std::shared_ptr<ThreadQueue>> queues ORX_GUARDED_BY(lock);
  std::map<std::u16string, WNDPROC> classes ORX_GUARDED_BY(lock);
  std::uintptr_t lastWindowNumber ORX_GUARDED_BY(lock) = 0;
};

Registry& registry() {
  static NoDestructor<Registry> tables;
  return *tables;
}

// The calling thread's queue, made on first use and taken down when the
// thread ends: its windows and timers go, posting to it fails from then on.
class QueueHolder {
 public:
  QueueHolder() = default;
  QueueHolder(const QueueHolder&) = delete;
  QueueHolder& operator=(const QueueHolder&) = delete;
  ~QueueHolder() {
    if (!queue_) return;
    Registry& tables = registry();
    LockGuard tablesLock(tables.lock);
    LockGuard lock(queue_->mutex);
    for (const auto& window : queue_->windows) tables.windows.erase(window.first);
    tables.queues.erase(queue_->threadId);
    queue_->closed = true;
    queue_->windows.clear();
    queue_->windowsDestroyed.fetch_add(1, std::memory_order_release);
    queue_->posted.clear();
    queue_->taken.clear();
    queue_->takenFront = 0;
    queue_->timers.clear();
    queue_->dueTimes.clear();
  }

  ThreadQueue* get() const noexcept { return queue_.get(); }

  ThreadQueue* getOrMake() {
    if (queue_) return queue_.get();
    auto queue = std::make_shared<ThreadQueue>(getCurrentThreadId());
    if (!queue->wakeup.isValid()) return nullptr;
    Registry& tables = registry();
    LockGuard lock(tables.lock);
    tables.queues[queue->threadId] = queue;
    queue_ = std::move(queue);
    return queue_.get();
  }

  const std::shared_ptr<ThreadQueue>& shared() const noexcept { return queue_; }

 private:
  std::shared_ptr<ThreadQueue> queue_;
};

thread_local QueueHolder currentQueue;

// The posted message that this thread took out last, so that dispatching it
// right after needs no lock.
thread_local PostedMessage lastTaken{};

bool isSameMessage(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam && a.time == b.time;
}

std::shared_ptr<ThreadQueue> ownerOf(HWND window) {
  if (!window) return nullptr;
  Registry& tables = registry();
  SharedLockGuard lock(tables.lock);
  auto it = tables.windows.find(window);
  return it == tables.windows.end() ? nullptr : it->second;
}

// The queue that a thread posted to last, so that posting to one window
// again and again needs no look-up in the registry. Whether the window still
// exists is seen under the queue's lock.
struct PostTarget {
  HWND window = nullptr;
  std::shared_ptr<ThreadQueue> owner;
};
thread_local PostTarget lastTarget;

// The cache keeps the queue alive; no reference is counted per message.
ThreadQueue* postTargetOf(HWND window) {
  if (lastTarget.window != window || !lastTarget.owner) {
    lastTarget.owner = ownerOf(window);
    lastTarget.window = lastTarget.owner ? window : nullptr;
  }
  return lastTarget.owner.get();
}

bool post(ThreadQueue& queue, const MSG& msg) {
  LockGuard lock(queue.mutex);
  if (queue.closed) return false;
  WNDPROC procedure = nullptr;
  if (msg.hwnd) {
    auto window = queue.windows.find(msg.hwnd);
    if (window == queue.windows.end()) return false;
    procedure = window->second.procedure;
  }
  queue.posted.push_back(PostedMessage{msg, procedure, queue.windowsDestroyed.load(std::memory_order_relaxed)});
  if (!queue.hasPosted.load(std::memory_order_relaxed)) queue.hasPosted.store(true, std::memory_order_relaxed);
  queue.wakeOwner();
  return true;
}

struct Filter {
  HWND window;
  unsigned first;
  unsigned last;

  bool passesNumber(unsigned message) const {
    return (first == 0 && last == 0) || (message >= first && message <= last);
  }
  bool passes(const MSG& msg) const { return (!window || msg.hwnd == window) && passesNumber(msg.message); }
  bool passesTimer(const TimerKey& key) const { return (!window || key.window == window) && passesNumber(WM_TIMER); }
};

// The first due time of a timer that passes the filter, if any.
std::multimap<Clock::time_point, TimerKey>::iterator firstTimer(ThreadQueue& queue, const Filter& filter)
    ORX_REQUIRES(queue.mutex) {
  return std::find_if(queue.dueTimes.begin(), queue.dueTimes.end(),
                      [&](const auto& entry) { return filter.passesTimer(entry.second); });
}

// The first message of `taken` from `from` on that passes the filter; the
// owner only, without the lock.
bool takePosted(ThreadQueue& queue, MSG& msg, const Filter& filter, bool remove, std::size_t from = 0) {
  std::vector<PostedMessage>& taken = queue.taken;
  auto posted = std::find_if(taken.begin() + static_cast<std::ptrdiff_t>(std::max(from, queue.takenFront)), taken.end(),
                             [&](const PostedMessage& m) { return filter.passes(m.msg); });
  if (posted == taken.end()) return false;
  msg = posted->msg;
  if (!remove) return true;
  lastTaken = *posted;
  if (posted == taken.begin() + static_cast<std::ptrdiff_t>(queue.takenFront)) {
    ++queue.takenFront;
  } else {
    taken.erase(posted);  // passed by a filter: taken out of the middle
  }
  if (queue.takenFront == taken.size()) {
    taken.clear();
    queue.takenFront = 0;
  }
  return true;
}

// The next message that passes the filter, in the loop's order, once
// `taken` had none; the owner only, with the mutex held. `now` is read when
// the timers are looked at.
bool takeMessage(ThreadQueue& queue, MSG& msg, const Filter& filter, bool remove, Clock::time_point& now)
    ORX_REQUIRES(queue.mutex) {
  const std::size_t before = queue.taken.size();
  if (before == 0) {
    queue.taken.swap(queue.posted);
  } else {
    queue.taken.insert(queue.taken.end(), queue.posted.begin(), queue.posted.end());
    queue.posted.clear();
  }
  queue.hasPosted.store(false, std::memory_order_relaxed);
  if (takePosted(queue, msg, filter, remove, before)) return true;
  if (queue.quitPending) {
    msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, getTickCount()};
    if (remove) queue.quitPending = false;
    return true;
  }
  now = Clock::now();
  auto due = firstTimer(queue, filter);
  if (due == queue.dueTimes.end() || due->first > now) return false;
  const TimerKey key = due->second;
  Timer& timer = queue.timers.at(key);
  msg = MSG{key.window, WM_TIMER, key.identifier, reinterpret_cast<LPARAM>(timer.procedure), getTickCount()};
  if (remove) {
    // The next period counts from this expiry; expiries missed while the
    // thread was busy are dropped rather than delivered in a burst.
    Clock::time_point next = due->first + timer.period;
    if (next <= now) next = now + timer.period;
    queue.dueTimes.erase(due);
    timer.due = queue.dueTimes.emplace(next, key);
  }
  return true;
}

std::atomic<Application*> currentApplication{nullptr};

}  // namespace

// --- Window classes -------------------------------------------------------

bool registerWindowClass(std::u16string_view className, WNDPROC procedure) {
  if (className.empty() || !procedure) return false;
  Registry& tables = registry();
  LockGuard lock(tables.lock);
  auto [it, added] = tables.classes.emplace(foldedClassName(className), procedure);
  return added || it->second == procedure;
}

bool isWindowClassRegistered(std::u16string_view className) {
  Registry& tables = registry();
  SharedLockGuard lock(tables.lock);
  return tables.classes.count(foldedClassName(className)) != 0;
}

LRESULT defWindowProc(HWND, unsigned, WPARAM, LPARAM) noexcept { return 0; }

// --- Windows --------------------------------------------------------------

HWND createMessageWindow(std::u16string_view className) {
  ThreadQueue* queue = currentQueue.getOrMake();
  if (!queue) return nullptr;
  const std::u16string folded = foldedClassName(className);
  Registry& tables = registry();
  LockGuard lock(tables.lock);
  auto windowClass = tables.classes.find(folded);
  if (windowClass == tables.classes.end()) return nullptr;
  // Numbers step by 16 so that a handle never looks like a small integer.
  tables.lastWindowNumber += 16;
  HWND window = std::bit_cast<HWND>(tables.lastWindowNumber);
  tables.windows.emplace(window, currentQueue.shared());
  LockGuard queueLock(queue->mutex);
  queue->windows.emplace(window, OwnedWindow{windowClass->second});
  return window;
}

bool destroyWindow(HWND window) {
  std::shared_ptr<ThreadQueue> owner = ownerOf(window);
  if (!owner) return false;
  WNDPROC procedure = nullptr;
  {
    LockGuard lock(owner->mutex);
    auto it = owner->windows.find(window);
    if (it == owner->windows.end()) return false;
    procedure = it->second.procedure;
  }
  // The window is taken down even when its procedure throws at WM_DESTROY.
  struct Removal {
    ThreadQueue& owner;
    HWND window;
    ~Removal() {
      Registry& tables = registry();
      LockGuard tablesLock(tables.lock);
      LockGuard lock(owner.mutex);
      tables.windows.erase(window);
      if (owner.windows.erase(window) == 0) return;
      owner.removeTimersOf(window);
      owner.windowsDestroyed.fetch_add(1, std::memory_order_release);
    }
  } removal{*owner, window};
  if (owner.get() == currentQueue.get()) procedure(window, WM_DESTROY, 0, 0);
  return true;
}

bool isWindow(HWND window) noexcept { return getWindowThreadId(window) != 0; }

std::uint32_t getWindowThreadId(HWND window) noexcept {
  std::shared_ptr<ThreadQueue> owner = ownerOf(window);
  return owner ? owner->threadId : 0;
}

bool setWindowUserData(HWND window, LPARAM value) noexcept {
  std::shared_ptr<ThreadQueue> owner = ownerOf(window);
  if (!owner) return false;
  LockGuard lock(owner->mutex);
  auto it = owner->windows.find(window);
  if (it == owner->windows.end()) return false;
  it->second.userData = value;
  return true;
}

LPARAM getWindowUserData(HWND window) noexcept {
  std::shared_ptr<ThreadQueue> owner = ownerOf(window);
  if (!owner) return 0;
  LockGuard lock(owner->mutex);
  auto it = owner->windows.find(window);
  return it == owner->windows.end() ? 0 : it->second.userData;
}

// --- Messages -------------------------------------------------------------

bool postMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  const MSG msg{window, message, wParam, lParam, getTickCount()};
  if (!window) {
    ThreadQueue* queue = currentQueue.getOrMake();
    return queue && post(*queue, msg);
  }
  ThreadQueue* owner = postTargetOf(window);
  if (owner && post(*owner, msg)) return true;
  lastTarget = PostTarget{};
  return false;
}

bool postThreadMessage(std::uint32_t threadId, unsigned message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  {
    Registry& tables = registry();
    SharedLockGuard lock(tables.lock);
    auto it = tables.queues.find(threadId);
    if (it == tables.queues.end()) return false;
    queue = it->second;
  }
  return post(*queue, MSG{nullptr, message, wParam, lParam, getTickCount()});
}

void postQuitMessage(int exitCode) {
  ThreadQueue* queue = currentQueue.getOrMake();
  if (!queue) return;
  LockGuard lock(queue->mutex);
  queue->quitPending = true;
  queue->quitCode = exitCode;
}

bool peekMessage(MSG& msg, HWND window, unsigned first, unsigned last, unsigned flags) {
  ThreadQueue* queue = currentQueue.getOrMake();
  if (!queue) return false;
  const Filter filter{window, first, last};
  const bool remove = (flags & PM_REMOVE) != 0;
  if (takePosted(*queue, msg, filter, remove)) return true;
  LockGuard lock(queue->mutex);
  Clock::time_point now;
  return takeMessage(*queue, msg, filter, remove, now);
}

int getMessage(MSG& msg, HWND window, unsigned first, unsigned last) {
  ThreadQueue* queue = currentQueue.getOrMake();
  if (!queue || (window && !isWindow(window))) return -1;
  const Filter filter{window, first, last};
  if (takePosted(*queue, msg, filter, true)) return 1;
  UniqueLock lock(queue->mutex);
  for (;;) {
    Clock::time_point now;
    if (takeMessage(*queue, msg, filter, true, now)) return msg.message == WM_QUIT ? 0 : 1;
    auto due = firstTimer(*queue, filter);
    const std::chrono::nanoseconds timeout =
        due == queue->dueTimes.end() ? std::chrono::nanoseconds(-1) : due->first - now;
    if (isSpinningUseful() && timeout.count() != 0) {
      // A sender that is busy posting has the next message ready within a
      // few microseconds: look for it a while before sleeping.
      lock.unlock();
      for (int i = 0; i < spinBeforeSleep && !queue->hasPosted.load(std::memory_order_relaxed); ++i) pauseCpu();
      lock.lock();
      if (!queue->posted.empty()) continue;
    }
    queue->sleeping = true;
    queue->wakeupSent = false;
    lock.unlock();
    queue->wakeup.wait(timeout);
    lock.lock();
    queue->sleeping = false;
  }
}

bool translateMessage(const MSG&) noexcept { return false; }

LRESULT dispatchMessage(const MSG& msg) {
  if (msg.message == WM_TIMER && msg.lParam != 0) {
    // Only a live timer of this thread with exactly that procedure is
    // called: the procedure comes from the timer, never from the message.
    ThreadQueue* queue = currentQueue.get();
    if (!queue) return 0;
    TIMERPROC procedure = nullptr;
    {
      LockGuard lock(queue->mutex);
      auto timer = queue->timers.find(TimerKey{msg.hwnd, msg.wParam});
      if (timer == queue->timers.end() || reinterpret_cast<LPARAM>(timer->second.procedure) != msg.lParam) {
        return 0;
      }
      procedure = timer->second.procedure;
    }
    procedure(msg.hwnd, WM_TIMER, msg.wParam, getTickCount());
    return 0;
  }
  ThreadQueue* queue = currentQueue.get();
  if (!msg.hwnd || !queue) return 0;
  // Only the windows of this thread's queue are dispatched to.
  WNDPROC procedure = nullptr;
  if (lastTaken.procedure && isSameMessage(msg, lastTaken.msg) &&
      queue->windowsDestroyed.load(std::memory_order_acquire) == lastTaken.windowsDestroyed) {
    // No window of this queue was destroyed since the message was posted.
    procedure = lastTaken.procedure;
  } else {
    LockGuard lock(queue->mutex);
    auto it = queue->windows.find(msg.hwnd);
    if (it == queue->windows.end()) return 0;
    procedure = it->second.procedure;
  }
  return procedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// --- Timers ---------------------------------------------------------------

UINT_PTR setTimer(HWND window, UINT_PTR identifier, unsigned milliseconds, TIMERPROC procedure) {
  std::shared_ptr<ThreadQueue> owner = ownerOf(window);
  if (!owner) return 0;
  const Clock::duration period = std::chrono::milliseconds(std::max(milliseconds, 1u));
  const TimerKey key{window, identifier};
  LockGuard lock(owner->mutex);
  if (owner->windows.count(window) == 0) return 0;
  auto existing = owner->timers.find(key);
  if (existing != owner->timers.end()) owner->removeTimer(existing);
  auto due = owner->dueTimes.emplace(Clock::now() + period, key);
  owner->timers.emplace(key, Timer{period, procedure, due});
  owner->wakeOwner();
  return identifier ? identifier : 1;
}

bool killTimer(HWND window, UINT_PTR identifier) {
  std::shared_ptr<ThreadQueue> owner = ownerOf(window);
  if (!owner) return false;
  LockGuard lock(owner->mutex);
  auto timer = owner->timers.find(TimerKey{window, identifier});
  if (timer == owner->timers.end()) return false;
  owner->removeTimer(timer);
  return true;
}

// --- The application object -------------------------------------------------

Application::~Application() {
  Application* self = this;
  currentApplication.compare_exchange_strong(self, nullptr);
}

bool Application::pumpMessage() {
  MSG msg;
  if (getMessage(msg, nullptr, 0, 0) <= 0) return false;
  processMessage(msg);
  return true;
}

void Application::processMessage(MSG& msg) {
  if (preTranslateMessage(msg)) return;
  translateMessage(msg);
  dispatchMessage(msg);
}

bool Application::preTranslateMessage(MSG&) { return false; }

Application* setCurrentApplication(Application* application) noexcept {
  return currentApplication.exchange(application);
}

Application* getCurrentApplication() noexcept { return currentApplication.load(); }

}  // namespace ORXBASE_NAMESPACE
