// The pacer every real-time host runs its frames by: the window on the wall clock, the
// page on the browser's. Per frame it waits until the frame's virtual time is due on the
// host's clock, follows the sound queue's fill so that the sound card's clock sets the
// pace in the long run, and tells whether the frame is shown: the display takes one in
// its slot and the frame is not late. A host supplies only its clock and its wait, and
// after each frame's sound went in, the queue's fill.
#pragma once

#include <cstdint>

#include "host/realtime/frame_pacing.h"
#include "pc/clock.h"

namespace host {

// The host's clock and its way of waiting on it. Any clock will do that counts
// nanoseconds forwards from any origin.
class PacingClock {
 public:
  virtual ~PacingClock() = default;
  virtual pc::Nanoseconds Now() = 0;
  // Returns once Now() has reached `when`, at once when it already has; a host may
  // return earlier (a break arrived) or do its own work meanwhile (the page gives the
  // browser its turn, so it is called for every frame, late ones too).
  virtual void WaitUntil(pc::Nanoseconds when) = 0;
};

class RealTimePacer {
 public:
  explicit RealTimePacer(PacingClock& clock) : clock_(clock) {}

  // Waits until the frame at `virtual_time` is due. The first frame is due at once and
  // anchors virtual time to the clock.
  void WaitFor(pc::Nanoseconds virtual_time);
  // The waited-for frame's sound is queued, and the queue now holds `queued` of sound:
  // later frames come due a little later when sound piles up, earlier when it runs low.
  // A host without sound never calls it.
  void SoundQueued(pc::Nanoseconds queued);
  // Whether the waited-for frame is shown: the display takes a frame in its slot now,
  // and the frame is less than kLateFrameNs behind (a host catching up skips it).
  bool ShowFrame();
  // Whether a later frame at `virtual_time` is due by the clock's time `when`, on the
  // mapping as it stands after the waited-for frame's sound. A host that draws one
  // picture per display refresh draws the waited-for frame only when the next one is not
  // due by that refresh: so every refresh shows the newest frame due, and no frame is
  // drawn that a refresh never shows.
  bool DueBy(pc::Nanoseconds virtual_time, pc::Nanoseconds when) const { return mapping_.At(virtual_time) <= when; }

  // The display's refresh rate in Hz, 0 when unknown or variable; the same rate again
  // changes nothing.
  void SetRefresh(int refresh_hz);
  int Refresh() const { return cadence_.Refresh(); }
  // How often a stall moved the mapping of virtual time onto the clock.
  int64_t Resyncs() const { return mapping_.Resyncs(); }

 private:
  PacingClock& clock_;
  ClockMapping mapping_;
  PresentCadence cadence_;
  pc::Nanoseconds virtual_time_ = 0;  // of the frame waited for last
  pc::Nanoseconds due_ = 0;           // ... and when it was due on the clock
};

}  // namespace host
