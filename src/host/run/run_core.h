// The run core: the intro run the same way under every host. It builds the machine from
// the options, schedules their keys, breaks and end time, attaches the outputs they ask
// for (trace, frames, sound, recording, screen dump) as observers, and returns the one
// exit status. A host adds only its own clock, picture, sound and input:
//
//   host::RunCore core(options, {.record_preset = "veryfast", .time_limit = true});
//   if (const int status = core.OpenOutputs(); status != host::exit_status::kOk) return status;
//   core.AddFrameObserver([&](const pc::Frame& frame) { /* show it, pace, read input */ });
//   core.AddSoundSink([&](const int16_t* samples, size_t count) { /* play them */ });
//   // input from the host, at any time, observers included: core.PressKey(scan, ascii),
//   // core.Break(status); a native host also lets break signals in:
//   //   host::BreakSignals signals;  core.SetBreakPoll(host::BreakSignals::Pending);
//   return core.Run();  // the intro to its end, every file complete, the exit status
//
// Nothing here needs a window, POSIX signals or threads; observers may sleep.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/board/board_in_use.h"
#include "host/run/exit_status.h"
#include "host/run/options.h"
#include "host/run/progress_line.h"
#include "host/run/run_files.h"
#include "pc/machine.h"

namespace host {

struct RunSettings {
  // ffmpeg's speed against size for --record: a real-time host needs one that keeps up.
  std::string record_preset = "veryfast";
  // A run with no key, break or end time stops at kDefaultLimit (headless: nobody is
  // there to end it).
  bool time_limit = false;
  // The progress line on standard error when that is a terminal (headless: the run has
  // no picture of its own), unless --quiet.
  bool progress_line = false;
};

class RunCore {
 public:
  static constexpr pc::Nanoseconds kDefaultLimit = 600 * pc::kNanosecondsPerSecond;
  // --key-at presses the space bar.
  static constexpr uint8_t kSpaceScan = 0x39;
  static constexpr uint8_t kSpaceAscii = 0x20;

  RunCore(const Options& options, RunSettings settings);
  RunCore(const RunCore&) = delete;
  RunCore& operator=(const RunCore&) = delete;

  // Opens the outputs; on failure prints one message and returns kBadUsage. (Defined
  // with the outputs, so that a host without files links none of the writers.)
  int OpenOutputs();
  void AddFrameObserver(pc::FrameObserver observer) { machine_->AddFrameObserver(std::move(observer)); }
  void AddSoundSink(pc::SoundSink sink) { machine_->AddSoundSink(std::move(sink)); }
  void AddChipWriteObserver(pc::ChipWriteObserver observer) { machine_->AddChipWriteObserver(std::move(observer)); }

  // Asked at every frame, and by CheckBreaks(): an exit status ends the run as a break.
  void SetBreakPoll(std::function<std::optional<int>()> poll) { break_poll_ = std::move(poll); }
  void PressKey(uint8_t scan, uint8_t ascii);
  // Ends the run through the break path (music stopped, files complete) with `status`.
  void Break(int status);
  // Asks the break poll and the outputs now; true once the run is ending by a break.
  bool CheckBreaks();
  bool Breaking() const { return breaking_; }

  // Runs the intro to its end and completes every file; returns the exit status.
  int Run();
  // Read-only snapshots: the screen, the music's position.
  const pc::Machine& Machine() const { return *machine_; }
  // After a run that ended by itself (`exit_status` 0) in a text mode: its last screen
  // in colour on standard output when that is a terminal, unless --quiet.
  void PrintTextLeftBehind(int exit_status) const;

 private:
  // One message on standard error, the progress line out of its way.
  void Report(const std::string& message);

  const Options& options_;
  RunSettings settings_;
  std::unique_ptr<ProgressLine> progress_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<RunFiles> files_;
  std::function<std::optional<int>()> break_poll_;
  std::unique_ptr<BoardInUse> board_;  // a board of the user's in the compiled-in one's place
  bool breaking_ = false;
  bool unbounded_ = false;
};

// Hundredths of a second since local midnight, the PC's time of day at power-on.
uint32_t LocalTimeOfDayCentis();

}  // namespace host
