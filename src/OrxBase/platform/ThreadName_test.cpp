/*
 * Names real threads and reads each name back from the system, both from another thread and from
 * the named thread itself, and also tries an id that no thread has.
 */
#include "OrxBase/platform/ThreadName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "OrxBase/os/MessageLoop.h"
#include "OrxBase/os/ThreadName.h"

namespace ORXBASE_NAMESPACE {
namespace {

TEST(ThreadName, NamesAThreadAsTheSystemSeesItCutToItsLimit) {
  const struct {
    const char* name;
    const char* seen;
  } cases[] = {
      {"scanner", "scanner"},
      {"exactly15bytes!", "exactly15bytes!"},
      {"a name longer than the limit", "a name longer t"},
      {"abcdefghijklmn\xc3\xa4", "abcdefghijklmn"},  // the a-umlaut would be split
      {"", ""},
  };
  // The worker stores its id and then spins until done is set, so it stays alive while it is being
  // named; 0 stands for an id not yet stored.
  std::atomic<bool> done{false};
  std::atomic<std::uint32_t> worker{0};
  std::thread thread([&] {
    worker = getCurrentThreadId();
    while (!done) std::this_thread::yield();
  });
  while (worker == 0) std::this_thread::yield();
  // The last name but one is 14 letters and a two-byte character, 16 bytes in all, so the cut
  // drops the whole character and leaves 14 bytes.
  for (const auto& c : cases) {
    setThreadName(worker, c.name);  // another thread of the process
    EXPECT_EQ(getSystemThreadName(worker), c.seen) << c.name;
  }
  done = true;
  thread.join();
}

TEST(ThreadName, AllOnesNamesTheCallingThread) {
  std::string seen;
  // join returns only after the thread has ended, so seen can be read below without a lock.
  std::thread([&] {
    setThreadName(0xFFFFFFFFu, "caller");
    seen = getSystemThreadName(getCurrentThreadId());
  }).join();
  EXPECT_EQ(seen, "caller");
}

TEST(ThreadName, ANullNameOrAThreadOfNoOneChangesNothing) {
  std::string before;
  std::string after;
  std::thread([&] {
    setThreadName(0xFFFFFFFFu, "kept");
    setThreadName(0xFFFFFFFFu, nullptr);
    after = getSystemThreadName(getCurrentThreadId());
  }).join();
  EXPECT_EQ(after, "kept");
  setThreadName(0x7FFFFFF0u, "nobody");  // no such thread: nothing happens
  EXPECT_EQ(getSystemThreadName(0x7FFFFFF0u), "");
  EXPECT_FALSE(setSystemThreadName(0x7FFFFFF0u, "nobody"));
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
