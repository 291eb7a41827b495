// OPL2 rendering speed on one core: the dense song vector and the vector with
// all 18 operators sounding, register writes included, on one core. Counters:
// ns_per_sample and x_realtime (how many times faster than the chip's
// 49,716 samples a second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/opl2_stream.h"
#include "pc/opl2/opl2.h"

namespace {

bool LoadVector(const std::string& name, tools::Opl2Stream* stream, std::string* error) {
  const std::filesystem::path path = std::filesystem::path(OPL2_VECTORS_DIR) / (name + ".regs");
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path.string();
    return false;
  }
  tools::Opl2StreamError parse_error;
  if (!tools::ParseOpl2Stream(in, stream, &parse_error)) {
    *error = path.string() + ":" + std::to_string(parse_error.line) + ": " + parse_error.message;
    return false;
  }
  return true;
}

void RenderVector(benchmark::State& state, const std::string& name) {
  tools::Opl2Stream stream;
  std::string error;
  if (!LoadVector(name, &stream, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  pc::Opl2 chip;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    chip.Reset();
    const std::vector<int16_t> samples = tools::RenderOpl2Stream(stream, chip);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double count = static_cast<double>(stream.sample_count);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.sample_count));
  // Plain numbers, from the time spent in the loop: nanoseconds per sample,
  // and seconds of chip output per second of rendering.
  const double rendered = count * static_cast<double>(state.iterations());
  if (seconds > 0 && rendered > 0) {
    state.counters["ns_per_sample"] = seconds * 1e9 / rendered;
    state.counters["x_realtime"] = rendered / pc::Opl2::kSampleRateHz / seconds;
  }
}

void BM_Opl2DenseSong(benchmark::State& state) { RenderVector(state, "song_a"); }
void BM_Opl2AllOperators(benchmark::State& state) { RenderVector(state, "all_operators"); }

BENCHMARK(BM_Opl2DenseSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Opl2AllOperators)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
