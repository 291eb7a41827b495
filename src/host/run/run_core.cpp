#include "host/run/run_core.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/text/ansi_text.h"

#include "intro/program/sequence.h"

namespace host {

uint32_t LocalTimeOfDayCentis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Hours, minutes and seconds are folded into seconds, then scaled to hundredths: 01:02:03.45
  // gives 3723 * 100 + 45 = 372345.
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               now.tv_nsec / 10'000'000);
}

namespace {

pc::MachineConfig ConfigFor(const Options& options) {
  pc::MachineConfig config;
  config.start_mode = options.start_mode;
  config.args = options.program_args;
  config.fixed_seed = options.seed;
  config.time_of_day_centis = LocalTimeOfDayCentis();
  return config;
}

}  // namespace

RunCore::RunCore(const Options& options, RunSettings settings)
    : options_(options), settings_(std::move(settings)), machine_(std::make_unique<pc::Machine>(ConfigFor(options))) {
  for (pc::Nanoseconds t : options_.key_at) machine_->ScheduleKey(t, kSpaceScan, kSpaceAscii);
  for (pc::Nanoseconds t : options_.break_at) machine_->ScheduleBreak(t, exit_status::kInterrupt);
  // The key word 0000h is the PC's Ctrl+Break.
  for (pc::Nanoseconds t : options_.ctrl_break_at) machine_->ScheduleKey(t, 0, 0);
  if (options_.until) machine_->ScheduleStop(*options_.until, exit_status::kUntil);
  unbounded_ = settings_.time_limit && options_.key_at.empty() && options_.break_at.empty() &&
               options_.ctrl_break_at.empty() && !options_.until;
  if (unbounded_) machine_->ScheduleStop(kDefaultLimit, exit_status::kUntil);
  if (settings_.progress_line && !options_.quiet) {
    progress_ = std::make_unique<ProgressLine>(
        STDERR_FILENO, DescribeOutputs(!options_.trace_path.empty(), !options_.frames_dir.empty(),
                                       !options_.screen_dump_path.empty(), !options_.wav_path.empty(),
                                       !options_.vgm_path.empty(), !options_.dro_path.empty(),
                                       !options_.record_path.empty()));
    // The board's name and checksum, so that the run can be made again.
    if (options_.board) {
      progress_->SetBoard(options_.board->file + " " + ChecksumText(BoardChecksum(*options_.board)));
    }
  }
  // First of all observers: a break or a failed file is noticed before anything else
  // is done with the frame.
  // It needs no picture, so it takes none: a run with no picture output copies none.
  machine_->AddFrameEventObserver([this](const pc::FrameEvent& frame) {
    CheckBreaks();
    if (progress_) progress_->Update(frame.Time(), frame.Index() + 1);
  });
}

void RunCore::Report(const std::string& message) {
  if (progress_) progress_->Clear();
  std::fprintf(stderr, "bbsintro: %s\n", message.c_str());
}

void RunCore::PrintTextLeftBehind(int exit_status) const {
  if (exit_status != exit_status::kOk || breaking_ || options_.quiet || isatty(STDOUT_FILENO) == 0 ||
      machine_->Graphics()) {
    return;
  }
  auto frame = std::make_unique<pc::Frame>();
  machine_->Snapshot(*frame);
  std::fputs(AnsiText(*frame, TerminalTakesColours(std::getenv("NO_COLOR"), std::getenv("TERM"))).c_str(), stdout);
  std::fflush(stdout);
}

void RunCore::PressKey(uint8_t scan, uint8_t ascii) {
  if (!breaking_) machine_->PressKey(scan, ascii);
}

void RunCore::Break(int status) {
  // The first break decides the exit status; later ones are ignored.
  if (breaking_) return;
  breaking_ = true;
  machine_->RequestBreak(status);
}

bool RunCore::CheckBreaks() {
  if (breaking_) return true;
  if (files_ && !files_->Failure().empty()) {
    // Stopped at once: a run that goes on cannot make its files whole again. Said at
    // the end, with every other file the same fault left short.
    Break(exit_status::kBadUsage);
  } else if (break_poll_) {
    if (const std::optional<int> status = break_poll_()) Break(*status);
  }
  return breaking_;
}

int RunCore::Run() {
  if (options_.board) board_ = std::make_unique<BoardInUse>(*options_.board);
  const int exit_code = machine_->Run(ProgramMain);
  board_.reset();
  if (unbounded_ && exit_code == exit_status::kUntil) {
    Report("no key, break or end time given; stopped at the " +
           std::to_string(kDefaultLimit / pc::kNanosecondsPerSecond) + " s limit");
  }
  if (files_ && machine_->MusicStoppedByTheEnd()) files_->MusicStoppedByTheEnd();
  const std::string failure = files_ ? files_->Finish(*machine_) : std::string();
  if (progress_) progress_->Clear();
  if (!failure.empty()) {
    Report(failure);
    return exit_status::kBadUsage;
  }
  return exit_code;
}

}  // namespace host
