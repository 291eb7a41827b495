// The page's report of a run, for tests that compare it with the headless program: one
// line per frame, "frame <index> <crc32>", then "audio <samples> <crc32>" and
// "exit <code>". A frame's checksum covers the bytes its headless PNG holds: for mode
// 13h the 320 x 200 palette indices and then the 768 palette bytes, for text the
// 720 x 400 RGB picture. The sound's covers the samples as the WAV holds them (s16le).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/capture/crc32.h"
#include "host/capture/sound_tail.h"
#include "pc/vga/frame.h"
#include "pc/vga/monitor.h"

namespace host::web {

uint32_t FrameChecksum(const pc::Frame& frame, pc::RgbImage& scratch);

class RunReport {
 public:
  void AddFrame(const pc::Frame& frame);
  void AddSound(const int16_t* samples, size_t count);
  // The whole report, ending with the exit line; the sound's last 10 ms faded to silence
  // when the run's end stopped the music, as in the program's WAV.
  std::string Finish(int exit_code, bool music_stopped_by_the_end = false);

 private:
  void FoldSound(const int16_t* samples, size_t count);

  std::string lines_;
  host::SoundTail tail_;
  Crc32 sound_;
  int64_t samples_ = 0;
  pc::RgbImage scratch_;
  // The last picture and its checksum: the text screen seldom changes from frame to frame.
  std::unique_ptr<pc::Picture> last_ = std::make_unique<pc::Picture>();
  uint32_t last_checksum_ = 0;
  bool have_last_ = false;
};

}  // namespace host::web
