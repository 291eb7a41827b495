#include "host/run/outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "host/capture/png_writer.h"
#include "host/capture/screen_dump.h"
#include "host/board/board.h"
#include "host/run/output_files.h"
#include "host/run/run_core.h"
#include "host/run/song_file.h"

namespace host {


namespace {

// A run whose end is known (--until) and lies past what a log's format can time is
// refused before it starts, rather than stopped when it gets there.
std::string TooLongForTheLogs(const Options& options) {
  if (!options.until) return {};
  const struct {
    const char* option;
    const std::string& path;
    const char* format;
    pc::Nanoseconds longest;
  } logs[] = {{"--vgm", options.vgm_path, "VGM", VgmWriter::kLongestLog},
              {"--dro", options.dro_path, "DRO", DroWriter::kLongestLog}};
  for (const auto& log : logs) {
    if (!log.path.empty() && *options.until > log.longest) {
      return std::string("the run of --until is longer than a ") + log.format + " file can time (" +
             std::to_string(log.longest / pc::kNanosecondsPerSecond) + " s); give a shorter --until or leave " +
             log.option + " out";
    }
  }
  return {};
}

}  // namespace

std::string Outputs::EncoderStopped(const char* what) const {
  const std::string message = recorder_.EncoderMessage();
  return std::string(kFfmpegProgram) + " stopped taking " + what + (message.empty() ? "" : " (" + message + ")");
}

Outputs::~Outputs() {
  if (screen_dump_stream_ != nullptr) std::fclose(screen_dump_stream_);
}

void Outputs::Fail(const std::string& what, const std::string& path, const std::string& reason) {
  if (failure_.empty()) {
    failure_ = "cannot write " + what + " " + path + ": " + reason;
    failed_paths_.push_back(path);
    return;
  }
  // A full disk fails the other files too: each is named once, in the same message.
  if (std::find(failed_paths_.begin(), failed_paths_.end(), path) != failed_paths_.end()) return;
  failure_ += (failed_paths_.size() == 1 ? "; nor " : ", nor ") + what + " " + path;
  failed_paths_.push_back(path);
}

std::string Outputs::Open(const Options& options, const std::string& record_preset, const GiveUp& give_up) {
  const std::string shared =
      FindSharedFile(OutputFilesOf(options), InputFilesOf(options), {"--frames", options.frames_dir});
  if (!shared.empty()) return shared;
  if (const std::string too_long = TooLongForTheLogs(options); !too_long.empty()) return too_long;
  // Refused before any output is made or emptied.
  for (const auto& [what, path] : {std::pair{"the sound file", &options.wav_path}, {"the VGM log", &options.vgm_path},
                                   {"the DRO log", &options.dro_path}}) {
    if (const std::string why = path->empty() ? "" : WhyNotSeekable(*path); !why.empty()) {
      Fail(what, *path, why);
      return failure_;
    }
  }
  trace_path_ = options.trace_path;
  frames_dir_ = options.frames_dir;
  screen_dump_path_ = options.screen_dump_path;
  wav_path_ = options.wav_path;
  record_path_ = options.record_path;
  vgm_path_ = options.vgm_path;
  dro_path_ = options.dro_path;
  std::string error;
  if (!trace_path_.empty() && !trace_.Open(trace_path_, give_up)) Fail("the trace file", trace_path_, trace_.Error());
  if (failure_.empty() && !wav_path_.empty() && !wav_.Open(wav_path_, pc::Opl2::kSampleRateHz)) {
    Fail("the sound file", wav_path_, wav_.Error());
  }
  if (failure_.empty() && !screen_dump_path_.empty()) OpenScreenDump(give_up);
  if (failure_.empty() && !frames_dir_.empty() && !PrepareFramesFolder(frames_dir_, error)) {
    Fail("frames into the folder", frames_dir_, error);
  }
  if (failure_.empty() && !vgm_path_.empty() && !vgm_.Open(vgm_path_, SongTags(options))) {
    Fail("the VGM log", vgm_path_, vgm_.Error());
  }
  if (failure_.empty() && !dro_path_.empty() && !dro_.Open(dro_path_)) {
    Fail("the DRO log", dro_path_, dro_.Error());
  }
  recorder_.SetStartTime(options.record_from);
  if (failure_.empty() && !record_path_.empty() && !recorder_.Start(record_path_, record_preset, error)) {
    failure_ = error;
  }
  return failure_;
}

// A plain file is only tried now, and left as it is until the run ends; a pipe, FIFO or
// terminal is held open from now on, so that its reader sees one stream to its end and
// the end of the run opens nothing that could wait.
void Outputs::OpenScreenDump(const GiveUp& give_up) {
  const OpenedOutput out = OpenOutput(screen_dump_path_, give_up);
  if (out.fd < 0) {
    Fail("the screen dump", screen_dump_path_, out.error);
  } else if (out.regular) {
    close(out.fd);
  } else if ((screen_dump_stream_ = fdopen(out.fd, "wb")) == nullptr) {
    Fail("the screen dump", screen_dump_path_, std::strerror(errno));
    close(out.fd);
  }
}

void Outputs::Attach(pc::Machine& machine) {
  if (!trace_path_.empty()) machine.SetTrace(&trace_);
  if (!frames_dir_.empty() || recorder_.Active()) {
    machine.AddFrameObserver([this](const pc::Frame& frame) { OnFrame(frame); });
  }
  if (wav_.IsOpen() || recorder_.Active()) {
    machine.AddSoundSink([this](const int16_t* samples, size_t count) { OnSound(samples, count); });
  }
  std::vector<ChipLog*> logs;
  if (vgm_.IsOpen()) logs.push_back(&vgm_);
  if (dro_.IsOpen()) logs.push_back(&dro_);
  if (!logs.empty()) {
    chip_logs_ = std::make_unique<ChipLogCapture>(std::move(logs));
    machine.AddChipWriteObserver(
        [this](pc::Nanoseconds t, uint16_t port, uint8_t value) { chip_logs_->OnPortWrite(t, port, value); });
  }
}

void Outputs::OnFrame(const pc::Frame& frame) {
  if (!failure_.empty()) return;
  if (!frames_dir_.empty()) {
    const std::string path = frames_dir_ + "/" + FrameFileName(frame.index);
    if (!WriteFramePng(path, frame, *scratch_)) Fail("the frame", path, std::strerror(errno));
  }
  // The encoder gone means nothing more can be recorded.
  if (recorder_.Active() && !recorder_.AddFrame(frame)) Fail("the recording", record_path_, EncoderStopped("frames"));
}

void Outputs::OnSound(const int16_t* samples, size_t count) {
  tail_.Add(samples, count, [this](const int16_t* s, size_t n) { WriteSound(s, n); });
}

void Outputs::WriteSound(const int16_t* samples, size_t count) {
  if (!failure_.empty()) return;
  if (wav_.IsOpen() && !wav_.Append(samples, count)) Fail("the sound file", wav_path_, wav_.Error());
  if (recorder_.Active() && !recorder_.AddAudio(samples, count)) {
    Fail("the recording", record_path_, EncoderStopped("sound"));
  }
}

const std::string& Outputs::Failure() {
  // The trace fails inside the program's own hardware access; it is looked at here.
  if (!trace_.Error().empty()) Fail("the trace file", trace_path_, trace_.Error());
  // The logs fail as the chip is written, or as soon as the run is longer than they hold.
  if (!vgm_.Error().empty()) Fail("the VGM log", vgm_path_, vgm_.Error());
  if (!dro_.Error().empty()) Fail("the DRO log", dro_path_, dro_.Error());
  return failure_;
}

const std::string& Outputs::Finish(const pc::Machine& machine) {
  tail_.Finish(fade_the_end_, [this](const int16_t* s, size_t n) { WriteSound(s, n); });
  if (!trace_.Close()) Fail("the trace file", trace_path_, trace_.Error());
  if (wav_.IsOpen() && !wav_.Close()) Fail("the sound file", wav_path_, wav_.Error());
  if (recorder_.Active()) {
    std::string error;
    if (!recorder_.Finish(error) && failure_.empty()) failure_ = "the recording " + record_path_ + " failed: " + error;
  }
  // The logs end where the run ends, the kit's stop included.
  if (vgm_.IsOpen() && !vgm_.Finish(machine.Now())) Fail("the VGM log", vgm_path_, vgm_.Error());
  if (dro_.IsOpen() && !dro_.Finish(machine.Now())) Fail("the DRO log", dro_path_, dro_.Error());
  std::string error;
  const bool dumped = screen_dump_stream_ != nullptr
                          ? WriteScreenDump(std::exchange(screen_dump_stream_, nullptr), machine, error)
                          : WriteScreenDump(screen_dump_path_, machine, error);
  if (!screen_dump_path_.empty() && !dumped) {
    Fail("the screen dump", screen_dump_path_, error);
  }
  return failure_;
}

int RunCore::OpenOutputs() {
  auto outputs = std::make_unique<Outputs>();
  std::optional<int> break_status;
  const std::string error = outputs->Open(options_, settings_.record_preset, [&] {
    if (break_poll_ && !break_status) break_status = break_poll_();
    return break_status.has_value();
  });
  if (!error.empty()) {
    Report(error);
    return break_status.value_or(exit_status::kBadUsage);
  }
  outputs->Attach(*machine_);
  files_ = std::move(outputs);
  return exit_status::kOk;
}

}  // namespace host
