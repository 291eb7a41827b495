// The sound card's output on the host's audio device: the chip's 49,716 Hz mono samples
// queued as they are rendered, SDL converting them to whatever the device runs at.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/clock.h"

namespace host {

class SdlAudio {
 public:
  SdlAudio() = default;
  ~SdlAudio() { Close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default device at the chip's rate; on failure `error` says why.
  bool Open(int volume_percent, std::string& error);
  bool IsOpen() const { return device_ != 0; }
  // Queues the samples (scaled by the volume) and returns how much sound is queued
  // afterwards. A queue that ran dry, or grew far beyond its band, starts again from
  // the normal latency.
  pc::Nanoseconds Queue(const int16_t* samples, size_t count);
  // Silences the device at once, dropping what is queued.
  void Stop();
  void Close();

 private:
  pc::Nanoseconds Queued() const;
  void QueueSilence(pc::Nanoseconds duration);

  SDL_AudioDeviceID device_ = 0;
  int volume_ = 100;
  bool started_ = false;
  std::vector<int16_t> scratch_;
};

}  // namespace host
