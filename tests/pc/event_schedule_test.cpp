// The event schedule: retrace starts from the raster timing (a mode change under way
// included), ticks at their index times, input in time order, ties in a fixed order,
// and no tick inside a tick's hook.
#include "pc/event_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/timer/pit.h"

namespace pc {
namespace {

using Event = EventSchedule::Event;

struct Taken {
  Event event;
  Nanoseconds at;
  int64_t index;  // the frame's or the tick's; the input's exit code
  bool operator==(const Taken&) const = default;
};

// Takes every event up to `until` the way the machine runs them.
std::vector<Taken> TakeUntil(EventSchedule& schedule, Nanoseconds until) {
  std::vector<Taken> taken;
  while (schedule.NextTime() <= until) {
    const Nanoseconds at = schedule.NextTime();
    switch (schedule.Next()) {
      case Event::kRetraceStart: taken.push_back({Event::kRetraceStart, at, schedule.TakeRetraceStart()}); break;
      case Event::kInput: taken.push_back({Event::kInput, at, schedule.TakeInput().exit_code}); break;
      case Event::kTick:
        taken.push_back({Event::kTick, at, schedule.TakeTick()});
        schedule.TickHookReturned();
        break;
    }
  }
  return taken;
}

EventSchedule::Input InputAt(Nanoseconds at, int tag) { return {at, false, false, 0x39, 0x20, tag}; }

TEST(EventScheduleTest, EventsComeInTimeOrderWithRetraceStartsInputAndTicksAtOneTime) {
  VgaTiming raster(kRasterText);
  EventSchedule schedule(raster);
  const Nanoseconds frame_2 = raster.FrameStart(2);
  const Nanoseconds tick_1 = Pit::TickTime(1);
  // Input on a retrace start and on a tick, two at one time (kept in the order added),
  // one added out of order.
  schedule.Add(InputAt(tick_1, 3));
  schedule.Add(InputAt(frame_2, 1));
  schedule.Add(InputAt(frame_2, 2));
  schedule.Add(InputAt(5'000'000, 0));
  const std::vector<Taken> taken = TakeUntil(schedule, tick_1);
  std::vector<Taken> want;
  for (int64_t n = 0; raster.FrameStart(n) <= tick_1; ++n) want.push_back({Event::kRetraceStart, raster.FrameStart(n), n});
  want.push_back({Event::kInput, 5'000'000, 0});
  want.push_back({Event::kInput, frame_2, 1});
  want.push_back({Event::kInput, frame_2, 2});
  want.push_back({Event::kInput, tick_1, 3});
  for (int64_t n = 0; n <= 1; ++n) want.push_back({Event::kTick, Pit::TickTime(n), n});
  // In time order; at one time, in the order pushed: retrace starts, input, ticks.
  std::stable_sort(want.begin(), want.end(), [](const Taken& a, const Taken& b) { return a.at < b.at; });
  EXPECT_EQ(taken, want);
}

TEST(EventScheduleTest, RetraceStartsFollowAModeChangeFromTheNextOne) {
  VgaTiming raster(kRasterText);
  EventSchedule schedule(raster);
  TakeUntil(schedule, raster.FrameStart(3));
  ASSERT_EQ(schedule.NextFrame(), 4);
  const Nanoseconds text_4 = raster.FrameStart(4);
  raster.ChangeMode(kRasterMode13h, raster.FrameStart(3) + 1'000);
  std::vector<Nanoseconds> starts;
  for (const Taken& t : TakeUntil(schedule, raster.FrameStart(8))) {
    if (t.event == Event::kRetraceStart) starts.push_back(t.at);
  }
  ASSERT_EQ(starts.size(), 5u);
  EXPECT_EQ(starts[0], text_4) << "the frame under way runs out on the old clock";
  for (size_t i = 1; i < starts.size(); ++i) {
    const Nanoseconds gap = starts[i] - starts[i - 1];
    EXPECT_TRUE(gap == 14'268'123 || gap == 14'268'124) << i << ": " << gap;
  }
}

TEST(EventScheduleTest, NoTickComesInsideATicksHookAndTheOnesItCoveredComeAfter) {
  const VgaTiming raster(kRasterMode13h);
  EventSchedule schedule(raster);
  while (schedule.Next() != Event::kTick) schedule.TakeRetraceStart();
  EXPECT_EQ(schedule.TakeTick(), 0);
  EXPECT_TRUE(schedule.InTick());
  // A hook running three tick periods long meets retrace starts, but no tick.
  while (schedule.NextTime() < Pit::TickTime(3)) {
    ASSERT_EQ(schedule.Next(), Event::kRetraceStart);
    schedule.TakeRetraceStart();
  }
  schedule.TickHookReturned();
  EXPECT_FALSE(schedule.InTick());
  EXPECT_EQ(schedule.Next(), Event::kTick);
  EXPECT_EQ(schedule.NextTime(), Pit::TickTime(1)) << "overdue: the machine runs it at once";
  EXPECT_EQ(schedule.TakeTick(), 1);
}

}  // namespace
}  // namespace pc
