// The real-time pacer on a fake clock: when frames are due, that every frame waits, which
// frames are shown (late ones not, the display's slots), and the sound queue's trim.
#include "host/realtime/real_time_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/clock.h"

namespace host {
namespace {

constexpr pc::Nanoseconds kMs = 1'000'000;

// Retrace starts of mode 13h: 800 x 449 dots at 25.175 MHz, from the first at 13.1 ms.
pc::Nanoseconds FrameTime(int64_t n) { return 13'091'000 + pc::EventTime(n, 800 * 449, 25'175'000); }

// A clock that moves only when told to, or when waited on.
class FakeClock : public PacingClock {
 public:
  explicit FakeClock(pc::Nanoseconds start) : now_(start) {}
  pc::Nanoseconds Now() override { return now_; }
  void WaitUntil(pc::Nanoseconds when) override {
    waits.push_back(when);
    now_ = std::max(now_, when);
  }
  void Pass(pc::Nanoseconds duration) { now_ += duration; }

  std::vector<pc::Nanoseconds> waits;

 private:
  pc::Nanoseconds now_;
};

TEST(RealTimePacerTest, EachFrameWaitsForItsTimeOnTheHostsClock) {
  constexpr pc::Nanoseconds kStart = 7'000'000 * kMs;
  FakeClock clock(kStart);
  RealTimePacer pacer(clock);
  for (int64_t n = 0; n < 200; ++n) {
    pacer.WaitFor(FrameTime(n));
    clock.Pass(3 * kMs);  // the host's own work for the frame
    EXPECT_TRUE(pacer.ShowFrame()) << "frame " << n;
  }
  ASSERT_EQ(clock.waits.size(), 200u);
  for (size_t n = 0; n < clock.waits.size(); ++n) {
    EXPECT_EQ(clock.waits[n], kStart + FrameTime(static_cast<int64_t>(n)) - FrameTime(0)) << "frame " << n;
  }
  EXPECT_EQ(pacer.Resyncs(), 0);
}

TEST(RealTimePacerTest, LateFramesStillWaitButAreNotShown) {
  struct Step {
    pc::Nanoseconds before_wait;  // the clock moves this far before the frame comes
    pc::Nanoseconds after_wait;   // ... and this far between its wait and showing it
    bool shown;
  };
  // Frames 14.27 ms apart.
  const Step steps[] = {
      {0, 0, true},                  // anchors
      {0, 14 * kMs, true},           // 14 ms late when shown: still in time
      {0, 14 * kMs, true},           // the wait was short, 14 ms late again
      {2 * kMs, 15 * kMs, false},    // 17 ms late: skipped
      {100 * kMs, 0, false},         // 102 ms behind: catching up, not shown
      {0, 0, false},                 // still 88 ms behind
      {0, 0, false},
      {0, 0, false},
      {0, 0, false},
      {0, 0, false},
      {0, 0, false},
      {0, 0, true},                  // 3 ms behind: caught up
      {0, 0, true},                  // and on time again
      {400 * kMs, 0, true},          // a stall: the run resumes from now, shown
      {0, 0, true},
  };
  FakeClock clock(50 * kMs);
  RealTimePacer pacer(clock);
  int64_t n = 0;
  for (const Step& s : steps) {
    clock.Pass(s.before_wait);
    pacer.WaitFor(FrameTime(n));
    clock.Pass(s.after_wait);
    EXPECT_EQ(pacer.ShowFrame(), s.shown) << "frame " << n;
    ++n;
  }
  // A late frame waits too: the page gives the browser its turn there.
  EXPECT_EQ(clock.waits.size(), std::size(steps));
  EXPECT_EQ(pacer.Resyncs(), 1);
}

TEST(RealTimePacerTest, TheSoundQueueMovesLaterFrames) {
  struct Case {
    pc::Nanoseconds queued;
    pc::Nanoseconds later;  // the next frame's due time against an untrimmed run
  };
  const Case cases[] = {
      {45 * kMs, 0},                  // on target
      {53 * kMs, kMs / 2},            // piling up: slower
      {37 * kMs, -kMs / 2},           // running low: faster
      {0, -kAudioTrimMaxNs},          // ran dry: as fast as allowed
  };
  for (const Case& c : cases) {
    FakeClock clock(0);
    RealTimePacer pacer(clock);
    pacer.WaitFor(FrameTime(0));
    pacer.SoundQueued(c.queued);
    pacer.WaitFor(FrameTime(1));
    EXPECT_EQ(clock.waits.back(), FrameTime(1) - FrameTime(0) + c.later) << c.queued / kMs << " ms queued";
  }
}

TEST(RealTimePacerTest, TheDisplaysSlotsPickTheFramesShown) {
  // On 60 Hz, the frames of one second on time: six of every seven show.
  FakeClock clock(0);
  RealTimePacer pacer(clock);
  pacer.SetRefresh(60);
  std::vector<int64_t> dropped;
  for (int64_t n = 0; n < 70; ++n) {
    pacer.WaitFor(FrameTime(n));
    if (!pacer.ShowFrame()) dropped.push_back(n);
  }
  EXPECT_NEAR(static_cast<double>(dropped.size()), 10.0, 1.0);
  ASSERT_FALSE(dropped.empty());

  // The same rate given again (the display reported as changed, but it did not) keeps
  // the slot: the frame that shares it with the one just shown is still dropped. A new
  // rate starts afresh at once.
  for (const int again : {60, 50}) {
    FakeClock clock2(0);
    RealTimePacer pacer2(clock2);
    pacer2.SetRefresh(60);
    for (int64_t n = 0; n < dropped.front(); ++n) {
      pacer2.WaitFor(FrameTime(n));
      pacer2.ShowFrame();
    }
    pacer2.SetRefresh(again);
    EXPECT_EQ(pacer2.Refresh(), again);
    pacer2.WaitFor(FrameTime(dropped.front()));
    EXPECT_EQ(pacer2.ShowFrame(), again != 60) << again << " Hz";
  }
}

TEST(RealTimePacerTest, OnePictureADisplayRefreshTheNewestDue) {
  // Refreshes at 60 Hz from the first frame on; a refresh serves the frames due by its
  // time and draws the last of them. Every refresh draws exactly one frame (the frames
  // come 14.27 ms apart, closer than the refreshes), each the newest due, and the frames
  // skipped are one in seven.
  constexpr pc::Nanoseconds kRefresh = 16'666'667;
  FakeClock clock(0);
  RealTimePacer pacer(clock);
  std::vector<int64_t> drawn;  // per refresh, the frame drawn
  int64_t refresh = 0;
  for (int64_t n = 0; n < 700; ++n) {
    // The host serves refresh after refresh until this frame is due by one.
    pc::Nanoseconds at = refresh * kRefresh;
    if (n > 0) {
      while (!pacer.DueBy(FrameTime(n), at)) at = ++refresh * kRefresh;
    }
    pacer.WaitFor(FrameTime(n));
    pacer.SoundQueued(45 * kMs);
    if (!pacer.DueBy(FrameTime(n + 1), at)) {
      drawn.push_back(n);
      EXPECT_EQ(static_cast<int64_t>(drawn.size()), refresh + 1) << "frame " << n;
    }
  }
  EXPECT_GE(drawn.size(), 590u);
  EXPECT_NEAR(static_cast<double>(700 - drawn.size()), 100.0, 2.0);

  // The sound queue's trim counts: a frame due just after a refresh by the untrimmed
  // mapping is due by it once the queue ran low.
  FakeClock clock2(0);
  RealTimePacer pacer2(clock2);
  pacer2.WaitFor(FrameTime(0));
  const pc::Nanoseconds next = FrameTime(1) - FrameTime(0);
  EXPECT_FALSE(pacer2.DueBy(FrameTime(1), next - 1));
  pacer2.SoundQueued(0);
  EXPECT_TRUE(pacer2.DueBy(FrameTime(1), next - 1));
}

}  // namespace
}  // namespace host
