/*
 * Works out when frames start and what status the beam's position gives, from two timing segments:
 * old_ up to the latest mode change and current_ from it on. Lookup caches the frame that holds t,
 * and the time queries call it before they use the cached bounds. ChangeMode rewrites the segments
 * and empties the cache.
 */
#include "pc/vga_timing.h"

namespace pc {

VgaTiming::VgaTiming(RasterMode mode)
    // Power-on finds the beam at the top of the picture; the first retrace is 412 lines on.
    : old_{mode, 0, TimeOfCycle(kRetraceStartLine * mode.DotsPerLine(), mode.dot_clock_hz)},
      current_(old_) {}

const VgaTiming::Segment& VgaTiming::SegmentFor(int64_t frame) const {
  return frame >= current_.first_frame ? current_ : old_;
}

const VgaTiming::Segment& VgaTiming::SegmentAtTime(Nanoseconds t) const {
  return t >= current_.first_time ? current_ : old_;
}

Nanoseconds VgaTiming::FrameStart(int64_t n) const {
  const Segment& s = SegmentFor(n);
  const int64_t dpf = s.mode.DotsPerFrame();
  if (n >= s.first_frame) return s.first_time + EventTime(n - s.first_frame, dpf, s.mode.dot_clock_hz);
  return s.first_time - EventTime(s.first_frame - n, dpf, s.mode.dot_clock_hz);
}

void VgaTiming::Lookup(Nanoseconds t) const {
  // Frame -2 marks the cache as empty, since -1 is a real answer: the time before the first
  // retrace.
  if (cache_.frame != -2 && t >= cache_.start && t < cache_.next_start) return;
  int64_t k = -1;
  {
    const Segment& s = SegmentAtTime(t);
    // With kRasterText the first retrace comes at about 13.09 ms and a frame lasts about 14.27 ms,
    // so frame -1 starts near -1.18 ms and covers time 0.
    if (t < s.first_time) {
      k = s.first_frame - 1;
    } else {
      const int64_t i = FirstEventAtOrAfter(t - s.first_time, s.mode.DotsPerFrame(), s.mode.dot_clock_hz);
      k = s.first_frame + i;
      // The search gives the frame at or after t; unless that one starts exactly at t, the frame
      // before it holds t.
      if (FrameStart(k) != t) --k;
    }
  }
  cache_.frame = k;
  cache_.start = FrameStart(k);
  cache_.next_start = FrameStart(k + 1);
}

int64_t VgaTiming::FrameAt(Nanoseconds t) const {
  Lookup(t);
  return cache_.frame;
}

const RasterMode& VgaTiming::ModeAt(Nanoseconds t) const { return SegmentFor(FrameAt(t)).mode; }

uint8_t VgaTiming::StatusAtDots(const RasterMode& mode, int64_t dots_since_retrace) {
  const int64_t lines_since = dots_since_retrace / mode.DotsPerLine();
  const int64_t char_in_line = (dots_since_retrace % mode.DotsPerLine()) / mode.dots_per_char;
  const int64_t line = (kRetraceStartLine + lines_since) % RasterMode::kLinesPerFrame;
  uint8_t status = 0;
  if (line >= kActiveLines || char_in_line >= kActiveChars) status |= 0x01;  // display disabled
  if (lines_since < kRetraceLines) status |= 0x08;                          // vertical retrace
  return status;
}

uint8_t VgaTiming::InputStatus(Nanoseconds t) const {
  Lookup(t);
  const RasterMode& mode = SegmentFor(cache_.frame).mode;
  return StatusAtDots(mode, CyclesAt(t - cache_.start, mode.dot_clock_hz));
}

Nanoseconds VgaTiming::NextStatusChange(Nanoseconds t) const {
  Lookup(t);
  const RasterMode& mode = SegmentFor(cache_.frame).mode;
  const Nanoseconds frame_start = cache_.start;
  const Nanoseconds next_frame = cache_.next_start;
  int64_t dots = CyclesAt(t - frame_start, mode.dot_clock_hz);
  const uint8_t now = StatusAtDots(mode, dots);
  const int64_t dpl = mode.DotsPerLine();
  const int64_t blank_from = kActiveChars * mode.dots_per_char;
  for (;;) {
    const int64_t line_start = dots - dots % dpl;
    const int64_t boundary = (dots - line_start < blank_from) ? line_start + blank_from : line_start + dpl;
    const Nanoseconds when = frame_start + TimeOfCycle(boundary, mode.dot_clock_hz);
    if (when >= next_frame) return next_frame;  // the retrace bit rises there
    // A boundary need not change the status: with nine-dot characters, dots 720, 900 and 1620 all
    // leave 09h as it was, and dot 1800 ends the retrace.
    if (StatusAtDots(mode, boundary) != now) return when;
    dots = boundary;
  }
}

void VgaTiming::ChangeMode(RasterMode mode, Nanoseconds t) {
  ++version_;
  cache_.frame = -2;
  if (current_.first_time > t) {  // a change still waiting for its retrace: replace it
    // The frame number and time of the change stay as the old timing set them; only the frames
    // from there on are retimed.
    current_.mode = mode;
    cache_.frame = -2;
    return;
  }
  const int64_t next = FrameAt(t) + 1;
  const Nanoseconds when = FrameStart(next);
  old_ = current_;
  current_ = Segment{mode, next, when};
  cache_.frame = -2;
}

}  // namespace pc
