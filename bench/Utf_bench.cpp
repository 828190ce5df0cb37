// Speed of the UTF-8 <-> UTF-16 codec against utf8cpp and against a plain
// memcpy of the same input bytes (the bandwidth baseline), on ASCII text and
// on a German/Greek/CJK/emoji mix of about 1 KiB and 64 KiB of UTF-8.
//
// Every benchmark converts into a buffer allocated once beforehand and
// reports the input bytes it consumed, so the bytes_per_second columns of
// one text compare directly (ours / utf8cpp, ours / memcpy).
//
// utf8cpp throws on ill-formed input in both directions; for UTF-8 with
// ill-formed sequences it is measured as replace_invalid followed by
// utf8to16. There is no such pair for UTF-16 with unpaired surrogates, so
// that direction is compared on well-formed text only.
#include <benchmark/benchmark.h>
#include <utf8.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrxBase/os/Utf.h"

namespace {

using namespace orx;

// Cuts UTF-8 text back to a character boundary at or below size bytes.
std::string cutAtBoundary(std::string text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  text.resize(size);
  return text;
}

std::string repeatToSize(const char* const* pieces, std::size_t count, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size + 8; i = (i + 1) % count) text += pieces[i];
  return cutAtBoundary(text, size);
}

std::string asciiText(std::size_t size) {
  const char* pieces[] = {"Scan 0042 registered to station 7 with a residual of 1.3 mm. ",
                          "Target sphere S12 found at 23.456 m, 117.8 deg; ",
                          "points: 44812345, colour: on, filter: range < 120 m.\n"};
  return repeatToSize(pieces, std::size(pieces), size);
}

std::string mixedText(std::size_t size) {
  const char* pieces[] = {
      "Scan 0042 (Grundriss, Stra\xC3\x9F"
      "e): Gr\xC3\xBC\xC3\x9F"
      "e aus M\xC3\xBCnchen, sch\xC3\xB6n! ",
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC"
      "\xCE\xB5, \xCF\x83\xCE\xAC\xCF\x81\xCF\x89\xCF\x83\xCE\xB7 3. ",
      "\xE6\x89\xAB\xE6\x8F\x8F\xE4\xBB\xAA\xE7\x82\xB9\xE4\xBA\x91\xE6\x95\xB0\xE6\x8D\xAE\xE3\x80\x82"
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 ",
      "\xF0\x9F\x98\x80\xF0\x9F\x9A\x80 \xF0\x9F\x8C\x8D ok\n",
  };
  return repeatToSize(pieces, std::size(pieces), size);
}

// The mixed text with an ill-formed byte every 61 bytes: stray
// continuations, C0 leads and FF, which also cut the characters they land in.
std::string invalidText(std::size_t size) {
  std::string text = mixedText(size);
  const char bad[] = {'\x80', '\xC0', '\xFF'};
  for (std::size_t i = 30, k = 0; i < text.size(); i += 61, ++k) text[i] = bad[k % 3];
  return text;
}

struct Sample {
  const char* name;
  std::string utf8;
};

void registerUtf16FromUtf8(const Sample& sample) {
  const std::string base = std::string("utf16FromUtf8/") + sample.name;
  const std::string& text = sample.utf8;
  const auto bytes = static_cast<std::int64_t>(text.size());

  benchmark::RegisterBenchmark((base + "/memcpy").c_str(), [text, bytes](benchmark::State& state) {
    std::vector<char> out(text.size());
    for (auto _ : state) {
      std::memcpy(out.data(), text.data(), text.size());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
  });
  benchmark::RegisterBenchmark((base + "/orx").c_str(), [text, bytes](benchmark::State& state) {
    std::vector<char16_t> out(maxUtf16LengthFromUtf8(text.size()));
    for (auto _ : state) {
      benchmark::DoNotOptimize(utf16FromUtf8(text, out.data()));
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
  });
  if (utf8::is_valid(text.begin(), text.end())) {
    benchmark::RegisterBenchmark((base + "/utf8cpp").c_str(), [text, bytes](benchmark::State& state) {
      std::vector<char16_t> out(text.size());
      for (auto _ : state) {
        benchmark::DoNotOptimize(utf8::utf8to16(text.begin(), text.end(), out.data()));
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(state.iterations() * bytes);
    });
  } else {
    benchmark::RegisterBenchmark((base + "/utf8cpp").c_str(), [text, bytes](benchmark::State& state) {
      std::vector<char> repaired(3 * text.size());
      std::vector<char16_t> out(3 * text.size());
      for (auto _ : state) {
        char* end = utf8::replace_invalid(text.begin(), text.end(), repaired.data());
        benchmark::DoNotOptimize(utf8::utf8to16(repaired.data(), end, out.data()));
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(state.iterations() * bytes);
    });
  }
}

void registerUtf8FromUtf16(const Sample& sample) {
  const std::string base = std::string("utf8FromUtf16/") + sample.name;
  const std::u16string text = utf16FromUtf8(sample.utf8);
  const auto bytes = static_cast<std::int64_t>(text.size() * sizeof(char16_t));

  benchmark::RegisterBenchmark((base + "/memcpy").c_str(), [text, bytes](benchmark::State& state) {
    std::vector<char16_t> out(text.size());
    for (auto _ : state) {
      std::memcpy(out.data(), text.data(), text.size() * sizeof(char16_t));
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
  });
  benchmark::RegisterBenchmark((base + "/orx").c_str(), [text, bytes](benchmark::State& state) {
    std::vector<char> out(maxUtf8LengthFromUtf16(text.size()));
    for (auto _ : state) {
      benchmark::DoNotOptimize(utf8FromUtf16(text, out.data()));
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
  });
  benchmark::RegisterBenchmark((base + "/utf8cpp").c_str(), [text, bytes](benchmark::State& state) {
    std::vector<char> out(maxUtf8LengthFromUtf16(text.size()));
    for (auto _ : state) {
      benchmark::DoNotOptimize(utf8::utf16to8(text.begin(), text.end(), out.data()));
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const Sample samples[] = {
      {"ascii/1KiB", asciiText(1024)},   {"ascii/64KiB", asciiText(65536)},   {"mixed/1KiB", mixedText(1024)},
      {"mixed/64KiB", mixedText(65536)}, {"invalid/1KiB", invalidText(1024)}, {"invalid/64KiB", invalidText(65536)},
  };
  for (const Sample& sample : samples) registerUtf16FromUtf8(sample);
  // Well-formed UTF-16 only: utf8cpp throws on an unpaired surrogate.
  for (const Sample& sample : samples)
    if (std::string_view(sample.name).substr(0, 7) != "invalid") registerUtf8FromUtf16(sample);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
