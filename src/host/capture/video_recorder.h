// --record: every frame at 70.086 fps, sharp-scaled to 1440 x 1080, and the sound, into
// an H.264 + AAC MP4 made by the ffmpeg program. The frames go to ffmpeg through a pipe
// as they come; the sound is kept in a WAV file beside the output and joined with the
// video when the run ends, so neither stream can hold the other up.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "host/picture/scaling.h"
#include "host/capture/wav_writer.h"
#include "pc/vga/frame.h"
#include "pc/vga/monitor.h"
#include "pc/vga/vga_timing.h"

namespace host {

// The program started for encoding, found on PATH.
constexpr const char* kFfmpegProgram = "ffmpeg";

// Frames per second as a fraction: the mode 13h dot clock over the dots of a frame
// (the text modes differ by a few millionths, far below a frame over any run).
constexpr int64_t kVideoRateGcd = std::gcd(pc::kRasterMode13h.dot_clock_hz, pc::kRasterMode13h.DotsPerFrame());
constexpr int64_t kVideoRateNumerator = pc::kRasterMode13h.dot_clock_hz / kVideoRateGcd;
constexpr int64_t kVideoRateDenominator = pc::kRasterMode13h.DotsPerFrame() / kVideoRateGcd;

// Part of a picture of 32-bit pixels (0x00RRGGBB; even width and height) into 8-bit
// YUV 4:2:0 with the HD colour matrix (BT.709, limited range): the Y plane, then U and V
// at half size, chroma from the average of each 2 x 2 block. `area` is widened to even
// bounds. What the encoder takes, so ffmpeg need not convert.
void XrgbToYuv420(const uint32_t* pixels, Size size, Rect area, uint8_t* yuv);

class VideoRecorder {
 public:
  VideoRecorder() = default;
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Starts ffmpeg for `path`: an MP4, or for a name ending in .webp an animated WebP
  // picture of half the frames at 640 x 480, without sound (a preview). On failure
  // `error` says why (ffmpeg missing, the folder not writable) and nothing is left behind.
  // `preset` is the encoder's speed against size: a window run needs one that keeps up
  // with real time.
  bool Start(const std::string& path, const std::string& preset, std::string& error);
  bool Active() const { return encoder_ != -1; }
  // Frames before `t` (virtual time) are left out, and the sound with them.
  void SetStartTime(pc::Nanoseconds t) { start_time_ = t; }
  // The frames of the run, every one, in order. False once writing has failed.
  bool AddFrame(const pc::Frame& frame);
  // The run's sound from power-on, in order.
  bool AddAudio(const int16_t* samples, size_t count);
  // Ends the video, joins it with the sound into the output file and removes the parts.
  // On failure `error` says why, with ffmpeg's own last message.
  bool Finish(std::string& error);
  // The last line ffmpeg wrote on its standard error (kept, not shown), or empty.
  std::string EncoderMessage() const;

  // The ffmpeg command lines, for a given output and its parts.
  static bool IsAnimation(const std::string& path);
  // The files written beside `path` while recording, removed at the end.
  static std::vector<std::string> PartNames(const std::string& path);
  static std::vector<std::string> EncoderArguments(const std::string& video_part, const std::string& preset);
  static std::vector<std::string> AnimationArguments(const std::string& picture_part);
  static std::vector<std::string> MuxerArguments(const std::string& video_part, const std::string& sound_part,
                                                 const std::string& output);

 private:
  bool WriteAll(const uint8_t* data, size_t size);
  void Abandon();
  int MessagesFd() const;
  std::string EncoderReason() const;  // " (its message)", or empty
  void CloseMessages();

  std::string path_;
  std::string video_part_;
  std::string sound_part_;
  pid_t encoder_ = -1;
  FILE* messages_ = nullptr;  // ffmpeg's standard error
  int pipe_ = -1;
  bool animation_ = false;
  pc::Nanoseconds start_time_ = 0;
  bool failed_ = false;
  bool first_frame_seen_ = false;
  int64_t samples_before_first_frame_ = 0;
  int64_t samples_to_skip_ = 0;
  WavWriter sound_;
  // Each frame is drawn over the last, only where it changed, and only that part is
  // converted again: most of a frame is the same black sky as before.
  DirtySharpScaler scaler_;
  PackedPicture picture_;  // the frame last added
  std::vector<uint32_t> canvas_;
  std::vector<uint8_t> yuv_;
  std::vector<Rect> drawn_;
};

}  // namespace host
