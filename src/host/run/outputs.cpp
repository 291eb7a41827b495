#include "host/run/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "host/capture/png_writer.h"
#include "intro/assets/board.h"
#include "intro/assets/song_image.h"
#include "host/capture/screen_dump.h"
#include "host/board/board.h"
#include "host/run/output_files.h"
#include "host/run/run_core.h"

namespace host {

namespace {

// Made by opening for appending, so an existing file stays as it is until the run ends.
bool CanWriteFile(const std::string& path, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::fclose(f);
  return true;
}

}  // namespace

std::string Outputs::EncoderStopped(const char* what) const {
  const std::string message = recorder_.EncoderMessage();
  return std::string(kFfmpegProgram) + " stopped taking " + what + (message.empty() ? "" : " (" + message + ")");
}

void Outputs::Fail(const std::string& what, const std::string& path, const std::string& reason) {
  if (failure_.empty()) failure_ = "cannot write " + what + " " + path + ": " + reason;
}

std::string Outputs::Open(const Options& options, const std::string& record_preset) {
  const std::string shared = FindSharedFile({{"--trace", options.trace_path},
                                             {"--screen-dump", options.screen_dump_path},
                                             {"--wav", options.wav_path},
                                             {"--record", options.record_path},
                                             {"--vgm", options.vgm_path},
                                             {"--dro", options.dro_path},
                                             {"--board", options.board_path},
                                             {"--board's song", options.board ? options.board->song_path : ""}},
                                            {"--frames", options.frames_dir});
  if (!shared.empty()) return shared;
  trace_path_ = options.trace_path;
  frames_dir_ = options.frames_dir;
  screen_dump_path_ = options.screen_dump_path;
  wav_path_ = options.wav_path;
  record_path_ = options.record_path;
  vgm_path_ = options.vgm_path;
  dro_path_ = options.dro_path;
  std::string error;
  if (!trace_path_.empty() && !trace_.Open(trace_path_)) Fail("the trace file", trace_path_, trace_.Error());
  if (failure_.empty() && !wav_path_.empty() && !wav_.Open(wav_path_, pc::Opl2::kSampleRateHz)) {
    Fail("the sound file", wav_path_, wav_.Error());
  }
  if (failure_.empty() && !screen_dump_path_.empty() && !CanWriteFile(screen_dump_path_, error)) {
    Fail("the screen dump", screen_dump_path_, error);
  }
  if (failure_.empty() && !frames_dir_.empty() && !PrepareFramesFolder(frames_dir_, error)) {
    Fail("frames into the folder", frames_dir_, error);
  }
  // A board's own song is named by its file, the year left open.
  const bool own_song = options.board && !options.board->song.empty();
  const std::string title = own_song ? std::filesystem::path(options.board->song_file).stem().string() : std::string(kSongTitle);
  if (failure_.empty() && !vgm_path_.empty() &&
      !vgm_.Open(vgm_path_, {title, "bbsintro", own_song ? std::string() : std::string(kIntroYear)})) {
    Fail("the VGM log", vgm_path_, std::strerror(errno));
  }
  if (failure_.empty() && !dro_path_.empty() && !dro_.Open(dro_path_)) {
    Fail("the DRO log", dro_path_, std::strerror(errno));
  }
  recorder_.SetStartTime(options.record_from);
  if (failure_.empty() && !record_path_.empty() && !recorder_.Start(record_path_, record_preset, error)) {
    failure_ = error;
  }
  return failure_;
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
    machine.AddChipWriteObserver([this, &machine](pc::Nanoseconds t, uint16_t port, uint8_t value) {
      chip_logs_->OnPortWrite(t, port, value, machine.MusicRow());
    });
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
  if (!screen_dump_path_.empty() && !WriteScreenDump(screen_dump_path_, machine, error)) {
    Fail("the screen dump", screen_dump_path_, error);
  }
  return failure_;
}

int RunCore::OpenOutputs() {
  auto outputs = std::make_unique<Outputs>();
  const std::string error = outputs->Open(options_, settings_.record_preset);
  if (!error.empty()) {
    Report(error);
    return exit_status::kBadUsage;
  }
  outputs->Attach(*machine_);
  files_ = std::move(outputs);
  return exit_status::kOk;
}

}  // namespace host
