// Cost of the registry store against the bare file operations under it, in
// the same run:
// - RegKeys::setKey of a short text against the bare durable replace of a
//   file of the same size (write, fsync, rename); the store adds the lock,
//   the read of the old file and the fsync of the directory that makes the
//   rename itself durable. The replace without any fsync and the one with
//   the directory's fsync as well show what the flushes cost here.
// - RegKeys::queryKey against a bare open, read and close of the values
//   file; the store adds the walk down the key's path and the parsing.
// - Listing a key of n values as `orxscan reg list` does (each name by its
//   index, then its value) against one parse of its values file: the store
//   keeps the parsed listing while the file is unchanged, so the ratio stays
//   flat as n grows instead of growing with n.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryStore.h"
#include "OrxBase/os/RegistryTesting_test.h"
#include "OrxBase/platform/RegKeys.h"

namespace {

using namespace orx;

const char16_t* const kText = u"a short setting";

struct Fixture {
  Fixture() : keys(makeNode<RegKeys>(u"Software\\Vandrel\\Bench\\Settings", HKEY_CURRENT_USER)) {
    if (!keys->setKey(u"GUILanguage", String(kText))) throw std::runtime_error("cannot write the benchmark's setting");
    directory = registry.roots().currentUser + "/Software/Vandrel/Bench/Settings";
    valuesFile = directory + "/%values.reg";
    FILE* f = std::fopen(valuesFile.c_str(), "rb");
    char buffer[4096];
    const std::size_t n = f != nullptr ? std::fread(buffer, 1, sizeof buffer, f) : 0;
    if (f != nullptr) std::fclose(f);
    content.assign(buffer, n);
  }
  TemporaryRegistry registry;
  SmartPtr<RegKeys> keys;
  std::string directory;
  std::string valuesFile;
  std::string content;  // the values file as the store writes it
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

enum Flush { None = 0, File = 1, FileAndDirectory = 2 };

void bareReplace(benchmark::State& state, Flush flush) {
  Fixture& f = fixture();
  const std::string temporary = f.directory + "/bare.tmp";
  const std::string target = f.directory + "/bare.reg";
  const int dir = ::open(f.directory.c_str(), O_RDONLY | O_DIRECTORY);
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(::write(fd, f.content.data(), f.content.size()));
    if (flush >= File) ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), target.c_str());
    if (flush >= FileAndDirectory) ::fsync(dir);
  }
  ::close(dir);
  state.SetLabel(std::to_string(f.content.size()) + " bytes");
}

void BM_BareReplaceWriteFsyncRename(benchmark::State& state) { bareReplace(state, File); }
BENCHMARK(BM_BareReplaceWriteFsyncRename)->UseRealTime();

void BM_RegKeysSetKeyShortText(benchmark::State& state) {
  Fixture& f = fixture();
  const String text(kText);
  for (auto _ : state) benchmark::DoNotOptimize(f.keys->setKey(u"GUILanguage", text));
}
BENCHMARK(BM_RegKeysSetKeyShortText)->UseRealTime();

void BM_BareReplaceWithoutFsync(benchmark::State& state) { bareReplace(state, None); }
BENCHMARK(BM_BareReplaceWithoutFsync)->UseRealTime();

void BM_BareReplaceFsyncFileAndDirectory(benchmark::State& state) { bareReplace(state, FileAndDirectory); }
BENCHMARK(BM_BareReplaceFsyncFileAndDirectory)->UseRealTime();

void BM_BareOpenReadClose(benchmark::State& state) {
  Fixture& f = fixture();
  char buffer[4096];
  for (auto _ : state) {
    const int fd = ::open(f.valuesFile.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
    ::close(fd);
  }
}
BENCHMARK(BM_BareOpenReadClose);

void BM_RegKeysQueryKey(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    String text = f.keys->queryKey(u"GUILanguage");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RegKeysQueryKey);

std::u16string decimal(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// A key of n text values below the fixture's store, and its file's text.
struct ManyValues {
  explicit ManyValues(int count) : path(u"Software\\Vandrel\\Bench\\Many" + decimal(count)) {
    // The fixture's store, installed before anything is made.
    const std::string root = fixture().registry.roots().currentUser;
    HKEY key{};
    registryStore().createKey(HKEY_CURRENT_USER, path, false, key);
    registryStore().closeKey(key);
    std::vector<RegistryValue> values;
    for (int i = 0; i < count; ++i) {
      const std::u16string name = u"Value" + decimal(100000 + i);
      const std::u16string shown = u"text of " + name;
      std::vector<std::uint8_t> data;
      for (const char16_t c : shown)
        data.insert(data.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
      data.insert(data.end(), {0, 0});
      values.push_back(RegistryValue{name, 1, std::move(data)});
    }
    // Written as the store writes it, in one go rather than by n changes.
    text = formatRegistryValues(u"HKEY_CURRENT_USER\\" + path, values);
    std::string native;
    for (const char16_t c : path) native += c == u'\\' ? '/' : static_cast<char>(c);
    std::ofstream(root + "/" + native + "/%values.reg", std::ios::binary) << text;
    // Older than what the store treats as just changed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::u16string path;
  std::string text;
};

const ManyValues& manyValues(int count) {
  static std::vector<std::unique_ptr<ManyValues>> made;
  for (const auto& m : made) {
    if (m->path.ends_with(decimal(count))) return *m;
  }
  made.push_back(std::make_unique<ManyValues>(count));
  return *made.back();
}

void BM_ParseValuesFileOnce(benchmark::State& state) {
  const ManyValues& many = manyValues(static_cast<int>(state.range(0)));
  std::vector<RegistryValue> values;
  for (auto _ : state) benchmark::DoNotOptimize(parseRegistryValues(many.text, values));
}
BENCHMARK(BM_ParseValuesFileOnce)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ListEveryValueByIndex(benchmark::State& state) {
  const ManyValues& many = manyValues(static_cast<int>(state.range(0)));
  RegistryStore& store = registryStore();
  HKEY key{};
  store.openKey(HKEY_CURRENT_USER, many.path, RegAccess::Read, key);
  std::vector<std::uint8_t> data(registryMaxValueBytes);
  std::u16string name;
  for (auto _ : state) {
    std::uint32_t listed = 0;
    for (; store.enumValue(key, listed, name) == RegStatus::Ok; ++listed) {
      std::uint32_t type = 0;
      auto size = static_cast<std::uint32_t>(data.size());
      store.queryValue(key, u"", name, &type, data.data(), &size);
    }
    if (listed != static_cast<std::uint32_t>(state.range(0))) {
      state.SkipWithError(("listed " + std::to_string(listed)).c_str());
      break;
    }
  }
  store.closeKey(key);
}
BENCHMARK(BM_ListEveryValueByIndex)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
