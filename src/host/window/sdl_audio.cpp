#include "host/window/sdl_audio.h"

#include <algorithm>

#include "host/window/sdl_quiet_stderr.h"
#include "pc/opl2/opl2.h"

namespace host {

namespace {

constexpr pc::Nanoseconds kStartLatencyNs = 30'000'000;
// Far beyond the pacing band: the device stopped taking sound for a while.
constexpr pc::Nanoseconds kRunawayQueueNs = 200'000'000;
// About 21 ms at the chip's rate: the device's thread wakes 48 times a second, not 97,
// and the queue's target still holds two of its pulls.
constexpr int kDeviceBufferSamples = 1024;

pc::Nanoseconds SamplesToNs(int64_t samples) {
  return samples * pc::kNanosecondsPerSecond / pc::Opl2::kSampleRateHz;
}

}  // namespace


bool SdlAudio::Open(int volume_percent, std::string& error) {
  volume_ = std::clamp(volume_percent, 0, 100);
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(pc::Opl2::kSampleRateHz);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBufferSamples;
  want.callback = nullptr;  // samples are queued
  // No changes allowed: SDL converts the chip's format to the device's.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  QueueSilence(kStartLatencyNs);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

pc::Nanoseconds SdlAudio::Queued() const {
  return SamplesToNs(static_cast<int64_t>(SDL_GetQueuedAudioSize(device_) / sizeof(int16_t)));
}

void SdlAudio::QueueSilence(pc::Nanoseconds duration) {
  const size_t count = static_cast<size_t>(pc::CyclesAt(duration, pc::Opl2::kSampleRateHz));
  scratch_.assign(count, 0);
  SDL_QueueAudio(device_, scratch_.data(), static_cast<Uint32>(count * sizeof(int16_t)));
}

pc::Nanoseconds SdlAudio::Queue(const int16_t* samples, size_t count) {
  if (device_ == 0) return 0;
  const pc::Nanoseconds before = Queued();
  if (started_ && before == 0) {
    // The device ran dry: the gap is already heard; start again with room to spare.
    QueueSilence(kStartLatencyNs);
  } else if (before > kRunawayQueueNs) {
    SDL_ClearQueuedAudio(device_);
    QueueSilence(kStartLatencyNs);
  }
  started_ = true;
  if (count > 0) {
    scratch_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      // At most 100 %, so the product never leaves the 16-bit range.
      scratch_[i] = static_cast<int16_t>(samples[i] * volume_ / 100);
    }
    SDL_QueueAudio(device_, scratch_.data(), static_cast<Uint32>(scratch_.size() * sizeof(int16_t)));
  }
  return Queued();
}

void SdlAudio::Stop() {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, 1);
  SDL_ClearQueuedAudio(device_);
}

void SdlAudio::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace host
