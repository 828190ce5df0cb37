// The event loop's portable part: the registry of windows, classes and
// queues, each thread's queue with its timers, and the application slot.
#include "OrxBase/os/MessageLoop.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrxBase/os/MessageWakeup_p.h"

namespace Orxv4m8p0i23502t0 {
namespace {

using Clock = std::chrono::steady_clock;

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

// One thread's queue. Everything but the identifier and the wake-up is
// guarded by the mutex.
class ThreadQueue {
 public:
  explicit ThreadQueue(std::uint32_t thread) : threadId(thread) {}

  const std::uint32_t threadId;
  MessageWakeup wakeup;

  std::mutex mutex;
  std::deque<MSG> posted;
  bool quitPending = false;
  int quitCode = 0;
  std::map<TimerKey, Timer> timers;
  std::multimap<Clock::time_point, TimerKey> dueTimes;
  // The owner sleeps (or is about to) and nobody has woken it yet.
  bool sleeping = false;
  bool wakeupSent = false;
  bool closed = false;

  // Call with the mutex held, after a change that the owner must see.
  void wakeOwner() {
    if (sleeping && !wakeupSent) {
      wakeupSent = true;
      wakeup.signal();
    }
  }

  void removeTimer(std::map<TimerKey, Timer>::iterator timer) {
    dueTimes.erase(timer->second.due);
    timers.erase(timer);
  }

  void removeTimersOf(HWND window) {
    for (auto it = timers.begin(); it != timers.end();) {
      auto next = std::next(it);
      if (it->first.window == window) removeTimer(it);
      it = next;
    }
  }
};

struct WindowRecord {
  std::shared_ptr<ThreadQueue> owner;
  WNDPROC procedure;
  LPARAM userData = 0;
};

std::u16string foldedClassName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return folded;
}

// The process-wide tables. Made on first use and never destroyed, so that
// threads ending while statics are destroyed still find them.
struct Registry {
  std::shared_mutex lock;
  std::unordered_map<HWND, WindowRecord> windows;
  std::unordered_map<std::uint32_t, std::shared_ptr<ThreadQueue>> queues;
  std::map<std::u16string, WNDPROC> classes;
  std::uintptr_t lastWindowNumber = 0;
};

Registry& registry() {
  static Registry* const tables = new Registry;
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
    {
      std::unique_lock lock(tables.lock);
      std::erase_if(tables.windows, [&](const auto& entry) { return entry.second.owner == queue_; });
      tables.queues.erase(queue_->threadId);
    }
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
    queue_->posted.clear();
    queue_->timers.clear();
    queue_->dueTimes.clear();
  }

  ThreadQueue* get() const noexcept { return queue_.get(); }

  ThreadQueue* getOrMake() {
    if (queue_) return queue_.get();
    auto queue = std::make_shared<ThreadQueue>(getCurrentThreadId());
    if (!queue->wakeup.isValid()) return nullptr;
    Registry& tables = registry();
    std::unique_lock lock(tables.lock);
    tables.queues[queue->threadId] = queue;
    queue_ = std::move(queue);
    return queue_.get();
  }

  const std::shared_ptr<ThreadQueue>& shared() const noexcept { return queue_; }

 private:
  std::shared_ptr<ThreadQueue> queue_;
};

thread_local QueueHolder currentQueue;

std::shared_ptr<ThreadQueue> ownerOf(HWND window) {
  if (!window) return nullptr;
  Registry& tables = registry();
  std::shared_lock lock(tables.lock);
  auto it = tables.windows.find(window);
  return it == tables.windows.end() ? nullptr : it->second.owner;
}

bool post(ThreadQueue& queue, const MSG& msg) {
  std::lock_guard lock(queue.mutex);
  if (queue.closed) return false;
  queue.posted.push_back(msg);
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
  bool passesTimer(const TimerKey& key) const {
    return (!window || key.window == window) && passesNumber(WM_TIMER);
  }
};

// The first due time of a timer that passes the filter, if any.
std::multimap<Clock::time_point, TimerKey>::iterator firstTimer(ThreadQueue& queue, const Filter& filter) {
  return std::find_if(queue.dueTimes.begin(), queue.dueTimes.end(),
                      [&](const auto& entry) { return filter.passesTimer(entry.second); });
}

// The next message that passes the filter, in the loop's order; call with
// the queue's mutex held.
bool takeMessage(ThreadQueue& queue, MSG& msg, const Filter& filter, bool remove, Clock::time_point now) {
  auto posted = std::find_if(queue.posted.begin(), queue.posted.end(),
                             [&](const MSG& m) { return filter.passes(m); });
  if (posted != queue.posted.end()) {
    msg = *posted;
    if (remove) queue.posted.erase(posted);
    return true;
  }
  if (queue.quitPending) {
    msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, getTickCount()};
    if (remove) queue.quitPending = false;
    return true;
  }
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

std::uint32_t getTickCount() noexcept {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(elapsed.count());
}

// --- Window classes -------------------------------------------------------

bool registerWindowClass(std::u16string_view className, WNDPROC procedure) {
  if (className.empty() || !procedure) return false;
  Registry& tables = registry();
  std::unique_lock lock(tables.lock);
  auto [it, added] = tables.classes.emplace(foldedClassName(className), procedure);
  return added || it->second == procedure;
}

bool isWindowClassRegistered(std::u16string_view className) {
  Registry& tables = registry();
  std::shared_lock lock(tables.lock);
  return tables.classes.count(foldedClassName(className)) != 0;
}

LRESULT defWindowProc(HWND, unsigned, WPARAM, LPARAM) noexcept { return 0; }

// --- Windows --------------------------------------------------------------

HWND createMessageWindow(std::u16string_view className) {
  ThreadQueue* queue = currentQueue.getOrMake();
  if (!queue) return nullptr;
  const std::u16string folded = foldedClassName(className);
  Registry& tables = registry();
  std::unique_lock lock(tables.lock);
  auto windowClass = tables.classes.find(folded);
  if (windowClass == tables.classes.end()) return nullptr;
  // Numbers step by 16 so that a handle never looks like a small integer.
  tables.lastWindowNumber += 16;
  HWND window = reinterpret_cast<HWND>(tables.lastWindowNumber);
  tables.windows.emplace(window, WindowRecord{currentQueue.shared(), windowClass->second});
  return window;
}

bool destroyWindow(HWND window) {
  if (!window) return false;
  Registry& tables = registry();
  WNDPROC procedure = nullptr;
  bool onOwner = false;
  {
    std::shared_lock lock(tables.lock);
    auto it = tables.windows.find(window);
    if (it == tables.windows.end()) return false;
    procedure = it->second.procedure;
    onOwner = it->second.owner.get() == currentQueue.get();
  }
  // The window is taken down even when its procedure throws at WM_DESTROY.
  struct Removal {
    Registry& tables;
    HWND window;
    ~Removal() {
      std::shared_ptr<ThreadQueue> owner;
      {
        std::unique_lock lock(tables.lock);
        auto it = tables.windows.find(window);
        if (it == tables.windows.end()) return;
        owner = std::move(it->second.owner);
        tables.windows.erase(it);
      }
      std::lock_guard lock(owner->mutex);
      owner->removeTimersOf(window);
    }
  } removal{tables, window};
  if (onOwner) procedure(window, WM_DESTROY, 0, 0);
  return true;
}

bool isWindow(HWND window) noexcept { return getWindowThreadId(window) != 0; }

std::uint32_t getWindowThreadId(HWND window) noexcept {
  Registry& tables = registry();
  std::shared_lock lock(tables.lock);
  auto it = tables.windows.find(window);
  return it == tables.windows.end() ? 0 : it->second.owner->threadId;
}

bool setWindowUserData(HWND window, LPARAM value) noexcept {
  Registry& tables = registry();
  std::unique_lock lock(tables.lock);
  auto it = tables.windows.find(window);
  if (it == tables.windows.end()) return false;
  it->second.userData = value;
  return true;
}

LPARAM getWindowUserData(HWND window) noexcept {
  Registry& tables = registry();
  std::shared_lock lock(tables.lock);
  auto it = tables.windows.find(window);
  return it == tables.windows.end() ? 0 : it->second.userData;
}

// --- Messages -------------------------------------------------------------

bool postMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  const MSG msg{window, message, wParam, lParam, getTickCount()};
  if (!window) {
    ThreadQueue* queue = currentQueue.getOrMake();
    return queue && post(*queue, msg);
  }
  std::shared_ptr<ThreadQueue> owner = ownerOf(window);
  return owner && post(*owner, msg);
}

bool postThreadMessage(std::uint32_t threadId, unsigned message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  {
    Registry& tables = registry();
    std::shared_lock lock(tables.lock);
    auto it = tables.queues.find(threadId);
    if (it == tables.queues.end()) return false;
    queue = it->second;
  }
  return post(*queue, MSG{nullptr, message, wParam, lParam, getTickCount()});
}

void postQuitMessage(int exitCode) {
  ThreadQueue* queue = currentQueue.getOrMake();
  if (!queue) return;
  std::lock_guard lock(queue->mutex);
  queue->quitPending = true;
  queue->quitCode = exitCode;
}

bool peekMessage(MSG& msg, HWND window, unsigned first, unsigned last, unsigned flags) {
  ThreadQueue* queue = currentQueue.getOrMake();
  if (!queue) return false;
  std::lock_guard lock(queue->mutex);
  return takeMessage(*queue, msg, Filter{window, first, last}, (flags & PM_REMOVE) != 0, Clock::now());
}

int getMessage(MSG& msg, HWND window, unsigned first, unsigned last) {
  ThreadQueue* queue = currentQueue.getOrMake();
  if (!queue || (window && !isWindow(window))) return -1;
  const Filter filter{window, first, last};
  std::unique_lock lock(queue->mutex);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (takeMessage(*queue, msg, filter, true, now)) return msg.message == WM_QUIT ? 0 : 1;
    auto due = firstTimer(*queue, filter);
    const std::chrono::nanoseconds timeout =
        due == queue->dueTimes.end() ? std::chrono::nanoseconds(-1) : due->first - now;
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
      std::lock_guard lock(queue->mutex);
      auto timer = queue->timers.find(TimerKey{msg.hwnd, msg.wParam});
      if (timer == queue->timers.end() || reinterpret_cast<LPARAM>(timer->second.procedure) != msg.lParam) {
        return 0;
      }
      procedure = timer->second.procedure;
    }
    procedure(msg.hwnd, WM_TIMER, msg.wParam, getTickCount());
    return 0;
  }
  if (!msg.hwnd) return 0;
  WNDPROC procedure = nullptr;
  {
    Registry& tables = registry();
    std::shared_lock lock(tables.lock);
    auto it = tables.windows.find(msg.hwnd);
    if (it == tables.windows.end() || it->second.owner.get() != currentQueue.get()) return 0;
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
  std::lock_guard lock(owner->mutex);
  if (owner->closed) return 0;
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
  std::lock_guard lock(owner->mutex);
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

}  // namespace Orxv4m8p0i23502t0
