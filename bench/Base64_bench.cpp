// Speed of the Base64 codec on 1 MiB of random bytes, against a plain
// memcpy of the same bytes (the bandwidth baseline) and against OpenSSL's
// EVP_EncodeBlock / EVP_DecodeBlock, a widely used codec for the standard
// alphabet ("+" and "/"), measured as a speed reference only.
//
// Every benchmark reports the binary bytes it handled (1 MiB per
// iteration), for decoding too, so the bytes_per_second columns compare
// directly: ours / OpenSSL, ours / memcpy, and the String form of decoding
// against the buffer form (the goal: at most 1.25 times its time). The text
// side is 4/3 of that.
// All buffers are allocated once beforehand.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "OrxBase/util/Base64Converter.h"

namespace {

using namespace orx;

constexpr std::uint32_t kSize = 1u << 20;

const std::vector<std::uint8_t>& sampleBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> result(kSize);
    std::mt19937 random(1);
    for (auto& byte : result) byte = static_cast<std::uint8_t>(random());
    return result;
  }();
  return bytes;
}

void setProcessed(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

void BM_Memcpy_1MiB(benchmark::State& state) {
  const auto& bytes = sampleBytes();
  std::vector<std::uint8_t> out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), kSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setProcessed(state);
}
BENCHMARK(BM_Memcpy_1MiB);

void BM_Base64Encode_1MiB(benchmark::State& state) {
  const auto& bytes = sampleBytes();
  std::vector<char> text(Base64Converter::getEncodedDataLength(kSize));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Base64Converter::encodeToBase64(bytes.data(), kSize, text.data()));
    benchmark::ClobberMemory();
  }
  setProcessed(state);
}
BENCHMARK(BM_Base64Encode_1MiB);

void BM_OpenSslEncodeBlock_1MiB(benchmark::State& state) {
  const auto& bytes = sampleBytes();
  std::vector<unsigned char> text(Base64Converter::getEncodedDataLength(kSize));
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(kSize)));
    benchmark::ClobberMemory();
  }
  setProcessed(state);
}
BENCHMARK(BM_OpenSslEncodeBlock_1MiB);

void BM_Base64Decode_1MiB(benchmark::State& state) {
  std::vector<char> text(Base64Converter::getEncodedDataLength(kSize));
  const int length = Base64Converter::encodeToBase64(sampleBytes().data(), kSize, text.data());
  std::vector<std::uint8_t> out(Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(length)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Base64Converter::decodeFromBase64(text.data(), static_cast<std::uint32_t>(length), out.data()));
    benchmark::ClobberMemory();
  }
  if (std::memcmp(out.data(), sampleBytes().data(), kSize) != 0) state.SkipWithError("decoding differs");
  setProcessed(state);
}
BENCHMARK(BM_Base64Decode_1MiB);

// The String form over the same text, in the same run as the buffer form
// above: the String's characters are checked and decoded without a narrow
// copy. Compare its bytes_per_second with BM_Base64Decode_1MiB's.
void BM_Base64DecodeString_1MiB(benchmark::State& state) {
  const String text = Base64Converter::encodeToBase64(sampleBytes().data(), kSize);
  std::vector<std::uint8_t> out(Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(text.length())));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Base64Converter::decodeFromBase64(text, out.data()));
    benchmark::ClobberMemory();
  }
  if (std::memcmp(out.data(), sampleBytes().data(), kSize) != 0) state.SkipWithError("decoding differs");
  setProcessed(state);
}
BENCHMARK(BM_Base64DecodeString_1MiB);

void BM_OpenSslDecodeBlock_1MiB(benchmark::State& state) {
  std::vector<unsigned char> text(Base64Converter::getEncodedDataLength(kSize));
  const int length = EVP_EncodeBlock(text.data(), sampleBytes().data(), static_cast<int>(kSize));
  std::vector<unsigned char> out(Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(length)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text.data(), length));
    benchmark::ClobberMemory();
  }
  if (std::memcmp(out.data(), sampleBytes().data(), kSize) != 0) state.SkipWithError("decoding differs");
  setProcessed(state);
}
BENCHMARK(BM_OpenSslDecodeBlock_1MiB);

}  // namespace

BENCHMARK_MAIN();
