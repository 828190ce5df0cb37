// Cost of the registry store against the bare file operations under it, in
// the same run:
// - RegKeys::setKey of a short text against the bare durable replace of a
//   file of the same size (write, fsync, rename); the store adds the lock,
//   the read of the old file and the fsync of the directory that makes the
//   rename itself durable. The replace without any fsync and the one with
//   the directory's fsync as well show what the flushes cost here.
// - RegKeys::queryKey against a bare open, read and close of the values
//   file; the store adds the walk down the key's path and the parsing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "OrxBase/core/SmartPtr.h"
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

}  // namespace

BENCHMARK_MAIN();
