// The files a run writes, attached to the machine as its observers: the trace, the
// frames, the sound, a recording, the chip's register logs, and the screen dump at the
// end. The first write error is kept as one message naming the file and the system's
// reason, and every other file that then fails too is named in it; the run core stops
// the run on the first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/capture/chip_log_capture.h"
#include "host/capture/dro_writer.h"
#include "host/capture/sound_tail.h"
#include "host/capture/output_file.h"
#include "host/capture/trace_file.h"
#include "host/capture/vgm_writer.h"
#include "host/capture/video_recorder.h"
#include "host/capture/wav_writer.h"
#include "host/run/options.h"
#include "host/run/run_files.h"
#include "pc/machine.h"

namespace host {

class Outputs final : public RunFiles {
 public:
  Outputs() = default;
  ~Outputs() override;
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;

  // Checks that no two outputs share a file, then opens every one the options ask for.
  // Returns the message for the first that cannot be opened, or empty.
  // A FIFO waits for its reader until `give_up` says otherwise.
  std::string Open(const Options& options, const std::string& record_preset, const GiveUp& give_up);
  void Attach(pc::Machine& machine);
  const std::string& Failure() override;
  // Completes every file once the run is over (the screen dump is written now), and
  // returns Failure().
  const std::string& Finish(const pc::Machine& machine) override;
  void MusicStoppedByTheEnd() override { fade_the_end_ = true; }

 private:
  void OpenScreenDump(const GiveUp& give_up);
  void OnFrame(const pc::Frame& frame);
  void OnSound(const int16_t* samples, size_t count);
  void WriteSound(const int16_t* samples, size_t count);
  void Fail(const std::string& what, const std::string& path, const std::string& reason);
  std::string EncoderStopped(const char* what) const;  // the reason, with ffmpeg's own

  std::string trace_path_, frames_dir_, screen_dump_path_, wav_path_, record_path_, vgm_path_, dro_path_;
  FileTrace trace_;
  WavWriter wav_;
  VideoRecorder recorder_;
  VgmWriter vgm_;
  DroWriter dro_;
  std::unique_ptr<ChipLogCapture> chip_logs_;
  SoundTail tail_;  // the sound's last 10 ms, faded out when the music is cut short
  bool fade_the_end_ = false;
  std::unique_ptr<pc::RgbImage> scratch_ = std::make_unique<pc::RgbImage>();
  FILE* screen_dump_stream_ = nullptr;  // a screen dump that is no plain file, held open
  std::string failure_;
  std::vector<std::string> failed_paths_;  // each named once in failure_
};

}  // namespace host
