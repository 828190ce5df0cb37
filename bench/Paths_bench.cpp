// The path splitting functions (getDirectory, getFileName, getExtension)
// against the same operations written directly with std::u16string_view finds
// (last "\", else first ":"; last "."), each part found from the path on its
// own and handed out as a String, over a set of typical stored paths. The
// ratio of the two is the cost of going through the library's functions.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "OrxBase/platform/Paths.h"

namespace ORXBASE_NAMESPACE::bench {
namespace {

const std::vector<String>& samplePaths() {
  static const std::vector<String> paths = {
      u"C:\\Scans\\Project 2011\\site4\\scan001.dat",
      u"D:\\data\\x.tar.gz",
      u"\\\\server\\share\\scans\\s1.fls",
      u"C:readme",
      u"scan002.dat",
      u"E:\\very\\deep\\directory\\tree\\with\\many\\levels\\and\\a\\long\\file name.ply",
  };
  return paths;
}

String viewPart(std::u16string_view path, std::size_t start, std::size_t end) {
  if (start >= end) return String::EMPTY;
  return String(path.data() + start, static_cast<int>(end - start));
}

std::size_t viewDirectoryLength(std::u16string_view path) {
  std::size_t at = path.find_last_of(u'\\');
  if (at == std::u16string_view::npos) at = path.find(u':');
  return at == std::u16string_view::npos ? 0 : at + 1;
}

void BM_Paths_Split(benchmark::State& state) {
  const auto& paths = samplePaths();
  for (auto _ : state) {
    for (const String& path : paths) {
      benchmark::DoNotOptimize(getDirectory(path).str());
      benchmark::DoNotOptimize(getFileName(path).str());
      benchmark::DoNotOptimize(getExtension(path).str());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_Paths_Split);

void BM_U16StringView_Split(benchmark::State& state) {
  const auto& paths = samplePaths();
  for (auto _ : state) {
    for (const String& path : paths) {
      // Each part on its own, as a caller of one of the functions gets it.
      const std::u16string_view view = path.view();
      benchmark::DoNotOptimize(viewPart(view, 0, viewDirectoryLength(view)).str());
      benchmark::DoNotOptimize(viewPart(view, viewDirectoryLength(view), view.size()).str());
      const std::size_t name = viewDirectoryLength(view);
      const std::size_t dot = view.find_last_of(u'.');
      benchmark::DoNotOptimize(
          (dot == std::u16string_view::npos || dot < name ? String::EMPTY : viewPart(view, dot + 1, view.size()))
              .str());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_U16StringView_Split);

}  // namespace
}  // namespace ORXBASE_NAMESPACE::bench

BENCHMARK_MAIN();
