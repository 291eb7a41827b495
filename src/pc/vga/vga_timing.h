// The VGA's raster timing: where the beam is at any virtual time, for the dot clock and
// frame shape of the current mode. Both supported modes scan 449 lines of 100 character
// clocks; they differ in dot clock and in character width.
//
//   lines   0-399  active picture        lines 412-413  vertical retrace (3DAh bit 3)
//   lines 400-448  no picture (3DAh bit 0 set)
//   chars  80-99 of every line: no picture (3DAh bit 0 set)
#pragma once

#include <array>
#include <cstdint>

#include "pc/clock.h"

namespace pc {

struct RasterMode {
  int64_t dot_clock_hz;
  int64_t dots_per_char;
  static constexpr int64_t kCharsPerLine = 100;
  static constexpr int64_t kLinesPerFrame = 449;
  constexpr int64_t DotsPerLine() const { return dots_per_char * kCharsPerLine; }
  constexpr int64_t DotsPerFrame() const { return DotsPerLine() * kLinesPerFrame; }
};

constexpr RasterMode kRasterMode13h{25'175'000, 8};   // 800 x 449 dots a frame
constexpr RasterMode kRasterText{28'322'000, 9};      // 900 x 449 dots a frame

constexpr int64_t kRetraceStartLine = 412;
constexpr int64_t kRetraceLines = 2;
constexpr int64_t kActiveLines = 400;
constexpr int64_t kActiveChars = 80;

// Input status register 1 (3DAh) bits 0 and 3, dots_since_retrace dots after a retrace
// start: the plain definition, from which the status edges are built.
uint8_t StatusAtDots(const RasterMode& mode, int64_t dots_since_retrace);

// Where the status bits change within one frame of a mode, as nanoseconds after the
// frame's retrace start. A frame of either mode has 801 changes: the retrace ends, the
// picture starts, and each of its 400 lines blanks at character 80 and (but the last)
// unblanks at the next line's start.
struct StatusEdges {
  static constexpr int kMaxEdges = 2 + 2 * static_cast<int>(kActiveLines);
  int count = 0;
  // from[i]: the first offset with status[i]; from[0] = 0 (the retrace start), and
  // status[i] differs from status[i - 1].
  std::array<uint32_t, kMaxEdges> from{};
  std::array<uint8_t, kMaxEdges> status{};
  static StatusEdges For(const RasterMode& mode);
};

// The status spans of one frame in absolute time, for a poller walking the frame span by
// span with a cursor: span i holds from where span i - 1 ended (or the frame's start) up
// to ends_and_statuses[i], with the status ends_and_statuses[kSlots + i]; the last holds
// to the next retrace start.
struct FrameSpans {
  static constexpr int kSlots = StatusEdges::kMaxEdges + 2;
  // Ends and statuses in one array, so that a cursor on a span's end finds its status
  // kSlots further on. The slots after the last span (two at least) end before any time:
  // a cursor stepped past the last span, or set on Nowhere(), finds every t outside.
  std::array<Nanoseconds, 2 * kSlots> ends_and_statuses;
  Nanoseconds start = 0;       // the frame's retrace start
  Nanoseconds next_start = 0;  // the next frame's
  uint64_t version = ~uint64_t{0};  // of the raster schedule they were taken from
  bool current_segment = false;     // and its mode then: the latest or the one before
  int count = 0;
  int cut_span = -1;        // the span CutAt ended early, if any
  Nanoseconds cut_end = 0;  // and where it really ends

  FrameSpans() { ends_and_statuses.fill(kBeforeAnyTime); }
  static constexpr Nanoseconds kBeforeAnyTime = INT64_MIN;
  bool Holds(Nanoseconds t) const { return t >= start && t < next_start; }
  // The cursor of the span t lies in (Holds(t)).
  const Nanoseconds* SpanAt(Nanoseconds t) const;
  // A cursor on no span: one step on, it still finds t outside.
  const Nanoseconds* Nowhere() const { return &ends_and_statuses[kSlots - 2]; }
  // One past the last span's end: the cursor SpanAt gives for a t past the frame.
  const Nanoseconds* End() const { return ends_and_statuses.data() + count; }
  // The status widened to its slot, so that a poller compares it in one word.
  static int64_t StatusOf(const Nanoseconds* span) { return span[kSlots]; }
  // Ends the span that holds t at t, putting back the one it cut before, so that no span
  // reaches past t (the next event, say); the spans after it are then out of reach.
  void CutAt(Nanoseconds t);
};

// Retrace starts counted from power-on. A mode change takes effect at the next retrace
// start of the old timing, so frame numbering and times stay continuous.
class VgaTiming {
 public:
  explicit VgaTiming(RasterMode mode);

  // Frame n is the n-th retrace start since power-on.
  Nanoseconds FrameStart(int64_t n) const;
  // The last frame that started at or before t (-1 before the first).
  int64_t FrameAt(Nanoseconds t) const;
  // Input status register 1 (3DAh) bits 0 and 3 at time t: the plain answer, found
  // afresh each time (a poller walks the frame's spans instead).
  uint8_t InputStatus(Nanoseconds t) const;
  // The first time after t at which InputStatus differs from its value at t.
  Nanoseconds NextStatusChange(Nanoseconds t) const;
  // The spans of the frame of t.
  void SpansOfFrame(Nanoseconds t, FrameSpans& spans) const;
  // Switches to another dot clock from the first frame that starts after t.
  void ChangeMode(RasterMode mode, Nanoseconds t);
  const RasterMode& ModeAt(Nanoseconds t) const;
  // Changes whenever the schedule does, so callers may cache frame times.
  uint64_t Version() const { return version_; }

 private:
  struct Segment {
    RasterMode mode;
    int64_t first_frame;       // index of the segment's first retrace start
    Nanoseconds first_time;    // its time
    StatusEdges edges;         // of this mode's frames
  };
  const Segment& SegmentFor(int64_t frame) const;
  const Segment& SegmentAtTime(Nanoseconds t) const;

  // The frame a lookup found last, since most lookups fall in the same frame. Empty
  // (start = next_start) until the first lookup, and after a mode change.
  struct FoundFrame {
    int64_t frame = 0;
    Nanoseconds start = 0;
    Nanoseconds next_start = 0;
    bool current_segment = true;  // the frame's mode: current_ or old_ (no pointer, so copies stay sound)
    bool Holds(Nanoseconds t) const { return t >= start && t < next_start; }
  };
  void Lookup(Nanoseconds t) const;
  // Index of the status edge in force at t (Lookup(t) done).
  int EdgeAt(Nanoseconds t) const;
  const StatusEdges& Edges() const { return found_.current_segment ? current_.edges : old_.edges; }

  Segment old_;
  Segment current_;
  mutable FoundFrame found_;
  uint64_t version_ = 0;
};

}  // namespace pc
