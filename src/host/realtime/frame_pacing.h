// The arithmetic of real-time pacing (real_time_pacer.h puts it together): virtual time
// follows the host's clock, frames are shown at the rate the display can take, and a
// stalled host picks up where it is instead of racing through the frames it missed. Pure
// arithmetic on nanosecond counts, no clocks read here.
#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace host {

// Which of the 70.086 Hz frames to show on a display of `refresh_hz`. At 70 Hz or more,
// or when the rate is unknown (0: variable refresh, or nothing reported), every frame
// shows. Below, frames are picked by the display's own slots in virtual time: the first
// frame falling in each 1/refresh slot shows, so on 60 Hz six of every seven frames show,
// evenly spread.
class PresentCadence {
 public:
  static constexpr int kEveryFrameFromHz = 70;

  explicit PresentCadence(int refresh_hz = 0) { SetRefresh(refresh_hz); }
  void SetRefresh(int refresh_hz);
  int Refresh() const { return refresh_hz_; }
  bool ShouldPresent(pc::Nanoseconds virtual_time);

 private:
  int refresh_hz_ = 0;
  bool have_slot_ = false;
  int64_t last_slot_ = 0;
};

// Maps virtual time onto the host's clock. Due() gives the clock's time at which a
// frame's virtual time is reached; a frame found more than kStallLimit late (the host was
// suspended, the process stopped) moves the mapping to now, so the run resumes from
// there without a burst of catch-up frames.
class ClockMapping {
 public:
  static constexpr pc::Nanoseconds kStallLimit = 250'000'000;

  // The clock's time at which the frame at `virtual_time` is due. The first call anchors
  // virtual time to `now`.
  pc::Nanoseconds Due(pc::Nanoseconds now, pc::Nanoseconds virtual_time);
  // The clock's time at which `virtual_time` is reached by the mapping as it stands,
  // without anchoring or moving it.
  pc::Nanoseconds At(pc::Nanoseconds virtual_time) const { return virtual_time + offset_; }
  // Moves every later due time by `delta` (positive: virtual time runs slower).
  void Shift(pc::Nanoseconds delta) { offset_ += delta; }
  int64_t Resyncs() const { return resyncs_; }

 private:
  bool anchored_ = false;
  pc::Nanoseconds offset_ = 0;  // the clock's time minus virtual time
  int64_t resyncs_ = 0;
};

// A frame this far behind its due time is not shown: the host is catching up.
constexpr pc::Nanoseconds kLateFrameNs = 15'000'000;

// The sound card's clock is not the host's clock: the audio queue, measured just after
// each frame's samples went in, keeps virtual time in step with it. Returns the shift for
// the clock mapping, a sixteenth of the queue's distance from its target (positive, so
// slower, when sound piles up; negative when it runs low), at most 5 % of a frame either
// way: a sound card a few per cent off the host's clock is followed without underruns.
constexpr pc::Nanoseconds kAudioQueueTargetNs = 45'000'000;
constexpr pc::Nanoseconds kAudioTrimMaxNs = 700'000;
pc::Nanoseconds AudioTrim(pc::Nanoseconds queued_after_frame);

}  // namespace host
