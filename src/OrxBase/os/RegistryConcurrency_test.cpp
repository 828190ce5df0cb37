// The registry store under writers that race each other in one process:
// a delete against the making of a subkey.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/os/RegistryTesting_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

// Runs `step` until it has run `count` times or the time is up.
template <class Step>
int runFor(int count, std::chrono::milliseconds limit, Step step) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int done = 0;
  while (done < count && std::chrono::steady_clock::now() < end) {
    step();
    ++done;
  }
  return done;
}

// A delete either removes the key whole or changes nothing: a subkey made
// while it runs keeps the key with every value.
TEST(RegistryConcurrency, AFailedDeleteKeepsEveryValue) {
  TemporaryRegistry registry;
  RegistryStore& store = registry.store();
  std::atomic<bool> stop{false};
  std::thread maker([&] {
    while (!stop.load()) {
      HKEY sub{};
      if (store.createKey(HKEY_CURRENT_USER, u"K\\Sub", false, sub) == RegStatus::Ok) store.closeKey(sub);
      store.deleteKey(HKEY_CURRENT_USER, u"K\\Sub");
    }
  });
  const std::vector<std::uint8_t> data = {1, 2, 3};
  int failedDeletes = 0;
  int lost = 0;
  const int rounds = runFor(4000, std::chrono::seconds(3), [&] {
    HKEY key{};
    if (store.createKey(HKEY_CURRENT_USER, u"K", false, key) != RegStatus::Ok) return;
    store.closeKey(key);
    if (store.setValue(HKEY_CURRENT_USER, u"K", u"v", 3, data.data(), static_cast<std::uint32_t>(data.size())) !=
        RegStatus::Ok)
      return;
    if (store.deleteKey(HKEY_CURRENT_USER, u"K") == RegStatus::Ok) return;
    ++failedDeletes;
    std::uint32_t size = 0;
    if (store.queryValue(HKEY_CURRENT_USER, u"K", u"v", nullptr, nullptr, &size) != RegStatus::Ok) ++lost;
  });
  stop = true;
  maker.join();
  EXPECT_EQ(lost, 0) << "of " << failedDeletes << " failed deletes in " << rounds << " rounds";
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
