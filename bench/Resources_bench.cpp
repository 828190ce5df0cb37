// Resource lookups against a hash map of the same keys, in the same run:
// - findResource of a compiled-in resource (named and numbered) against an
//   std::unordered_map lookup of the same key (goal: at most 2x);
// - String::loadFromResource of a string that was loaded before against an
//   std::unordered_map from id to String (goal: at most 2x);
// - opening and validating a language module of 1 MiB against reading the
//   same file with read (goal: at most 1x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrxBase/core/LanguageModule.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/core/ResourceName.h"
#include "OrxBase/os/ModuleImage.h"

namespace ORXBASE_NAMESPACE::bench {
namespace {

// The modulo in the lookups below keeps ids from kFirstString up to kFirstString + kStrings - 1,
// that is 1000 to 1255.
constexpr unsigned kFirstString = 1000;
constexpr unsigned kStrings = 256;

// The benchmark program's own Module, initialised once.
const Module& benchModule() {
  // Built on the first call and kept until the program ends; callers fetch the module before their
  // timed loop, so this setup is not measured.
  static ModuleEntry entry(thisModule(), programModuleHandle());
  return thisModule();
}

void BM_FindResourceByName(benchmark::State& state) {
  const Module& module = benchModule();
  const String names[] = {String(u"FIRST"), String(u"SECOND"), String(u"THIRD"), String(u"resource.h")};
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask cycles through 0 to 3 and fits only because there are four names; index 3 is the
    // one looked up under METADATA.
    const std::size_t k = i++ & 3;
    benchmark::DoNotOptimize(k == 3 ? module.findResource(names[k], u"METADATA")
                                    : module.findResource(names[k], RT_RCDATA));
  }
}
BENCHMARK(BM_FindResourceByName);

void BM_UnorderedMapByName(benchmark::State& state) {
  // Type and name are joined into one key, so a single hash lookup answers what findResource gets
  // as two arguments. The loop dereferences the result of find unchecked, which holds because it
  // asks only for inserted keys.
  std::unordered_map<std::u16string, const void*> map;
  const std::u16string keys[] = {u"10/FIRST", u"10/SECOND", u"10/THIRD", u"METADATA/resource.h"};
  for (const std::u16string& key : keys) map.emplace(key, &key);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(keys[i++ & 3])->second);
}
BENCHMARK(BM_UnorderedMapByName);

void BM_FindResourceById(benchmark::State& state) {
  const Module& module = benchModule();
  unsigned i = 0;
  // 37 shares no factor with 256, so 256 successive lookups touch each id once, in scattered
  // order: i = 0, 1, 7 give 1000, 1037, 1003. Wrapping of i is harmless, as 256 divides the
  // unsigned range.
  for (auto _ : state) benchmark::DoNotOptimize(module.findResource(kFirstString + (i++ * 37 % kStrings), RT_STRING));
}
BENCHMARK(BM_FindResourceById);

void BM_UnorderedMapById(benchmark::State& state) {
  std::unordered_map<std::uint32_t, const void*> map;
  for (unsigned id = kFirstString; id < kFirstString + kStrings; ++id) map.emplace(id, &map);
  unsigned i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(kFirstString + (i++ * 37 % kStrings))->second);
}
BENCHMARK(BM_UnorderedMapById);

void BM_LoadFromResourceCached(benchmark::State& state) {
  const Module& module = benchModule();
  // Loads each string once before timing, so that the loop meets only ids already loaded.
  for (unsigned id = kFirstString; id < kFirstString + kStrings; ++id) String::loadFromResource(id, module);
  unsigned i = 0;
  for (auto _ : state) {
    String text = String::loadFromResource(kFirstString + (i++ * 37 % kStrings), module);
    benchmark::DoNotOptimize(text.str());
  }
}
BENCHMARK(BM_LoadFromResourceCached);

void BM_UnorderedMapOfStrings(benchmark::State& state) {
  std::unordered_map<std::uint32_t, String> map;
  for (unsigned id = kFirstString; id < kFirstString + kStrings; ++id) {
    map.emplace(id, String::loadFromResource(id, benchModule()));
  }
  unsigned i = 0;
  for (auto _ : state) {
    // Copies the String out of the map, since loadFromResource also hands its caller a String by
    // value.
    String text = map.find(kFirstString + (i++ * 37 % kStrings))->second;
    benchmark::DoNotOptimize(text.str());
  }
}
BENCHMARK(BM_UnorderedMapOfStrings);

// A language module of 1 MiB: 256 resources of 4 KiB each, written once.
class MegabyteModule {
 public:
  // Lays out a 24-byte header, 256 entries of 20 bytes and then the data, which starts at 24 +
  // 5120 = 5144; the file has 1053720 bytes in all.
  MegabyteModule() {
    char pattern[] = "/tmp/orx-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    // Taken after mkstemp, which replaces the X characters in place with the real name.
    path_ = pattern;
    constexpr std::uint32_t kCount = 256;
    constexpr std::uint32_t kSize = 4096;
    std::vector<unsigned char> bytes(24 + 20 * kCount, 0);
    // Stores the low byte first whatever the host's byte order: 4096 becomes 00 10 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int b = 0; b < 4; ++b) bytes[at + static_cast<std::size_t>(b)] = static_cast<unsigned char>(v >> (8 * b));
    };
    // Seven letters and the terminating zero make up the 8 bytes.
    std::memcpy(bytes.data(), "ORXLANG", 8);
    put32(8, 1);
    put32(12, kCount);
    put32(16, 24);
    put32(20, 0);
    const std::size_t dataStart = bytes.size();
    for (std::uint32_t i = 0; i < kCount; ++i) {
      const std::size_t entry = 24 + 20 * std::size_t{i};
      put32(entry, RT_RCDATA);
      put32(entry + 4, i + 1);
      bytes[entry + 8] = 0x09;
      bytes[entry + 9] = 0x04;
      // Offsets count from the start of the file: entry 1 points to 5144 + 4096 = 9240.
      put32(entry + 12, static_cast<std::uint32_t>(dataStart + std::size_t{i} * kSize));
      put32(entry + 16, kSize);
    }
    // The fill value goes only into the bytes added here; header and entries keep their contents.
    bytes.resize(dataStart + std::size_t{kCount} * kSize, 0x5A);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    size_ = bytes.size();
  }
  ~MegabyteModule() { std::remove(path_.c_str()); }
  // A copy would remove the same file a second time, and possibly while the other object still
  // needs it.
  MegabyteModule(const MegabyteModule&) = delete;
  MegabyteModule& operator=(const MegabyteModule&) = delete;

  const std::string& path() const { return path_; }
  std::size_t size() const { return size_; }

 private:
  std::string path_;
  std::size_t size_ = 0;
};

// Both file benchmarks share this one instance, so they work on the same bytes; the file is
// removed when the static is destroyed at exit.
const MegabyteModule& megabyteModule() {
  static const MegabyteModule module;
  return module;
}

void BM_OpenLanguageModule(benchmark::State& state) {
  const MegabyteModule& file = megabyteModule();
  for (auto _ : state) {
    // Opening and freeing are timed together, and no handle stays open between iterations.
    const HINSTANCE handle = loadLanguageModule(file.path());
    if (handle == nullptr) std::abort();
    freeLanguageModule(handle);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_OpenLanguageModule);

void BM_ReadFile(benchmark::State& state) {
  const MegabyteModule& file = megabyteModule();
  std::vector<char> buffer(file.size());
  for (auto _ : state) {
    const int fd = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    // read may deliver less than asked for, so the loop continues at done; end of file or an error
    // ends it.
    while (done < buffer.size()) {
      const ssize_t n = read(fd, buffer.data() + done, buffer.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadFile);

}  // namespace
}  // namespace ORXBASE_NAMESPACE::bench

BENCHMARK_MAIN();
