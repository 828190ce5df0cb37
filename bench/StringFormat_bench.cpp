// The String text forms against the standard library's conversions in the
// same run:
//
// - appending a double (adaptive form) and an int against std::to_chars into
//   a buffer, and against to_chars plus what an append cannot avoid: the
//   widening and the copy into a new block (the goal: the double append
//   within 1.5x of that); snprintf("%.*g") shows what a printf call costs;
// - extracting a double and an int against std::from_chars on the same
//   text, with the remainder EMPTY and with a remainder that needs a block;
// - reading 200 000 integers, and 200 000 line tokens, off one String
//   against an istringstream reading the same text (the goal: within 3x;
//   each extraction leaves the remainder in the string, which must not cost
//   a copy of it).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE::bench {
namespace {

constexpr std::size_t kValues = 1024;  // a power of two

// Values like those that records carry: coordinates and angles with
// fractions, small factors below 1, whole counts.
std::vector<double> sampleDoubles() {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0), factor(1e-4, 1.0);
  std::vector<double> values;
  for (std::size_t i = 0; i < kValues; ++i) {
    if (i % 4 == 3) {
      values.push_back(factor(random));
    } else if (i % 8 == 2) {
      values.push_back(std::round(coordinate(random)));
    } else {
      values.push_back(coordinate(random));
    }
  }
  return values;
}

std::vector<int> sampleInts() {
  std::mt19937_64 random(43);
  std::uniform_int_distribution<int> small(-1000, 100000), large(-2147483647, 2147483647);
  std::vector<int> values;
  for (std::size_t i = 0; i < kValues; ++i) values.push_back(i % 4 == 0 ? large(random) : small(random));
  return values;
}

// The adaptive form's precision, worked out before the timed loop.
int adaptivePrecision(double value) {
  if (value == 0) return 1;
  const double e = std::log10(std::fabs(value));
  return e < 0 ? 8 : static_cast<int>(std::ceil(e)) + 9;
}

std::vector<int> adaptivePrecisions(const std::vector<double>& values) {
  std::vector<int> precisions;
  for (const double v : values) precisions.push_back(adaptivePrecision(v));
  return precisions;
}

// What an append does after formatting: widen the digits and build the new
// block of the prefix and them.
String appendedDigits(const String& prefix, const char* digits, std::size_t n) {
  char16_t wide[64];
  std::copy(digits, digits + n, wide);
  String s(prefix);
  s.write(wide, static_cast<int>(n));
  return s;
}

const String& prefix() {
  static const String text(u"x=");
  return text;
}

// --- Appending a double --------------------------------------------------------

void BM_String_AppendDouble(benchmark::State& state) {
  const std::vector<double> values = sampleDoubles();
  std::size_t i = 0;
  for (auto _ : state) {
    String s(prefix());
    s << values[i++ % kValues];
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_String_AppendDouble);

void BM_ToChars_DoubleShortest(benchmark::State& state) {
  const std::vector<double> values = sampleDoubles();
  std::size_t i = 0;
  char text[64];
  for (auto _ : state) {
    const auto result = std::to_chars(text, text + sizeof text, values[i++ % kValues]);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ToChars_DoubleShortest);

void BM_ToChars_DoublePrecision(benchmark::State& state) {
  const std::vector<double> values = sampleDoubles();
  const std::vector<int> precisions = adaptivePrecisions(values);
  std::size_t i = 0;
  char text[64];
  for (auto _ : state) {
    const std::size_t k = i++ % kValues;
    const auto result = std::to_chars(text, text + sizeof text, values[k], std::chars_format::general, precisions[k]);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ToChars_DoublePrecision);

void BM_ToChars_DoublePrecisionPlusBlock(benchmark::State& state) {
  const std::vector<double> values = sampleDoubles();
  const std::vector<int> precisions = adaptivePrecisions(values);
  std::size_t i = 0;
  char text[64];
  for (auto _ : state) {
    const std::size_t k = i++ % kValues;
    const auto result = std::to_chars(text, text + sizeof text, values[k], std::chars_format::general, precisions[k]);
    const String s = appendedDigits(prefix(), text, static_cast<std::size_t>(result.ptr - text));
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_ToChars_DoublePrecisionPlusBlock);

void BM_Snprintf_DoublePlusBlock(benchmark::State& state) {
  const std::vector<double> values = sampleDoubles();
  const std::vector<int> precisions = adaptivePrecisions(values);
  std::size_t i = 0;
  char text[64];
  for (auto _ : state) {
    const std::size_t k = i++ % kValues;
    const int n = std::snprintf(text, sizeof text, "%.*g", precisions[k], values[k]);
    const String s = appendedDigits(prefix(), text, static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_Snprintf_DoublePlusBlock);

// --- Appending an int ----------------------------------------------------------

void BM_String_AppendInt(benchmark::State& state) {
  const std::vector<int> values = sampleInts();
  std::size_t i = 0;
  for (auto _ : state) {
    String s(prefix());
    s << values[i++ % kValues];
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_String_AppendInt);

void BM_ToChars_Int(benchmark::State& state) {
  const std::vector<int> values = sampleInts();
  std::size_t i = 0;
  char text[16];
  for (auto _ : state) {
    const auto result = std::to_chars(text, text + sizeof text, values[i++ % kValues]);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ToChars_Int);

void BM_ToChars_IntPlusBlock(benchmark::State& state) {
  const std::vector<int> values = sampleInts();
  std::size_t i = 0;
  char text[16];
  for (auto _ : state) {
    const auto result = std::to_chars(text, text + sizeof text, values[i++ % kValues]);
    const String s = appendedDigits(prefix(), text, static_cast<std::size_t>(result.ptr - text));
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_ToChars_IntPlusBlock);

// --- Extracting ----------------------------------------------------------------

// The texts of the values as the appending writes them, with an optional
// tail behind each, as Strings and as narrow text.
template <class T>
struct Texts {
  std::vector<String> wide;
  std::vector<std::string> narrow;
};

template <class T>
Texts<T> textsOf(const std::vector<T>& values, const char16_t* tail) {
  Texts<T> texts;
  for (const T value : values) {
    String s;
    s << value << tail;
    texts.narrow.emplace_back(s.stringAnsi());
    texts.wide.push_back(s);
  }
  return texts;
}

void BM_String_ExtractDouble(benchmark::State& state) {
  const auto texts = textsOf(sampleDoubles(), state.range(0) ? u" 17" : u"");
  std::size_t i = 0;
  double value = 0;
  for (auto _ : state) {
    String s(texts.wide[i++ % kValues]);
    s >> value;
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_String_ExtractDouble)->ArgName("rest")->Arg(0)->Arg(1);

void BM_FromChars_Double(benchmark::State& state) {
  const auto texts = textsOf(sampleDoubles(), u"");
  std::size_t i = 0;
  double value = 0;
  for (auto _ : state) {
    const std::string& text = texts.narrow[i++ % kValues];
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(result.ptr);
  }
}
BENCHMARK(BM_FromChars_Double);

void BM_String_ExtractInt(benchmark::State& state) {
  const auto texts = textsOf(sampleInts(), state.range(0) ? u" 17" : u"");
  std::size_t i = 0;
  int value = 0;
  for (auto _ : state) {
    String s(texts.wide[i++ % kValues]);
    s >> value;
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(s.str());
  }
}
BENCHMARK(BM_String_ExtractInt)->ArgName("rest")->Arg(0)->Arg(1);

void BM_FromChars_Int(benchmark::State& state) {
  const auto texts = textsOf(sampleInts(), u"");
  std::size_t i = 0;
  int value = 0;
  for (auto _ : state) {
    const std::string& text = texts.narrow[i++ % kValues];
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(result.ptr);
  }
}
BENCHMARK(BM_FromChars_Int);

constexpr int kManyValues = 200000;

// kManyValues integers, each followed by the separator.
std::string manyInts(char separator) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> value(-100000, 100000);
  std::string text;
  for (int i = 0; i < kManyValues; ++i) text += std::to_string(value(random)) + separator;
  return text;
}

// Reads kManyValues values off a source made afresh for each iteration;
// read takes one off and gives a number to sum.
template <class Make, class Read>
void readMany(benchmark::State& state, const Make& make, const Read& read) {
  for (auto _ : state) {
    auto source = make();
    long long sum = 0;
    for (int i = 0; i < kManyValues; ++i) sum += read(source);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kManyValues);
}

void BM_String_ExtractManyInts(benchmark::State& state) {
  const String text(manyInts(' ').c_str());
  readMany(
      state, [&] { return String(text); },
      [](String& s) {
        int value = 0;
        s >> value;
        return value;
      });
}
BENCHMARK(BM_String_ExtractManyInts)->Unit(benchmark::kMillisecond);

void BM_Istringstream_ManyInts_Baseline(benchmark::State& state) {
  const std::string text = manyInts(' ');
  readMany(
      state, [&] { return std::istringstream(text); },
      [](std::istringstream& in) {
        int value = 0;
        in >> value;
        return value;
      });
}
BENCHMARK(BM_Istringstream_ManyInts_Baseline)->Unit(benchmark::kMillisecond);

// Tokens are lines: the same text with a line feed after each number; the
// sum is of the tokens' lengths.
void BM_String_ExtractManyTokens(benchmark::State& state) {
  const String text(manyInts('\n').c_str());
  String token;
  readMany(
      state, [&] { return String(text); },
      [&](String& s) {
        s >> token;
        return token.length();
      });
}
BENCHMARK(BM_String_ExtractManyTokens)->Unit(benchmark::kMillisecond);

void BM_Istringstream_ManyLines_Baseline(benchmark::State& state) {
  const std::string text = manyInts('\n');
  std::string token;
  readMany(
      state, [&] { return std::istringstream(text); },
      [&](std::istringstream& in) {
        std::getline(in, token);
        return static_cast<long long>(token.size());
      });
}
BENCHMARK(BM_Istringstream_ManyLines_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ORXBASE_NAMESPACE::bench

BENCHMARK_MAIN();
