/*
 * Picks frames by display slot, maps virtual time to the host's clock through one stored offset,
 * and turns the audio queue's fill into a bounded shift.
 */
#include "host/realtime/frame_pacing.h"

#include <algorithm>

namespace host {

void PresentCadence::SetRefresh(int refresh_hz) {
  refresh_hz_ = refresh_hz < 0 ? 0 : refresh_hz;
  // Slot numbers counted at different rates don't compare, so the old one is dropped.
  have_slot_ = false;
}

bool PresentCadence::ShouldPresent(pc::Nanoseconds virtual_time) {
  if (refresh_hz_ == 0 || refresh_hz_ >= kEveryFrameFromHz) return true;
  // Slot k of the display covers [k / refresh, (k + 1) / refresh) seconds of virtual time.
  const int64_t slot = pc::CyclesAt(virtual_time, refresh_hz_);
  if (have_slot_ && slot == last_slot_) return false;
  have_slot_ = true;
  last_slot_ = slot;
  return true;
}

pc::Nanoseconds ClockMapping::Due(pc::Nanoseconds now, pc::Nanoseconds virtual_time) {
  if (!anchored_) {
    anchored_ = true;
    offset_ = now - virtual_time;
  }
  pc::Nanoseconds due = virtual_time + offset_;
  // Smaller delays keep the offset, so later frames catch up.
  if (now - due > kStallLimit) {
    offset_ = now - virtual_time;
    due = now;
    ++resyncs_;
  }
  return due;
}

pc::Nanoseconds AudioTrim(pc::Nanoseconds queued_after_frame) {
  // A 53 ms queue gives 0.5 ms; from 11.2 ms off target the clamp holds it at 0.7 ms.
  const pc::Nanoseconds trim = (queued_after_frame - kAudioQueueTargetNs) / 16;
  return std::clamp(trim, -kAudioTrimMaxNs, kAudioTrimMaxNs);
}

}  // namespace host
