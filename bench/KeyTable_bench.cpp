// KeyTable::keyToToken against a std::map from std::u16string to unsigned,
// looked up under a std::mutex: the same keys, looked up by keys of the same
// text held apart from the table's (so that no lookup ends at a shared
// block). The key table folds A-Z as it compares and takes the library's
// recursive lock; the baseline compares exactly and takes a plain mutex.
#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "OrxBase/os/Utf.h"
#include "OrxBase/text/KeyTable.h"

namespace ORXBASE_NAMESPACE::bench {
namespace {

// The three fields of a stored row angle table, then names of further fields
// as a longer record format would have them.
std::vector<std::u16string> sampleKeys(std::size_t n) {
  std::vector<std::u16string> keys = {u"Version", u"TableSize", u"Table"};
  for (std::size_t i = keys.size(); i < n; ++i) keys.push_back(u"ScanField" + utf16FromUtf8(std::to_string(i)));
  keys.resize(n);
  return keys;
}

void BM_KeyTable_KeyToToken(benchmark::State& state) {
  static KeyTable table;
  static std::vector<String> lookups;
  if (state.thread_index() == 0) {
    const std::vector<std::u16string> keys = sampleKeys(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      table.addEntry(static_cast<std::uint32_t>(i), String(keys[i].c_str()));
      lookups.emplace_back(keys[i].c_str());
    }
  }
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.keyToToken(lookups[next]));
    if (++next == lookups.size()) next = 0;
  }
  if (state.thread_index() == 0) {
    table.rmAll();
    lookups.clear();
  }
}
BENCHMARK(BM_KeyTable_KeyToToken)->Arg(3)->Arg(64)->Threads(1)->Threads(4);

void BM_MutexMap_Find(benchmark::State& state) {
  static std::mutex mutex;
  static std::map<std::u16string, unsigned> table;
  static std::vector<std::u16string> lookups;
  if (state.thread_index() == 0) {
    const std::vector<std::u16string> keys = sampleKeys(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      table.emplace(keys[i], static_cast<unsigned>(i));
      lookups.push_back(keys[i]);
    }
  }
  std::size_t next = 0;
  for (auto _ : state) {
    unsigned token = 0xFFFFFFFF;
    {
      const std::lock_guard<std::mutex> guard(mutex);
      const auto found = table.find(lookups[next]);
      if (found != table.end()) token = found->second;
    }
    benchmark::DoNotOptimize(token);
    if (++next == lookups.size()) next = 0;
  }
  if (state.thread_index() == 0) {
    table.clear();
    lookups.clear();
  }
}
BENCHMARK(BM_MutexMap_Find)->Arg(3)->Arg(64)->Threads(1)->Threads(4);

}  // namespace
}  // namespace ORXBASE_NAMESPACE::bench

BENCHMARK_MAIN();
