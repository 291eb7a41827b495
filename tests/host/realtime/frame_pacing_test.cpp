// Real-time pacing: which of the 70.086 Hz frames a display shows, how virtual time maps
// onto the host's clock (and picks up after a stall without catching up), and how the
// audio queue trims the mapping.
#include "host/realtime/frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/clock.h"

namespace host {
namespace {

// Retrace starts of mode 13h: 800 x 449 dots at 25.175 MHz, from the first at 13.1 ms.
pc::Nanoseconds FrameTime(int64_t n) { return 13'091'000 + pc::EventTime(n, 800 * 449, 25'175'000); }

TEST(FramePacingTest, FramesShownPerSecondOfVirtualTime) {
  struct Case {
    int refresh_hz;
    int expected_per_second;  // over one second of frames
  };
  const Case cases[] = {
      {0, 70},    // unknown or variable refresh: every frame
      {70, 70},   // 70 Hz or more: every frame
      {75, 70},
      {144, 70},
      {60, 60},   // six of every seven
      {59, 59},
      {50, 50},
      {30, 30},
  };
  for (const Case& c : cases) {
    PresentCadence cadence(c.refresh_hz);
    // Frames 70 .. 139 cover exactly one second of slots (70.086 frames a second).
    for (int64_t n = 0; n < 70; ++n) cadence.ShouldPresent(FrameTime(n));
    int shown = 0;
    for (int64_t n = 70; n < 140; ++n) shown += cadence.ShouldPresent(FrameTime(n)) ? 1 : 0;
    EXPECT_NEAR(shown, c.expected_per_second, 1) << c.refresh_hz << " Hz";
  }
}

TEST(FramePacingTest, DroppedFramesAreSpreadEvenly) {
  for (const int hz : {60, 50, 45}) {
    PresentCadence cadence(hz);
    std::vector<int64_t> shown;
    for (int64_t n = 0; n < 7000; ++n) {
      if (cadence.ShouldPresent(FrameTime(n))) shown.push_back(n);
    }
    // Never two drops in a row at these rates, and never a long gap.
    for (size_t i = 1; i < shown.size(); ++i) {
      ASSERT_LE(shown[i] - shown[i - 1], 2) << hz << " Hz, after frame " << shown[i - 1];
    }
    EXPECT_NEAR(static_cast<double>(shown.size()), 7000.0 * hz / 70.086, 2.0) << hz << " Hz";
  }
}

TEST(FramePacingTest, ChangingTheRefreshTakesEffectAtOnce) {
  PresentCadence cadence(60);
  int shown = 0;
  for (int64_t n = 0; n < 70; ++n) shown += cadence.ShouldPresent(FrameTime(n)) ? 1 : 0;
  EXPECT_LT(shown, 70);
  cadence.SetRefresh(120);
  for (int64_t n = 70; n < 140; ++n) EXPECT_TRUE(cadence.ShouldPresent(FrameTime(n))) << n;
}

TEST(FramePacingTest, ClockMappingFollowsTheClockAndResumesAfterAStall) {
  constexpr pc::Nanoseconds kMs = 1'000'000;
  constexpr pc::Nanoseconds kStart = 5'000 * kMs;  // the host clock at the first frame
  struct Step {
    pc::Nanoseconds now;
    pc::Nanoseconds virtual_time;
    pc::Nanoseconds expected_due;
    int64_t expected_resyncs;
  };
  // One run, step by step.
  const Step steps[] = {
      {kStart, 13 * kMs, kStart, 0},                            // anchors
      {kStart + 1 * kMs, 27 * kMs, kStart + 14 * kMs, 0},       // early: sleep until due
      {kStart + 14 * kMs, 41 * kMs, kStart + 28 * kMs, 0},
      {kStart + 228 * kMs, 55 * kMs, kStart + 42 * kMs, 0},     // 186 ms late: catch up, no resync
      {kStart + 229 * kMs, 69 * kMs, kStart + 56 * kMs, 0},
      {kStart + 900 * kMs, 83 * kMs, kStart + 900 * kMs, 1},    // a stall: resume from now
      {kStart + 901 * kMs, 97 * kMs, kStart + 914 * kMs, 1},    // and keep the new pace
      {kStart + 5'000 * kMs, 111 * kMs, kStart + 5'000 * kMs, 2},
  };
  ClockMapping mapping;
  for (const Step& s : steps) {
    EXPECT_EQ(mapping.Due(s.now, s.virtual_time), s.expected_due) << "virtual " << s.virtual_time / kMs << " ms";
    EXPECT_EQ(mapping.Resyncs(), s.expected_resyncs) << "virtual " << s.virtual_time / kMs << " ms";
  }
}

TEST(FramePacingTest, ShiftMovesLaterDueTimes) {
  ClockMapping mapping;
  EXPECT_EQ(mapping.Due(1'000, 0), 1'000);
  mapping.Shift(50'000);
  EXPECT_EQ(mapping.Due(1'000, 14'000'000), 14'051'000);
  mapping.Shift(-100'000);
  EXPECT_EQ(mapping.Due(1'000, 28'000'000), 27'951'000);
}

TEST(FramePacingTest, AudioTrim) {
  constexpr pc::Nanoseconds kMs = 1'000'000;
  struct Case {
    pc::Nanoseconds queued;
    pc::Nanoseconds expected;
  };
  const Case cases[] = {
      {45 * kMs, 0},                  // on target: nothing
      {53 * kMs, kMs / 2},            // piling up: a sixteenth of the excess slower
      {37 * kMs, -kMs / 2},           // running low: as much faster
      {46 * kMs, 62'500},
      {0, -kAudioTrimMaxNs},          // ran dry: as fast as allowed
      {500 * kMs, kAudioTrimMaxNs},   // far too much: as slow as allowed
  };
  for (const Case& c : cases) EXPECT_EQ(AudioTrim(c.queued), c.expected) << c.queued / kMs << " ms";
}

TEST(FramePacingTest, AudioTrimFollowsACardThreePercentFast) {
  // A card that takes 3 % more sound than the wall clock gives: with the trim applied to
  // virtual time each frame, the queue settles inside 30 to 60 ms and never runs dry.
  constexpr double kFrameNs = 14'268'000.0;
  double queued = 45'000'000.0;
  double min_queued = queued;
  double max_queued = queued;
  for (int frame = 0; frame < 7000; ++frame) {
    const pc::Nanoseconds trim = AudioTrim(static_cast<pc::Nanoseconds>(queued));
    // The frame takes its period plus the trim of wall time; the card drains 3 % more.
    queued -= (kFrameNs + static_cast<double>(trim)) * 1.03;
    ASSERT_GT(queued, 0.0) << "ran dry at frame " << frame;
    queued += kFrameNs;
    if (frame > 700) {
      min_queued = std::min(min_queued, queued);
      max_queued = std::max(max_queued, queued);
    }
  }
  EXPECT_GT(min_queued, 30'000'000.0);
  EXPECT_LT(max_queued, 60'000'000.0);
}

}  // namespace
}  // namespace host
