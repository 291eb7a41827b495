// The status poller against the plain answer of the raster timing: every read sees what
// the beam shows at its time, a wait loop stands for the reads up to the last one before
// the status changes or the next event comes, and a read is quiet only where nothing but
// time happens.
#include "pc/status_poller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace pc {
namespace {

// The machine as the poller sees it: the next event's time, and whether every read counts.
struct FakeMachine final : StatusPoller::Services {
  Nanoseconds due = 0;
  bool every_read_counts = false;
  Nanoseconds NextEventTime() const override { return due; }
  bool EveryReadCounts() const override { return every_read_counts; }
};

// Where the reads of a wait loop from `first` must end: the last read, one an I/O cycle,
// before the status changes or the event comes.
Nanoseconds LastReadBefore(Nanoseconds first, Nanoseconds end) {
  return end <= first ? first : first + (end - 1 - first) / kPortAccessNs * kPortAccessNs;
}

TEST(StatusPollerTest, ReadsFromAnyPatternAgreeWithThePlainAnswer) {
  // Wait loops, reads with work between, other accesses between, events landing inside
  // spans and on edges, a mode change under way: what a program's polling meets, traced
  // and not.
  for (bool every_read_counts : {false, true}) {
    SCOPED_TRACE(every_read_counts ? "every read counts" : "quiet reads");
    VgaTiming raster(kRasterText);
    FakeMachine machine;
    machine.every_read_counts = every_read_counts;
    StatusPoller poller(machine, raster);
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<Nanoseconds> soon(1, 3 * 1'000'000);
    const auto next_event = [&](Nanoseconds t) {
      return std::min(raster.FrameStart(raster.FrameAt(t) + 1), t + soon(random));
    };
    Nanoseconds t = raster.FrameStart(2) - 5'000;
    machine.due = next_event(t);
    int64_t previous = -1;  // the status the access before read, if it was a read
    bool mode_changed = false;
    int skipped_loops = 0;
    while (t < raster.FrameStart(12)) {
      if (!mode_changed && t > raster.FrameStart(6)) {
        raster.ChangeMode(kRasterMode13h, t);  // takes effect at the next retrace start
        mode_changed = true;
      }
      const StatusPoller::Answer read = poller.Read(t);
      ASSERT_EQ(read.status, raster.InputStatus(t)) << t;
      const Nanoseconds want_last =
          previous == read.status ? LastReadBefore(t, std::min(raster.NextStatusChange(t), machine.due)) : t;
      ASSERT_EQ(read.last_read, want_last) << t;
      skipped_loops += read.last_read > t;
      const Nanoseconds after = read.last_read + kPortAccessNs;
      ASSERT_EQ(read.quiet, !every_read_counts && after < machine.due) << t;
      previous = read.status;
      t = after;
      if (t >= machine.due) {  // the machine runs the event, and the poller forgets
        machine.due = next_event(t);
        poller.Forget();
      }
      const int what = pick(random);
      if (what < 10) {
        t += soon(random) / 100;  // work between reads
        previous = -1;
        poller.EndWaitLoop();
      } else if (what < 15) {
        previous = -1;  // another port read between
        poller.EndWaitLoop();
      }
      if (t >= machine.due) {
        machine.due = next_event(t);
        poller.Forget();
      }
    }
    EXPECT_GT(skipped_loops, 1'000);
  }
}

TEST(StatusPollerTest, AReadInsideAnEventStandsForItselfAlone) {
  // An event's own code reads the status while another event is due at the same time:
  // no wait loop may skip past that event, and the read is never quiet.
  const VgaTiming raster(kRasterMode13h);
  FakeMachine machine;
  StatusPoller poller(machine, raster);
  const Nanoseconds t = raster.FrameStart(3) + 200'000;
  machine.due = t;
  for (int i = 0; i < 3; ++i) {
    const StatusPoller::Answer read = poller.Read(t);
    EXPECT_EQ(read.status, raster.InputStatus(t));
    EXPECT_EQ(read.last_read, t) << i;
    EXPECT_FALSE(read.quiet) << i;
  }
}

TEST(StatusPollerTest, AForgottenSpanTakesTheNewEventAndTrace) {
  // The events or the trace changed: without Forget the span read last would still reach
  // the old event; after it, the reads stop short of the new one.
  const VgaTiming raster(kRasterText);
  FakeMachine machine;
  StatusPoller poller(machine, raster);
  const Nanoseconds start = raster.FrameStart(4) + 100'000;  // inside the picture's blanking
  machine.due = raster.FrameStart(5);
  poller.Read(start);
  const Nanoseconds second = start + kPortAccessNs;
  const Nanoseconds change = raster.NextStatusChange(second);
  ASSERT_GT(change - second, 3 * kPortAccessNs);
  EXPECT_EQ(poller.Read(second).last_read, LastReadBefore(second, change));

  poller.EndWaitLoop();
  machine.due = start + 5 * kPortAccessNs;  // input scheduled inside the span
  machine.every_read_counts = true;         // and a trace set
  poller.Forget();
  const Nanoseconds third = start + 2 * kPortAccessNs;
  poller.Read(third);
  const StatusPoller::Answer read = poller.Read(third + kPortAccessNs);
  EXPECT_EQ(read.last_read, start + 4 * kPortAccessNs);
  EXPECT_FALSE(read.quiet);
}

}  // namespace
}  // namespace pc
