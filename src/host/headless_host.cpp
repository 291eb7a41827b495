/*
 * Runs the program on the emulated machine without a window and collects its outputs. The output
 * paths are tried before the run, so a bad one fails at once. During the run the frame sink does
 * the work: it passes on signals, saves pictures, and feeds frames and sound to the recorder and
 * WAV file. Afterwards the remaining sound is added, the outputs are closed, and an output failure
 * takes precedence over the program's own exit code.
 */
#include "host/headless_host.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "host/png_writer.h"
#include "host/screen_dump.h"
#include "host/trace_file.h"
#include "host/video_recorder.h"
#include "host/wav_writer.h"
#include "program/sequence.h"

namespace host {

namespace {

constexpr pc::Nanoseconds kDefaultLimit = 600 * pc::kNanosecondsPerSecond;
constexpr int kExitBadUsage = 2;
// The shell's convention for a run ended by SIGINT: 128 + 2.
constexpr int kExitBreak = 130;
constexpr int kExitUntil = 124;
constexpr uint8_t kSpaceScan = 0x39;
constexpr uint8_t kSpaceAscii = 0x20;

// Ctrl-C and SIGTERM end a headless run like a break: music stopped, outputs closed.
volatile std::sig_atomic_t g_signal = 0;
// The handler only stores the number, as little else is allowed inside a signal handler; the frame
// sink acts on it at the next frame.
extern "C" void OnSignal(int signal_number) { g_signal = signal_number; }

bool CanWriteFile(const std::string& path) {
  // Append mode creates a missing file but leaves the contents of an existing one alone until the
  // dump is really written.
  FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The result of creating the folder is not checked itself; what counts is that a writable folder
// is there afterwards, whether new or old.
bool PrepareFramesDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec) && access(dir.c_str(), W_OK) == 0;
}

}  // namespace

// Hundredths of a second since local midnight: 01:02:03.45 gives 3,723 * 100 + 45 = 372,345.
uint32_t LocalTimeOfDayCentis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               now.tv_nsec / 10'000'000);
}

int RunHeadless(const Options& options) {
  // Declared before the machine, which is given a plain pointer to it, so the trace is destroyed
  // after the machine.
  auto trace = std::make_unique<FileTrace>();
  WavWriter wav;
  if (!options.trace_path.empty() && !trace->Open(options.trace_path)) {
    std::fprintf(stderr, "bbsintro: cannot write the trace file %s\n", options.trace_path.c_str());
    return kExitBadUsage;
  }
  if (!options.wav_path.empty() && !wav.Open(options.wav_path, pc::Opl2::kSampleRateHz)) {
    std::fprintf(stderr, "bbsintro: cannot write the sound file %s\n", options.wav_path.c_str());
    return kExitBadUsage;
  }
  if (!options.screen_dump_path.empty() && !CanWriteFile(options.screen_dump_path)) {
    std::fprintf(stderr, "bbsintro: cannot write the screen dump %s\n", options.screen_dump_path.c_str());
    return kExitBadUsage;
  }
  if (!options.frames_dir.empty() && !PrepareFramesDir(options.frames_dir)) {
    std::fprintf(stderr, "bbsintro: cannot write frames into the folder %s\n", options.frames_dir.c_str());
    return kExitBadUsage;
  }
  // Started after the other outputs have been checked, so a bad path among those does not launch
  // an encoder.
  VideoRecorder recorder;
  if (!options.record_path.empty()) {
    std::string error;
    if (!recorder.Start(options.record_path, "veryfast", error)) {
      std::fprintf(stderr, "bbsintro: %s\n", error.c_str());
      return kExitBadUsage;
    }
  }

  pc::MachineConfig config;
  config.start_mode = options.start_mode;
  config.args = options.program_args;
  config.fixed_seed = options.seed;
  config.time_of_day_centis = LocalTimeOfDayCentis();
  auto machine = std::make_unique<pc::Machine>(config);
  if (!options.trace_path.empty()) machine->SetTrace(trace.get());
  for (pc::Nanoseconds t : options.key_at) machine->ScheduleKey(t, kSpaceScan, kSpaceAscii);
  for (pc::Nanoseconds t : options.break_at) machine->ScheduleBreak(t, kExitBreak);
  if (options.until) machine->ScheduleStop(*options.until, kExitUntil);
  // A single key press is enough to lift the default limit, even though it sets no end time
  // itself.
  const bool unbounded = options.key_at.empty() && options.break_at.empty() && !options.until;
  if (unbounded) machine->ScheduleStop(kDefaultLimit, kExitUntil);

  bool output_failed = false;
  bool recording_failed = false;
  auto image = std::make_unique<pc::RgbImage>();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  machine->SetFrameSink([&](const pc::Frame& frame) {
    if (g_signal != 0) {
      // SIGINT gives 130 and SIGTERM 143. Clearing the flag makes this one request per signal
      // instead of one per frame.
      machine->RequestBreak(128 + g_signal);
      g_signal = 0;
    }
    if (!options.frames_dir.empty() && !output_failed) {
      char name[32];
      // Frame 42 becomes /frame_000042.png; names sort in frame order up to 999999. The 32 bytes
      // have room for any long long.
      std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(frame.index));
      if (!WriteFramePng(options.frames_dir + name, frame, *image)) {
        std::fprintf(stderr, "bbsintro: cannot write the frame %s%s\n", options.frames_dir.c_str(), name);
        output_failed = true;
        machine->RequestBreak(kExitBadUsage);
      }
    }
    // After a failure the sink may still be called before the break takes effect; recording_failed
    // keeps it from reporting the same loss again.
    if (recorder.Active() && !recording_failed && !recorder.AddFrame(frame)) {
      // The encoder is gone: nothing more can be recorded.
      recording_failed = output_failed = true;
      machine->RequestBreak(kExitBadUsage);
    }
    // Sound is rendered only when an output takes it, and both outputs get the same samples.
    if (wav.IsOpen() || recorder.Active()) {
      machine->RenderAudio();
      std::vector<int16_t>& audio = machine->Audio();
      if (wav.IsOpen() && !wav.Append(audio.data(), audio.size())) output_failed = true;
      if (recorder.Active() && !recorder.AddAudio(audio.data(), audio.size())) output_failed = true;
    }
    // Emptied at each frame so no sample is written twice; what the buffer holds after Run is the
    // tail that still has to be added.
    machine->Audio().clear();
  });

  const int exit_code = machine->Run(ProgramMain);
  // From here on a signal has its default effect again, so Ctrl-C can end the process while the
  // outputs are being finished.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  if (unbounded && exit_code == kExitUntil) {
    std::fprintf(stderr, "bbsintro: no key, break or end time given; stopped at the %lld s limit\n",
                 static_cast<long long>(kDefaultLimit / pc::kNanosecondsPerSecond));
  }
  if (wav.IsOpen()) {
    std::vector<int16_t>& audio = machine->Audio();
    // If the append fails, Close is skipped here and the writer's destructor closes the file.
    if (!wav.Append(audio.data(), audio.size()) || !wav.Close()) output_failed = true;
  }
  if (recorder.Active()) {
    std::vector<int16_t>& audio = machine->Audio();
    // The result can be ignored, since the recorder remembers a failed write and Finish then
    // reports it.
    recorder.AddAudio(audio.data(), audio.size());
    std::string error;
    if (!recorder.Finish(error)) {
      std::fprintf(stderr, "bbsintro: the recording %s failed: %s\n", options.record_path.c_str(), error.c_str());
      output_failed = true;
    }
  }
  if (!options.screen_dump_path.empty() && !WriteScreenDump(options.screen_dump_path, *machine)) {
    std::fprintf(stderr, "bbsintro: cannot write the screen dump %s\n", options.screen_dump_path.c_str());
    output_failed = true;
  }
  if (!trace->Close()) output_failed = true;
  // Even a run that ended normally returns 2 here, so scripts notice incomplete outputs.
  if (output_failed) {
    std::fprintf(stderr, "bbsintro: writing the output files failed (disk full?)\n");
    return kExitBadUsage;
  }
  return exit_code;
}

}  // namespace host
