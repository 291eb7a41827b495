// The register logs of whole runs of bbsintro, read back and held against the run's own
// trace and WAV: every chip write, in order, at its time within the format's rounding;
// no loop (the run ends with the fade and the kit's stop); the end where the run ends; and the logs rendered
// through our chip.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/opl2_stream.h"
#include "host/capture/chip_log_reader.h"
#include "pc/clock.h"
#include "pc/opl2/opl2.h"

namespace {

using testing_logs::ChipLogContents;

struct TraceWrite {
  pc::Nanoseconds t;
  uint8_t reg, value;
};

struct IntroRun {
  int status = -1;
  std::vector<TraceWrite> writes;  // data-port writes, with the register last addressed
  std::vector<pc::Nanoseconds> ticks_after_play;
  pc::Nanoseconds end = -1;
  std::vector<int16_t> wav;
  std::vector<uint8_t> vgm_file, dro_file;
  ChipLogContents vgm, dro;
  std::string vgm_error, dro_error;
};

std::vector<int16_t> ReadWavSamples(const std::vector<uint8_t>& file) {
  std::vector<int16_t> samples;
  for (size_t p = 44; p + 1 < file.size(); p += 2) samples.push_back(static_cast<int16_t>(file[p] | file[p + 1] << 8));
  return samples;
}

IntroRun RunIntro(const std::string& name, const std::string& options) {
  testing_logs::ScratchFile trace(name + ".trace"), vgm(name + ".vgm"), dro(name + ".dro"), wav(name + ".wav");
  const std::string command = std::string("'") + BBSINTRO_EXE + "' --headless --seed 7 " + options + " --trace '" +
                              trace.Path() + "' --vgm '" + vgm.Path() + "' --dro '" + dro.Path() + "' --wav '" +
                              wav.Path() + "' 2>/dev/null";
  IntroRun run;
  const int status = std::system(command.c_str());
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  std::ifstream in(trace.Path());
  std::string line;
  uint8_t address = 0;
  bool playing = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long long t = 0;
    std::string kind, a, b;
    fields >> t >> kind >> a >> b;
    if (kind == "OUT" && (a == "388" || a == "389")) {
      const uint8_t value = static_cast<uint8_t>(std::stoi(b, nullptr, 16));
      if (a == "388") address = value;
      else run.writes.push_back({t, address, value});
    } else if (kind == "KIT" && a == "play") {
      playing = true;
    } else if (kind == "TICK" && playing) {
      run.ticks_after_play.push_back(t);
    } else if (kind == "EXIT") {
      run.end = t;
    }
  }
  run.wav = ReadWavSamples(wav.Bytes());
  run.vgm_file = vgm.Bytes();
  run.dro_file = dro.Bytes();
  testing_logs::ReadVgm(run.vgm_file, run.vgm, run.vgm_error);
  testing_logs::ReadDro(run.dro_file, run.dro, run.dro_error);
  return run;
}

// Signal-to-noise ratio of `got` against `reference`, in dB.
double Snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& got) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double r = reference[i];
    const double d = r - (i < got.size() ? got[i] : 0);
    signal += r * r;
    noise += d * d;
  }
  return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// The loudness of every tenth of a second, in dB (silence counted as -60 dB of full scale).
std::vector<double> LoudnessCurve(const std::vector<int16_t>& samples) {
  const size_t window = pc::Opl2::kSampleRateHz / 10;
  std::vector<double> curve;
  for (size_t start = 0; start + window <= samples.size(); start += window) {
    double sum = 0;
    for (size_t i = start; i < start + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / static_cast<double>(window)) / 32768.0;
    curve.push_back(20 * std::log10(std::max(rms, 0.001)));
  }
  return curve;
}

std::vector<int16_t> Render(const ChipLogContents& log, size_t samples) {
  pc::Opl2 chip;
  return tools::RenderOpl2Stream(testing_logs::ToChipStream(log, samples), chip);
}

// Each log holds the trace's writes in order; `tolerance(trace time, log time)` says if
// a write is close enough to its time.
template <typename Close>
void ExpectSameWrites(const IntroRun& run, const ChipLogContents& log, Close close) {
  ASSERT_EQ(log.writes.size(), run.writes.size());
  for (size_t i = 0; i < run.writes.size(); ++i) {
    ASSERT_EQ(log.writes[i].reg, run.writes[i].reg) << "write " << i;
    ASSERT_EQ(log.writes[i].value, run.writes[i].value) << "write " << i;
    ASSERT_TRUE(close(run.writes[i].t, log.writes[i].time)) << "write " << i << " at " << run.writes[i].t << " ns";
  }
}

bool WithinHalfASample(pc::Nanoseconds t, int64_t sample) {
  const pc::Int128 twice_error = static_cast<pc::Int128>(sample) * 2 * pc::kNanosecondsPerSecond -
                                 static_cast<pc::Int128>(t) * 2 * 44100;
  return (twice_error < 0 ? -twice_error : twice_error) <= pc::kNanosecondsPerSecond;
}
bool WithinAMillisecond(pc::Nanoseconds t, int64_t ms) { return std::llabs(ms * 1'000'000 - t) <= 1'000'000; }

class ChipLogRun : public ::testing::Test {
 protected:
  // The key at 6 s: the exit screen, fade and stop end the run at about 29 s, after the
  // song's second pass has begun.
  static void SetUpTestSuite() { key6_ = new IntroRun(RunIntro("chip_log_key6", "--key-at 6")); }
  static void TearDownTestSuite() { delete key6_; }
  static IntroRun* key6_;
};
IntroRun* ChipLogRun::key6_ = nullptr;

TEST_F(ChipLogRun, VgmHoldsEveryWriteWithinHalfASampleAndNoLoop) {
  const IntroRun& run = *key6_;
  ASSERT_EQ(run.status, 0);
  ASSERT_TRUE(run.vgm_error.empty()) << run.vgm_error;
  ASSERT_GT(run.writes.size(), 1000u);
  ExpectSameWrites(run, run.vgm, WithinHalfASample);
  EXPECT_EQ(run.vgm.length, (run.end * 44100 + pc::kNanosecondsPerSecond / 2) / pc::kNanosecondsPerSecond);
  EXPECT_EQ(run.vgm.version, 0x151u);
  EXPECT_EQ(run.vgm.clock_hz, 3'579'545u);
  ASSERT_EQ(run.vgm.tags.size(), 11u);
  EXPECT_EQ(run.vgm.tags[0], "Carrier Wave");
  EXPECT_EQ(run.vgm.tags[2], "bbsintro");
  EXPECT_EQ(run.vgm.tags[8], "1994");

  // Past the song's second pass, through the fade to the kit's stop: a loop would replay
  // the stop's silence.
  ASSERT_GT(run.ticks_after_play.size(), 257u);
  EXPECT_FALSE(run.vgm.loop_start.has_value());
  EXPECT_EQ(run.vgm.loop_length, 0);
}

TEST_F(ChipLogRun, DroHoldsEveryWriteWithinAMillisecond) {
  const IntroRun& run = *key6_;
  ASSERT_EQ(run.status, 0);
  ASSERT_TRUE(run.dro_error.empty()) << run.dro_error;
  ExpectSameWrites(run, run.dro, WithinAMillisecond);
  EXPECT_EQ(run.dro.length, (run.end + 500'000) / 1'000'000);
}

// A write moved by even one chip sample changes what the chip plays (a key-on restarts
// the phase, envelopes step on the chip's own counter), and neither format's unit is as
// fine as a chip sample, so the renderings cannot match the WAV sample for sample; their
// loudness must follow it through the song and the fade.
TEST_F(ChipLogRun, RenderingsFollowTheWav) {
  const IntroRun& run = *key6_;
  ASSERT_EQ(run.status, 0);
  ASSERT_FALSE(run.wav.empty());
  const std::vector<double> wav_curve = LoudnessCurve(run.wav);
  for (const ChipLogContents* log : {&run.vgm, &run.dro}) {
    SCOPED_TRACE(log == &run.vgm ? "VGM" : "DRO");
    const std::vector<int16_t> rendered = Render(*log, run.wav.size());
    const std::vector<double> curve = LoudnessCurve(rendered);
    ASSERT_EQ(curve.size(), wav_curve.size());
    double mean = 0, worst = 0;
    for (size_t i = 0; i < curve.size(); ++i) {
      const double difference = std::abs(curve[i] - wav_curve[i]);
      mean += difference / static_cast<double>(curve.size());
      worst = std::max(worst, difference);
    }
    // About 0.5 dB (VGM) and 0.9 dB (DRO); writes 0.5 % late give 2.3 dB.
    EXPECT_LT(mean, 1.5) << "dB, the mean difference of a tenth of a second's loudness";
    std::printf("%s rendering against the WAV: SNR %.1f dB; loudness %.2f dB off on average, %.2f dB at most\n",
                log == &run.vgm ? "VGM" : "DRO", Snr(run.wav, rendered), mean, worst);
  }
}

// Another program's reader takes both logs whole: played once to a WAV file, each lasts
// as long as the run and is not silent.
TEST_F(ChipLogRun, AnOplPlayerPlaysBothLogsToTheirEnd) {
  if (std::system("command -v adplay >/dev/null 2>&1") != 0) GTEST_SKIP() << "adplay is not installed";
  const IntroRun& run = *key6_;
  ASSERT_EQ(run.status, 0);
  for (const auto& [name, bytes] : {std::pair{"vgm", &run.vgm_file}, std::pair{"dro", &run.dro_file}}) {
    SCOPED_TRACE(name);
    testing_logs::ScratchFile log(std::string("played.") + name), played(std::string("played_") + name + ".wav");
    std::ofstream(log.Path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                     static_cast<std::streamsize>(bytes->size()));
    const std::string command = "adplay -O disk -d '" + played.Path() + "' -o -f 49716 --mono --16bit '" +
                                log.Path() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<int16_t> samples = ReadWavSamples(played.Bytes());
    EXPECT_NEAR(static_cast<double>(samples.size()), static_cast<double>(run.wav.size()),
                static_cast<double>(run.wav.size()) * 0.01);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 1000);
  }
}

TEST_F(ChipLogRun, RunEndingBeforeTheSecondPassHasNoLoop) {
  const IntroRun run = RunIntro("chip_log_until", "--until 9.5");
  ASSERT_EQ(run.status, 124);
  ASSERT_TRUE(run.vgm_error.empty()) << run.vgm_error;
  EXPECT_FALSE(run.vgm.loop_start.has_value());
  ExpectSameWrites(run, run.vgm, WithinHalfASample);
  EXPECT_EQ(run.vgm.length, (run.end * 44100 + pc::kNanosecondsPerSecond / 2) / pc::kNanosecondsPerSecond);
}

}  // namespace
