// String against std::u16string holding the same text: copying (one atomic
// increment against an allocation and a copy), comparing, finding and
// replacing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE::bench {
namespace {

// A text of n characters that looks like what the library carries: names,
// numbers, separators.
std::u16string sampleText(std::size_t n) {
  const std::u16string piece = u"scan line 0042, ab mirror 17; ";
  std::u16string text;
  while (text.size() < n) text += piece;
  text.resize(n);
  return text;
}

void BM_String_Copy(benchmark::State& state) {
  const String original(sampleText(static_cast<std::size_t>(state.range(0))).c_str());
  for (auto _ : state) {
    String copy(original);
    benchmark::DoNotOptimize(copy.str());
  }
}
BENCHMARK(BM_String_Copy)->Arg(8)->Arg(1000);

void BM_U16String_Copy(benchmark::State& state) {
  const std::u16string original = sampleText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::u16string copy(original);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_U16String_Copy)->Arg(8)->Arg(1000);

// Equal texts in two blocks: the whole text is walked. The strings are const,
// so the comparison does not merge them.
void BM_String_Compare(benchmark::State& state) {
  const std::u16string text = sampleText(static_cast<std::size_t>(state.range(0)));
  const String a(text.c_str()), b(text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
}
BENCHMARK(BM_String_Compare)->Arg(8)->Arg(1000);

void BM_U16String_Compare(benchmark::State& state) {
  const std::u16string a = sampleText(static_cast<std::size_t>(state.range(0))), b = a;
  for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
}
BENCHMARK(BM_U16String_Compare)->Arg(8)->Arg(1000);

void BM_String_CompareEquality(benchmark::State& state) {
  const std::u16string text = sampleText(static_cast<std::size_t>(state.range(0)));
  const String a(text.c_str()), b(text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(a.compareEquality(b));
}
BENCHMARK(BM_String_CompareEquality)->Arg(8)->Arg(1000);

void BM_U16String_Equality(benchmark::State& state) {
  const std::u16string a = sampleText(static_cast<std::size_t>(state.range(0))), b = a;
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_U16String_Equality)->Arg(8)->Arg(1000);

// A needle that occurs only at the end of 1000 characters.
constexpr char16_t kNeedle[] = u"#end#";

void BM_String_FindText(benchmark::State& state) {
  const String text((sampleText(1000) + kNeedle).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(text.find(kNeedle));
}
BENCHMARK(BM_String_FindText);

void BM_U16String_FindText(benchmark::State& state) {
  const std::u16string text = sampleText(1000) + kNeedle;
  for (auto _ : state) benchmark::DoNotOptimize(text.find(kNeedle));
}
BENCHMARK(BM_U16String_FindText);

void BM_String_FindChar(benchmark::State& state) {
  const String text((sampleText(1000) + u'#').c_str());
  for (auto _ : state) benchmark::DoNotOptimize(text.find(u'#'));
}
BENCHMARK(BM_String_FindChar);

void BM_U16String_FindChar(benchmark::State& state) {
  const std::u16string text = sampleText(1000) + u'#';
  for (auto _ : state) benchmark::DoNotOptimize(text.find(u'#'));
}
BENCHMARK(BM_U16String_FindChar);

// Every "ab" of 1000 characters (33 of them) becomes "xyz": a new text.
void BM_String_ReplaceText(benchmark::State& state) {
  const String original(sampleText(1000).c_str());
  for (auto _ : state) {
    String s(original);
    benchmark::DoNotOptimize(s.replace(u"ab", u"xyz"));
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_String_ReplaceText);

// The same with std::u16string: the usual find-and-append loop into a
// reserved result.
void BM_U16String_ReplaceText(benchmark::State& state) {
  const std::u16string original = sampleText(1000);
  const std::u16string_view from = u"ab", to = u"xyz";
  for (auto _ : state) {
    std::u16string result;
    result.reserve(original.size() + original.size() / 8);
    std::size_t done = 0;
    int count = 0;
    for (std::size_t at = original.find(from); at != std::u16string::npos; at = original.find(from, done)) {
      result.append(original, done, at - done);
      result.append(to);
      done = at + from.size();
      ++count;
    }
    result.append(original, done);
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_U16String_ReplaceText);

// One character by another in a copy: String unshares (one copy) and
// replaces in place.
void BM_String_ReplaceChar(benchmark::State& state) {
  const String original(sampleText(1000).c_str());
  for (auto _ : state) {
    String s(original);
    benchmark::DoNotOptimize(s.replace(u' ', u'_'));
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_String_ReplaceChar);

void BM_U16String_ReplaceChar(benchmark::State& state) {
  const std::u16string original = sampleText(1000);
  for (auto _ : state) {
    std::u16string s(original);
    std::replace(s.begin(), s.end(), u' ', u'_');
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_U16String_ReplaceChar);

}  // namespace
}  // namespace ORXBASE_NAMESPACE::bench

BENCHMARK_MAIN();
