#include "pc/vga/vga_timing.h"

#include <algorithm>

namespace pc {

uint8_t StatusAtDots(const RasterMode& mode, int64_t dots_since_retrace) {
  const int64_t lines_since = dots_since_retrace / mode.DotsPerLine();
  const int64_t char_in_line = (dots_since_retrace % mode.DotsPerLine()) / mode.dots_per_char;
  const int64_t line = (kRetraceStartLine + lines_since) % RasterMode::kLinesPerFrame;
  uint8_t status = 0;
  if (line >= kActiveLines || char_in_line >= kActiveChars) status |= 0x01;  // display disabled
  if (lines_since < kRetraceLines) status |= 0x08;                          // vertical retrace
  return status;
}

// The status can change only where a line starts or its blanking begins. At time t the
// beam has run CyclesAt(t - frame start) dots, which reaches dot b exactly from
// TimeOfCycle(b) on; so an edge's offset is TimeOfCycle of its dot.
StatusEdges StatusEdges::For(const RasterMode& mode) {
  StatusEdges e;
  const int64_t dpl = mode.DotsPerLine();
  const int64_t blank_from = kActiveChars * mode.dots_per_char;
  e.from[0] = 0;
  e.status[0] = StatusAtDots(mode, 0);
  e.count = 1;
  for (int64_t line = 0; line < RasterMode::kLinesPerFrame; ++line) {
    for (const int64_t dot : {line * dpl, line * dpl + blank_from}) {
      const uint8_t status = StatusAtDots(mode, dot);
      if (status == e.status[e.count - 1]) continue;
      e.from[e.count] = static_cast<uint32_t>(TimeOfCycle(dot, mode.dot_clock_hz));
      e.status[e.count] = status;
      ++e.count;
    }
  }
  return e;
}

VgaTiming::VgaTiming(RasterMode mode)
    // Power-on finds the beam at the top of the picture; the first retrace is 412 lines on.
    : old_{mode, 0, TimeOfCycle(kRetraceStartLine * mode.DotsPerLine(), mode.dot_clock_hz), StatusEdges::For(mode)},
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
  if (found_.Holds(t)) return;
  int64_t k = -1;
  {
    const Segment& s = SegmentAtTime(t);
    if (t < s.first_time) {
      k = s.first_frame - 1;
    } else {
      const int64_t i = FirstEventAtOrAfter(t - s.first_time, s.mode.DotsPerFrame(), s.mode.dot_clock_hz);
      k = s.first_frame + i;
      if (FrameStart(k) != t) --k;
    }
  }
  found_.frame = k;
  found_.start = FrameStart(k);
  found_.next_start = FrameStart(k + 1);
  found_.current_segment = k >= current_.first_frame;
}

int64_t VgaTiming::FrameAt(Nanoseconds t) const {
  Lookup(t);
  return found_.frame;
}

const RasterMode& VgaTiming::ModeAt(Nanoseconds t) const { return SegmentFor(FrameAt(t)).mode; }

int VgaTiming::EdgeAt(Nanoseconds t) const {
  const StatusEdges& e = Edges();
  // A frame is about 14.3 ms long, so the offset fits the table's 32 bits.
  const uint32_t offset = static_cast<uint32_t>(t - found_.start);
  const auto end = e.from.begin() + e.count;
  return static_cast<int>(std::upper_bound(e.from.begin(), end, offset) - e.from.begin()) - 1;
}

uint8_t VgaTiming::InputStatus(Nanoseconds t) const {
  Lookup(t);
  return Edges().status[static_cast<size_t>(EdgeAt(t))];
}

// The last edge's status holds to the next frame, where the retrace bit rises.
Nanoseconds VgaTiming::NextStatusChange(Nanoseconds t) const {
  Lookup(t);
  const StatusEdges& e = Edges();
  const int i = EdgeAt(t);
  return i + 1 < e.count ? found_.start + e.from[static_cast<size_t>(i + 1)] : found_.next_start;
}

void VgaTiming::SpansOfFrame(Nanoseconds t, FrameSpans& spans) const {
  Lookup(t);
  const StatusEdges& e = Edges();
  // Frames of one mode share their statuses: only the ends are new.
  const bool same_statuses = spans.version == version_ && spans.current_segment == found_.current_segment;
  spans.start = found_.start;
  spans.next_start = found_.next_start;
  spans.version = version_;
  spans.current_segment = found_.current_segment;
  spans.count = e.count;
  spans.cut_span = -1;
  // Taken into locals, so that the loops see nothing their stores could change and run
  // vectorised.
  const Nanoseconds start = found_.start;
  const int count = e.count;
  Nanoseconds* const end = spans.ends_and_statuses.data();
  for (int i = 0; i + 1 < count; ++i) end[i] = start + e.from[i + 1];
  end[count - 1] = found_.next_start;
  std::fill(end + count, end + FrameSpans::kSlots, FrameSpans::kBeforeAnyTime);
  if (same_statuses) return;
  Nanoseconds* const status = end + FrameSpans::kSlots;
  const uint8_t* const statuses = e.status.data();
  for (int i = 0; i < count; ++i) status[i] = statuses[i];
}

const Nanoseconds* FrameSpans::SpanAt(Nanoseconds t) const {
  return std::upper_bound(ends_and_statuses.data(), End(), t);
}

void FrameSpans::CutAt(Nanoseconds t) {
  Nanoseconds* const ends = ends_and_statuses.data();
  if (cut_span >= 0) ends[cut_span] = cut_end;
  cut_span = -1;
  const Nanoseconds* span = SpanAt(t);
  if (span == End()) return;  // t is past the frame
  cut_span = static_cast<int>(span - ends);
  cut_end = *span;
  ends[cut_span] = t;
}

void VgaTiming::ChangeMode(RasterMode mode, Nanoseconds t) {
  ++version_;
  found_ = FoundFrame{};
  if (current_.first_time > t) {  // a change still waiting for its retrace: replace it
    current_.mode = mode;
    current_.edges = StatusEdges::For(mode);
    return;
  }
  const int64_t next = FrameAt(t) + 1;
  const Nanoseconds when = FrameStart(next);
  old_ = current_;
  current_ = Segment{mode, next, when, StatusEdges::For(mode)};
  // Not redundant: FrameAt above found its frame among the segments as they were, so its
  // current_segment flag may name the wrong one now.
  found_ = FoundFrame{};
}

}  // namespace pc
