/*
 * Checks which low-memory handlers the manager asks, in what order, with what size, and what it
 * returns and reports. TestHandler registers itself on construction and logs each request, and
 * MemoryManagerTestAccess starts the out-of-memory step directly, without a failing allocation.
 * The manager is one object for the whole process, so tests that need it uncreated, or that limit
 * the address space, run in a forked child and report through its exit code. The last test makes
 * real allocations fail and lets the reallocation cache serve them.
 */
#include "OrxBase/core/MemoryManager.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "OrxBase/core/KeepMemoryForReallocator.h"
#include "OrxBase/os/DebugOutputCapture_test.h"
#include "OrxBase/os/HeapAllocate.h"

namespace ORXBASE_NAMESPACE {

// The manager names this struct as a friend, which opens its private step, teardown and blocker
// count to the tests.
struct MemoryManagerTestAccess {
  static int serve(std::uint64_t size) { return MemoryManager::the().newhandler(size); }
  static void destroy() { MemoryManager::the().destroy(); }
  static void setBlockers(std::uint32_t count) { MemoryManager::the().blockerCount_ = count; }
};

namespace {

using Access = MemoryManagerTestAccess;
constexpr std::uint64_t ALL = MemoryManager::ALL_MEMORY;

// A handler that answers by a rule and writes down what it was asked.
class TestHandler final : public MemoryHandler {
 public:
  // The base constructor registers the handler, and creates the manager if there is none yet. The
  // log is held by reference and must outlive the handler.
  TestHandler(std::string name, bool givesForSize, bool givesAll, std::vector<std::string>& log)
      : name_(std::move(name)), givesForSize_(givesForSize), givesAll_(givesAll), log_(log) {}
  ~TestHandler() override = default;
  TestHandler(const TestHandler&) = delete;
  TestHandler& operator=(const TestHandler&) = delete;

  // Nothing is really freed; the answer alone steers the manager.
  bool releaseMemory(std::uint64_t size) override {
    log_.push_back(name_ + ":" + (size == ALL ? std::string("all") : std::to_string(size)));
    return size == ALL ? givesAll_ : givesForSize_;
  }

 private:
  std::string name_;
  bool givesForSize_;
  bool givesAll_;
  std::vector<std::string>& log_;
};

std::vector<std::u16string> messagesOf(const ScopedDebugOutputCapture& capture) { return capture.messages(); }

// Runs the body in a child process; its result is the child's exit code.
int inChild(const std::function<int()>& body) {
  // Output still buffered at the fork would exist in both processes and could be written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  // _exit skips the exit handlers and static destructors that the child inherited from the test
  // program.
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives 100 plus its number, for example 106 for SIGABRT (6), which
  // stays apart from the small codes that the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

void badHandler() { throw std::bad_alloc(); }
int previousCalls = 0;
// It returns without freeing anything, which the manager still counts as memory made available.
void countingHandler() { ++previousCalls; }

// First in the file: the child must create the manager itself, so the
// parent must not have made it yet when the whole executable runs.
TEST(MemoryManager, APreviousHandlerIsObeyedAndComesBackAfterTheManager) {
  const int result = inChild([] {
    // This has to be set before the manager exists, since the manager saves the previous handler
    // only in its constructor.
    std::set_new_handler(&countingHandler);
    std::vector<std::string> log;
    ScopedDebugOutputCapture capture;
    TestHandler handler("h", true, true, log);  // creates the manager
    if (std::get_new_handler() == &countingHandler) return 1;
    if (capture.messages() != std::vector<std::u16string>{u"MemoryManager: installing new handler."}) return 6;
    // The previous handler returns, so the step counts 1 and the registered handler is not asked:
    // its log stays empty.
    if (Access::serve(1000) != 1 || previousCalls != 1 || !log.empty()) return 2;
    if (capture.messages().back() != u"MemoryManager: new handler under low memory condition served 1 slaves.") {
      return 3;
    }
    Access::destroy();
    if (capture.messages().back() != u"MemoryManager: uninstalling new handler.") return 4;
    // No low-memory handler was set before the manager, so null is what comes back. The test
    // handler is destroyed after this and unregisters from a list that is already empty.
    if (std::get_new_handler() != &countingHandler || getLowMemoryHandler() != nullptr) return 5;
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(inChild([] {
              std::set_new_handler(&badHandler);
              std::vector<std::string> log;
              TestHandler handler("h", true, true, log);
              // The exception counts as 0 served, so the manager goes on to its own handlers, and
              // this one gives memory for the 1000 bytes.
              return Access::serve(1000) == 1 && log == std::vector<std::string>{"h:1000"} ? 0 : 1;
            }),
            0)
      << "a previous handler that throws frees nothing";
}

// The handlers' answers (for the size, for everything) and what the step
// asks and returns.
TEST(MemoryManager, HandlerOrdersAndCounts) {
  struct Answers {
    bool forSize, forAll;
  };
  // A sized request stops at the first handler that gives, with a count of 1. If all refuse, a
  // second round asks everyone for everything and counts each that gives, hence 2 when both do. A
  // request for ALL goes straight to that round.
  struct Case {
    const char* what;
    std::vector<Answers> handlers;
    std::uint64_t size;
    std::vector<std::string> asked;
    int served;
  } const cases[] = {
      {"no handler", {}, 1000, {}, 0},
      {"the second gives enough", {{false, true}, {true, true}}, 1000, {"h0:1000", "h1:1000"}, 1},
      {"the first gives enough", {{true, true}, {true, true}}, 1000, {"h0:1000"}, 1},
      {"both refuse, both give all",
       {{false, true}, {false, true}},
       1000,
       {"h0:1000", "h1:1000", "h0:all", "h1:all"},
       2},
      {"both refuse, one gives all",
       {{false, false}, {false, true}},
       1000,
       {"h0:1000", "h1:1000", "h0:all", "h1:all"},
       1},
      {"no size: everything at once",
       {{true, true}, {true, false}, {true, true}},
       ALL,
       {"h0:all", "h1:all", "h2:all"},
       2},
  };
  // The case without handlers would otherwise create the manager inside the capture when this test
  // runs alone, adding the installing message to the expected two.
  MemoryManager::the();
  for (const Case& c : cases) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<TestHandler>> handlers;
    for (std::size_t i = 0; i < c.handlers.size(); ++i) {
      // Each handler registers the address of its own object, so it is made on the heap, where
      // growth of the vector does not move it. The handlers unregister at the end of each round,
      // before the log goes.
      handlers.push_back(
          std::make_unique<TestHandler>("h" + std::to_string(i), c.handlers[i].forSize, c.handlers[i].forAll, log));
    }
    ScopedDebugOutputCapture capture;
    EXPECT_EQ(Access::serve(c.size), c.served) << c.what;
    EXPECT_EQ(log, c.asked) << c.what;
    const std::u16string size = c.size == ALL ? u"-1" : u"1000";
    // The count is built as a single digit, so a case may serve at most 9.
    EXPECT_EQ(messagesOf(capture),
              (std::vector<std::u16string>{
                  u"MemoryManager: new handler under low memory condition serving " + size + u" bytes.",
                  u"MemoryManager: new handler under low memory condition served " +
                      std::u16string(1, static_cast<char16_t>(u'0' + c.served)) + u" slaves."}))
        << c.what;
  }
}

TEST(MemoryManager, UnregisteringKeepsTheOrderOfTheOthers) {
  std::vector<std::string> log;
  auto a = std::make_unique<TestHandler>("a", false, false, log);
  auto b = std::make_unique<TestHandler>("b", false, false, log);
  auto c = std::make_unique<TestHandler>("c", false, false, log);
  b.reset();
  ScopedDebugOutputCapture capture;
  // ALL skips the sized round, so each remaining handler is logged once; with a size, two refusing
  // handlers would be logged twice each.
  EXPECT_EQ(Access::serve(ALL), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:all", "c:all"}));
}

TEST(MemoryManager, ABlockerStopsTheHandlers) {
  std::vector<std::string> log;
  TestHandler handler("h", true, true, log);
  ScopedDebugOutputCapture capture;
  Access::setBlockers(1);
  // The handler would give memory, but the step returns before the list is reached.
  EXPECT_EQ(Access::serve(1000), 0);
  // The count belongs to the shared manager; left at 1, it would silence the handlers in later
  // tests too.
  Access::setBlockers(0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(messagesOf(capture).back(),
            u"MemoryManager: new handler under low memory condition served 0 slaves since a blocker is in effect.");
}

#if defined(__SANITIZE_ADDRESS__)
#define ORX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check is nested because a compiler without __has_feature could not parse it in the same
// condition as the defined test.
#define ORX_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef ORX_ADDRESS_SANITIZER
// The first number in statm is the total size of the address space in pages, the quantity that
// RLIMIT_AS limits.
std::size_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

constexpr std::size_t MiB = std::size_t{1} << 20;

// A child process whose address space leaves room for 32 MiB more holds a
// 64 MiB block in the reallocation cache and then asks for 48 MiB: the
// request fails, the handlers are asked in registration order, the cache
// gives its block back and the retry succeeds.
int allocationFailsThenSucceeds(bool throughOperatorNew) {
  std::vector<std::string> log;
  // Registered before the cache is first used here, so that it comes ahead of the cache in the
  // list. Asked second, it would not be logged for a sized request that the cache had already
  // served.
  TestHandler first("first", false, false, log);
  KeepMemoryForReallocator* cache = KeepMemoryForReallocator::the();
  void* block = cache->allocate(64 * MiB);
  cache->deallocate(block, 64 * MiB);

  rlimit limit{};
  // The size in use includes the 64 MiB that the cache holds. 48 MiB does not fit into the 32
  // left, but does once the cache gives its block back and leaves about 96.
  limit.rlim_cur = limit.rlim_max = addressSpaceInUse() + 32 * MiB;
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 10;
  // malloc does not call the new-handler, so this probe fails without making the cache release its
  // block.
  if (std::malloc(48 * MiB) != nullptr) return 11;  // the limit holds

  ScopedDebugOutputCapture capture;
  capture.clear();
  void* memory = nullptr;
  // The new-handler gets no size, so operator new is reported as -1 and reaches the handlers as
  // ALL; heapAllocate passes on its 48 * 1048576 = 50331648 bytes.
  std::u16string size = u"-1";
  if (throughOperatorNew) {
    try {
      memory = ::operator new(48 * MiB);
    } catch (const std::bad_alloc&) {
      return 12;
    }
  } else {
    memory = heapAllocate(48 * MiB);
    size = u"50331648";
  }
  if (memory == nullptr) return 13;
  // Writing the last byte shows that the block is usable to its end.
  static_cast<char*>(memory)[48 * MiB - 1] = 1;
  const std::vector<std::string> asked{throughOperatorNew ? "first:all" : "first:50331648"};
  if (log != asked) return 14;
  const std::vector<std::u16string> expected{
      u"MemoryManager: new handler under low memory condition serving " + size + u" bytes.",
      u"KeepMemoryForReallocator: release request for " + size + u" bytes.",
      u"KeepMemoryForReallocator: served the request.",
      u"MemoryManager: new handler under low memory condition served 1 slaves."};
  if (capture.messages() != expected) {
    // Only an exit code gets back to the parent, so the child prints the messages itself.
    for (const std::u16string& m : capture.messages())
      std::fprintf(stderr, "%s\n", std::string(m.begin(), m.end()).c_str());
    return 15;
  }
  return 0;
}
#endif

TEST(MemoryManager, ARealAllocationFailureIsServedByTheCache) {
#ifdef ORX_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's allocator does not fail under an address-space limit";
#else
  // Each way gets its own child: the hard limit is lowered as well, and the cache has to hold its
  // block afresh.
  EXPECT_EQ(inChild([] { return allocationFailsThenSucceeds(true); }), 0) << "operator new";
  EXPECT_EQ(inChild([] { return allocationFailsThenSucceeds(false); }), 0) << "the library's C-heap allocations";
#endif
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
