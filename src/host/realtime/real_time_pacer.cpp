#include "host/realtime/real_time_pacer.h"

#include <algorithm>

namespace host {

void RealTimePacer::WaitFor(pc::Nanoseconds virtual_time) {
  virtual_time_ = virtual_time;
  due_ = mapping_.Due(clock_.Now(), virtual_time);
  clock_.WaitUntil(due_);
}

void RealTimePacer::SoundQueued(pc::Nanoseconds queued) { mapping_.Shift(AudioTrim(queued)); }

bool RealTimePacer::ShowFrame() {
  // The display's slot is taken even by a late frame, so not redundant in this order: a
  // frame on time in the same slot after it is not shown either.
  const bool display_takes_it = cadence_.ShouldPresent(virtual_time_);
  return display_takes_it && clock_.Now() - due_ < kLateFrameNs;
}

void RealTimePacer::SetRefresh(int refresh_hz) {
  // Not redundant: setting the rate starts the display's slots afresh, which would show
  // a second frame in the slot just shown.
  const int hz = std::max(refresh_hz, 0);
  if (hz != cadence_.Refresh()) cadence_.SetRefresh(hz);
}

}  // namespace host
