// OPL2 rendering speed on one core: the dense song vector and the vector with
// all 18 operators sounding, register writes included. Counters: ns_per_sample
// and x_realtime (multiples of the chip's 49,716 samples a second).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/opl2.h"
#include "pc/opl2_stream.h"

namespace {

bool LoadVector(const std::string& name, pc::Opl2Stream* stream, std::string* error) {
  const std::filesystem::path path = std::filesystem::path(OPL2_VECTORS_DIR) / (name + ".regs");
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path.string();
    return false;
  }
  pc::Opl2StreamError parse_error;
  if (!pc::ParseOpl2Stream(in, stream, &parse_error)) {
    *error = path.string() + ":" + std::to_string(parse_error.line) + ": " + parse_error.message;
    return false;
  }
  return true;
}

void RenderVector(benchmark::State& state, const std::string& name) {
  pc::Opl2Stream stream;
  std::string error;
  if (!LoadVector(name, &stream, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<int16_t> samples(stream.sample_count);
  pc::Opl2 chip;
  for (auto _ : state) {
    chip.Reset();
    uint64_t done = 0;
    for (const pc::Opl2StreamWrite& write : stream.writes) {
      if (write.sample > done) {
        chip.Generate(samples.data() + done, write.sample - done);
        done = write.sample;
      }
      chip.WriteAddress(write.reg);
      chip.WriteData(write.value);
    }
    chip.Generate(samples.data() + done, stream.sample_count - done);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  const double count = static_cast<double>(stream.sample_count);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.sample_count));
  state.counters["ns_per_sample"] = benchmark::Counter(
      count * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert |
                        benchmark::Counter::kIsIterationInvariant);
  state.counters["x_realtime"] = benchmark::Counter(
      count / pc::Opl2::kSampleRateHz,
      benchmark::Counter::kIsRate | benchmark::Counter::kIsIterationInvariant);
}

void BM_Opl2DenseSong(benchmark::State& state) { RenderVector(state, "song_a"); }
void BM_Opl2AllOperators(benchmark::State& state) { RenderVector(state, "all_operators"); }

BENCHMARK(BM_Opl2DenseSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Opl2AllOperators)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
