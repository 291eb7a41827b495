// The raster schedule: retrace starts computed from their index (no drift however long
// the run), the status bits of 3DAh at any moment, and mode changes that wait for the
// next retrace.
#include "pc/vga/vga_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace pc {
namespace {

// floor(cycles * 1e9 / hz) without a 128-bit product: split the cycles into whole
// seconds and the rest.
Nanoseconds ExactTime(int64_t cycles, int64_t hz) {
  return (cycles / hz) * 1'000'000'000 + (cycles % hz) * 1'000'000'000 / hz;
}

struct ModeCase {
  const char* name;
  RasterMode mode;
  int64_t dots_per_frame;
  Nanoseconds period_floor;  // the frame period in whole nanoseconds, rounded down
};

const ModeCase kModes[] = {
    {"mode 13h", kRasterMode13h, 800 * 449, 14'268'123},   // 359,200 / 25.175 MHz
    {"80 x 25 text", kRasterText, 900 * 449, 14'268'060},  // 404,100 / 28.322 MHz
};

TEST(VgaTimingTest, FramesComeFromTheirIndexWithoutDrift) {
  constexpr int64_t kFrames = 100'000;
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(m.mode.DotsPerFrame(), m.dots_per_frame);
    const VgaTiming timing(m.mode);
    const Nanoseconds first = timing.FrameStart(0);
    // Power-on finds the beam at line 0: the first retrace is 412 lines later.
    EXPECT_NEAR(static_cast<double>(first),
                412.0 * static_cast<double>(m.mode.DotsPerLine()) * 1e9 / static_cast<double>(m.mode.dot_clock_hz),
                1.0);
    Nanoseconds previous = first;
    for (int64_t n = 1; n <= kFrames; ++n) {
      const Nanoseconds start = timing.FrameStart(n);
      const Nanoseconds period = start - previous;
      ASSERT_TRUE(period == m.period_floor || period == m.period_floor + 1) << "frame " << n << ": " << period;
      previous = start;
    }
    EXPECT_EQ(timing.FrameStart(kFrames) - first, ExactTime(kFrames * m.dots_per_frame, m.mode.dot_clock_hz));
    // A day of frames still lands on the exact time.
    constexpr int64_t kDay = 70 * 86'400;
    EXPECT_EQ(timing.FrameStart(kDay) - first, ExactTime(kDay * m.dots_per_frame, m.mode.dot_clock_hz));
  }
}

TEST(VgaTimingTest, FrameAtFindsTheLastRetraceStart) {
  const VgaTiming timing(kRasterMode13h);
  EXPECT_EQ(timing.FrameAt(0), -1);
  EXPECT_EQ(timing.FrameAt(timing.FrameStart(0) - 1), -1);
  for (int64_t n : {0, 1, 2, 999, 123'456}) {
    const Nanoseconds start = timing.FrameStart(n);
    EXPECT_EQ(timing.FrameAt(start), n);
    EXPECT_EQ(timing.FrameAt(start - 1), n - 1);
    EXPECT_EQ(timing.FrameAt(timing.FrameStart(n + 1) - 1), n);
  }
}

TEST(VgaTimingTest, RetraceBitIsSetForExactlyTwoLines) {
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE(m.name);
    const VgaTiming timing(m.mode);
    const double two_lines_ns =
        2.0 * static_cast<double>(m.mode.DotsPerLine()) * 1e9 / static_cast<double>(m.mode.dot_clock_hz);
    for (int64_t n : {0, 1, 50, 99'999}) {
      SCOPED_TRACE(n);
      const Nanoseconds start = timing.FrameStart(n);
      EXPECT_EQ(timing.InputStatus(start - 1) & 0x08, 0);
      EXPECT_EQ(timing.InputStatus(start) & 0x08, 0x08);
      const Nanoseconds end = timing.NextStatusChange(start);
      EXPECT_NEAR(static_cast<double>(end - start), two_lines_ns, 1.0);
      EXPECT_EQ(timing.InputStatus(end - 1) & 0x08, 0x08);
      EXPECT_EQ(timing.InputStatus(end) & 0x08, 0);
      // Clear from there to the next retrace start.
      for (Nanoseconds t = end; t < timing.FrameStart(n + 1); t = timing.NextStatusChange(t)) {
        ASSERT_EQ(timing.InputStatus(t) & 0x08, 0) << t - start;
      }
      EXPECT_EQ(timing.InputStatus(timing.FrameStart(n + 1)) & 0x08, 0x08);
    }
  }
}

TEST(VgaTimingTest, DisplayDisabledBitFollowsTheBeam) {
  struct Case {
    int64_t line;
    int64_t character;
    uint8_t status;
  };
  const Case cases[] = {
      {0, 0, 0x00},   {0, 79, 0x00},  {0, 80, 0x01},   {0, 99, 0x01},   {200, 40, 0x00},
      {399, 79, 0x00}, {399, 80, 0x01}, {400, 0, 0x01}, {411, 99, 0x01}, {412, 0, 0x09},
      {413, 99, 0x09}, {414, 0, 0x01}, {448, 99, 0x01},
  };
  for (const ModeCase& m : kModes) {
    const VgaTiming timing(m.mode);
    const Nanoseconds retrace = timing.FrameStart(10);
    for (const Case& c : cases) {
      // Lines are counted from the first picture line; the retrace start is line 412.
      const int64_t lines_after_retrace = (c.line - 412 + 449) % 449;
      const int64_t dots = lines_after_retrace * m.mode.DotsPerLine() + c.character * m.mode.dots_per_char;
      // The middle of the character clock, clear of rounding at its edges.
      const Nanoseconds t = retrace + ExactTime(dots, m.mode.dot_clock_hz) + 100;
      EXPECT_EQ(timing.InputStatus(t), c.status) << m.name << " line " << c.line << " char " << c.character;
    }
  }
}

TEST(VgaTimingTest, AModeChangeTakesEffectAtTheNextRetrace) {
  VgaTiming timing(kRasterText);
  const Nanoseconds text_11 = timing.FrameStart(11);
  const Nanoseconds during_10 = timing.FrameStart(10) + 5'000'000;
  timing.ChangeMode(kRasterMode13h, during_10);

  EXPECT_EQ(timing.FrameStart(11), text_11) << "the frame under way runs out on the old clock";
  EXPECT_EQ(timing.ModeAt(during_10).dot_clock_hz, kRasterText.dot_clock_hz);
  EXPECT_EQ(timing.ModeAt(text_11).dot_clock_hz, kRasterMode13h.dot_clock_hz);
  for (int64_t k : {1, 2, 1000}) {
    EXPECT_EQ(timing.FrameStart(11 + k) - text_11, ExactTime(k * 800 * 449, kRasterMode13h.dot_clock_hz)) << k;
  }
  // Within the new frames the beam runs on the new clock: retrace still two lines long.
  const Nanoseconds end = timing.NextStatusChange(timing.FrameStart(20));
  EXPECT_NEAR(static_cast<double>(end - timing.FrameStart(20)), 2.0 * 800 * 1e9 / 25'175'000, 1.0);
  EXPECT_EQ(timing.FrameAt(text_11), 11);
  EXPECT_EQ(timing.FrameAt(text_11 - 1), 10);
}

TEST(VgaTimingTest, ASecondChangeBeforeTheRetraceReplacesTheFirst) {
  const VgaTiming unchanged(kRasterText);
  VgaTiming timing(kRasterText);
  const Nanoseconds start_5 = timing.FrameStart(5);
  timing.ChangeMode(kRasterMode13h, start_5 + 1'000);
  timing.ChangeMode(kRasterText, start_5 + 2'000);
  // Text, text and text again: nothing may differ from a schedule never changed, the rest
  // of the frame under way included. (Frames after the new start are counted from its
  // whole nanosecond, so they may fall 1 ns early.)
  for (int64_t n : {4, 5, 6}) EXPECT_EQ(timing.FrameStart(n), unchanged.FrameStart(n)) << n;
  for (int64_t n : {7, 100}) EXPECT_LE(std::abs(timing.FrameStart(n) - unchanged.FrameStart(n)), 1) << n;
  for (Nanoseconds t = start_5 + 2'000; t < unchanged.FrameStart(7); t = unchanged.NextStatusChange(t)) {
    ASSERT_EQ(timing.InputStatus(t), unchanged.InputStatus(t)) << t - start_5;
    ASSERT_EQ(timing.FrameAt(t), unchanged.FrameAt(t)) << t - start_5;
  }
}

TEST(VgaTimingTest, AChangeAtARetraceStartWaitsForTheFollowingOne) {
  VgaTiming timing(kRasterText);
  const Nanoseconds start_3 = timing.FrameStart(3);
  const Nanoseconds text_4 = timing.FrameStart(4);
  timing.ChangeMode(kRasterMode13h, start_3);
  EXPECT_EQ(timing.FrameStart(4), text_4);
  EXPECT_EQ(timing.FrameStart(5) - text_4, ExactTime(800 * 449, kRasterMode13h.dot_clock_hz));
}

TEST(VgaTimingTest, FramesStayContinuousThroughAnIntroLikeRun) {
  // Text, then mode 13h for a while, then text again: each frame is one period of the
  // mode that was set when it began, and numbering never skips.
  VgaTiming timing(kRasterText);
  timing.ChangeMode(kRasterMode13h, timing.FrameStart(70) + 100);
  const Nanoseconds start_71 = timing.FrameStart(71);
  timing.ChangeMode(kRasterText, timing.FrameStart(2000) + 100);
  EXPECT_EQ(timing.FrameStart(2001) - start_71, ExactTime(1930 * 800 * 449, kRasterMode13h.dot_clock_hz));
  EXPECT_EQ(timing.FrameStart(2002) - timing.FrameStart(2001), ExactTime(900 * 449, kRasterText.dot_clock_hz));
  EXPECT_EQ(timing.FrameAt(timing.FrameStart(2001)), 2001);
  EXPECT_EQ(timing.FrameAt(timing.FrameStart(2001) - 1), 2000);
}

// The status straight from the beam position, dot by dot: what the edge tables must
// reproduce at every nanosecond.
struct PlainBeam {
  const VgaTiming& timing;
  uint8_t Status(Nanoseconds t) const {
    const Nanoseconds start = timing.FrameStart(timing.FrameAt(t));
    return StatusAtDots(timing.ModeAt(t), CyclesAt(t - start, timing.ModeAt(t).dot_clock_hz));
  }
  Nanoseconds NextChange(Nanoseconds t) const {
    const uint8_t now = Status(t);
    const RasterMode mode = timing.ModeAt(t);
    const Nanoseconds start = timing.FrameStart(timing.FrameAt(t));
    const Nanoseconds next_frame = timing.FrameStart(timing.FrameAt(t) + 1);
    for (int64_t dot = CyclesAt(t - start, mode.dot_clock_hz) + 1;; ++dot) {
      const Nanoseconds when = start + TimeOfCycle(dot, mode.dot_clock_hz);
      if (when >= next_frame) return next_frame;
      if (when > t && StatusAtDots(mode, dot) != now) return when;
    }
  }
};

TEST(VgaTimingTest, StatusAnswersAgreeWithTheBeamPositionAnywhere) {
  // Across a mode change either way, at every edge and a nanosecond either side, then
  // at random moments in random order (so lookups also move backwards).
  for (const auto& [from, to] : {std::pair{kRasterText, kRasterMode13h}, std::pair{kRasterMode13h, kRasterText}}) {
    VgaTiming timing(from);
    timing.ChangeMode(to, timing.FrameStart(3) + 100);
    const PlainBeam plain{timing};
    const Nanoseconds end = timing.FrameStart(7);
    std::vector<Nanoseconds> times;
    for (Nanoseconds t = 0; t < end; t = plain.NextChange(t)) {
      for (Nanoseconds d : {-1, 0, 1}) {
        if (t + d >= 0) times.push_back(t + d);
      }
    }
    ASSERT_GT(times.size(), 3u * 801 * 7);
    std::mt19937_64 random(14);
    std::uniform_int_distribution<Nanoseconds> anywhere(0, end);
    for (int i = 0; i < 20'000; ++i) times.push_back(anywhere(random));
    for (Nanoseconds t : times) {
      ASSERT_EQ(timing.InputStatus(t), plain.Status(t)) << t;
      ASSERT_EQ(timing.NextStatusChange(t), plain.NextChange(t)) << t;
    }
  }
}

// Where a span of a frame begins: the frame's start, or where the span before it ends.
Nanoseconds SpanBegin(const FrameSpans& spans, const Nanoseconds* span) {
  return span == spans.ends_and_statuses.data() ? spans.start : span[-1];
}

TEST(VgaTimingTest, FrameSpansAreTheStatusAnswersOfTheirFrame) {
  // Frames of both modes, the first before the first retrace start and the one a mode
  // change waits in among them: each span is where one answer holds, end to end.
  VgaTiming timing(kRasterText);
  timing.ChangeMode(kRasterMode13h, timing.FrameStart(2) + 100);
  FrameSpans spans;
  for (int64_t frame : {-1, 0, 2, 3, 4}) {
    SCOPED_TRACE(frame);
    const Nanoseconds in_frame = frame < 0 ? 5'000 : timing.FrameStart(frame) + 3'000'000;
    timing.SpansOfFrame(in_frame, spans);
    EXPECT_EQ(spans.start, timing.FrameStart(frame));
    EXPECT_EQ(spans.next_start, timing.FrameStart(frame + 1));
    ASSERT_GT(spans.count, 0);
    for (int i = 0; i < spans.count; ++i) {
      const Nanoseconds* span = &spans.ends_and_statuses[static_cast<size_t>(i)];
      const Nanoseconds begin = SpanBegin(spans, span);
      ASSERT_EQ(FrameSpans::StatusOf(span), timing.InputStatus(begin)) << i;
      ASSERT_EQ(*span, timing.NextStatusChange(begin)) << i;
      ASSERT_EQ(spans.SpanAt(begin), span) << i;
      ASSERT_EQ(spans.SpanAt(*span - 1), span) << i;
    }
    EXPECT_EQ(spans.ends_and_statuses[static_cast<size_t>(spans.count - 1)], spans.next_start);
    // A cursor stepped past the last span, or from nowhere, finds no time inside.
    EXPECT_GT(spans.next_start, spans.ends_and_statuses[static_cast<size_t>(spans.count)]);
    EXPECT_GT(spans.start, spans.Nowhere()[0]);
    EXPECT_GT(spans.start, spans.Nowhere()[1]);
  }
}

TEST(VgaTimingTest, ACutEndsTheSpanThatHoldsItAndIsPutBackByTheNext) {
  const VgaTiming timing(kRasterMode13h);
  FrameSpans spans;
  const Nanoseconds start = timing.FrameStart(5);
  timing.SpansOfFrame(start, spans);
  const FrameSpans whole = spans;
  const Nanoseconds line_100 = start + 4'000'000;
  const Nanoseconds* held = spans.SpanAt(line_100);
  ASSERT_LT(SpanBegin(spans, held), line_100);
  const size_t held_index = static_cast<size_t>(held - spans.ends_and_statuses.data());
  spans.CutAt(line_100);
  EXPECT_EQ(*held, line_100);
  EXPECT_EQ(spans.SpanAt(line_100 - 1), held) << "up to the cut the span holds as before";
  spans.ends_and_statuses[held_index] = whole.ends_and_statuses[held_index];
  EXPECT_EQ(spans.ends_and_statuses, whole.ends_and_statuses) << "and no other span changed";
  spans.ends_and_statuses[held_index] = line_100;
  // A cut where a span begins puts the first one back and leaves that span empty.
  const Nanoseconds edge = whole.ends_and_statuses[held_index];
  spans.CutAt(edge);
  EXPECT_EQ(*held, edge);
  EXPECT_EQ(held[1], edge);
  EXPECT_EQ(spans.SpanAt(edge - 1), held);
  // A cut at or past the frame's end cuts nothing.
  spans.CutAt(spans.next_start);
  EXPECT_EQ(spans.ends_and_statuses, whole.ends_and_statuses);
  spans.CutAt(timing.FrameStart(9));
  EXPECT_EQ(spans.ends_and_statuses, whole.ends_and_statuses);
}

}  // namespace
}  // namespace pc
