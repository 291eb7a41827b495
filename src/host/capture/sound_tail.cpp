#include "host/capture/sound_tail.h"

namespace host {

void SoundTail::Add(const int16_t* samples, size_t count, const Sink& out) {
  const size_t total = held_.size() + count;
  if (total <= kFadeSamples) {
    held_.insert(held_.end(), samples, samples + count);
    return;
  }
  size_t emit = total - kFadeSamples;
  if (emit >= held_.size()) {
    // Everything held goes, and the new samples but their last kFadeSamples.
    if (!held_.empty()) out(held_.data(), held_.size());
    emit -= held_.size();
    if (emit > 0) out(samples, emit);
    held_.assign(samples + emit, samples + count);
    return;
  }
  out(held_.data(), emit);
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(emit));
  held_.insert(held_.end(), samples, samples + count);
}

void SoundTail::Finish(bool fade, const Sink& out) {
  if (fade) {
    // A straight ramp over the tail's own length (kFadeSamples, or less when the whole
    // run is shorter): from the first held sample as it is to zero at the last.
    const int64_t last = static_cast<int64_t>(held_.size()) - 1;
    for (int64_t i = 0; i <= last; ++i) {
      int16_t& sample = held_[static_cast<size_t>(i)];
      sample = last == 0 ? int16_t{0} : static_cast<int16_t>(sample * (last - i) / last);
    }
  }
  if (!held_.empty()) out(held_.data(), held_.size());
  held_.clear();
}

}  // namespace host
