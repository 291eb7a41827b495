// The machine's clock as a program feels it: the retrace wait paced by 3DAh (with the
// polling skipped ahead, yet traced as if every read had happened), the timer tick and its
// 1Ch hook, scheduled keys, and the ways a run ends.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "intro/assets/song_image.h"
#include "pc/dos.h"
#include "intro/program/sequence.h"
#include "intro/vga/vga_services.h"

namespace pc {
namespace {

constexpr Nanoseconds kMs = 1'000'000;
constexpr Nanoseconds kSecond = 1'000'000'000;

struct TraceLine {
  Nanoseconds t = 0;
  std::string kind;
  std::vector<std::string> fields;
};

TraceLine Parse(const std::string& text) {
  std::istringstream in(text);
  TraceLine line;
  in >> line.t >> line.kind;
  for (std::string field; in >> field;) line.fields.push_back(field);
  return line;
}

std::vector<TraceLine> Lines(MemoryTrace& trace, const std::string& kind = "") {
  trace.Flush();
  std::vector<TraceLine> out;
  for (const std::string& text : trace.lines) {
    TraceLine line = Parse(text);
    if (kind.empty() || line.kind == kind) out.push_back(line);
  }
  return out;
}

// One read of 3DAh as the folded trace stands for it.
struct StatusRead {
  Nanoseconds t;
  uint8_t value;
};

std::vector<StatusRead> StatusReads(MemoryTrace& trace) {
  std::vector<StatusRead> reads;
  for (const TraceLine& line : Lines(trace, "IN")) {
    if (line.fields.at(0) != "3da") continue;
    const auto value = static_cast<uint8_t>(std::stoul(line.fields.at(1), nullptr, 16));
    const uint64_t count = line.fields.size() > 2 ? std::stoull(line.fields[2].substr(1)) : 1;
    for (uint64_t k = 0; k < count; ++k) {
      reads.push_back({line.t + static_cast<Nanoseconds>(k) * Machine::kPortAccessNs, value});
    }
  }
  return reads;
}

// floor((n + 1) * 65,536e9 / 1,193,182) without a 128-bit product.
Nanoseconds ExpectedTickTime(int64_t n) {
  const int64_t counts = (n + 1) * Pit::kDivisor;
  return (counts / Pit::kInputClockHz) * kSecond + (counts % Pit::kInputClockHz) * kSecond / Pit::kInputClockHz;
}

void AdvanceTo(Machine& m, Nanoseconds t) { m.Advance(t - m.Now()); }

// ---- the retrace wait ----

TEST(MachineRetraceTest, WaitRetraceReturnsAtTheNextRetraceStartFromAnyPhase) {
  const Nanoseconds period = 14'268'060;  // 80 x 25 text
  // Offsets into frame 3: inside the retrace (which lasts 63.55 us), then after it.
  for (Nanoseconds offset : {Nanoseconds{0}, Nanoseconds{10'000}, Nanoseconds{63'000}, Nanoseconds{64'000},
                             7 * kMs, period - 500}) {
    SCOPED_TRACE(offset);
    auto m = std::make_unique<Machine>();
    MachineScope scope(*m);
    const VgaTiming& timing = m->Vga().Timing();
    AdvanceTo(*m, timing.FrameStart(3) + offset);
    WaitRetrace();
    EXPECT_EQ(timing.FrameAt(m->Now()), 4);
    EXPECT_LT(m->Now() - timing.FrameStart(4), 3'000);
  }
}

TEST(MachineRetraceTest, SuccessiveWaitsReturnAtSuccessiveRetraceStarts) {
  struct Case {
    StartMode mode;
    Nanoseconds work;    // what the caller does between two waits
    int64_t frame_step;  // retraces from one return to the next
  };
  const Case cases[] = {
      {StartMode::kText25, 0, 1},        {StartMode::kText25, 10 * kMs, 1}, {StartMode::kText25, 14 * kMs, 1},
      {StartMode::kText25, 15 * kMs, 2}, {StartMode::kText25, 29 * kMs, 3}, {StartMode::kMode13h, 0, 1},
      {StartMode::kMode13h, 20 * kMs, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", work " << c.work);
    MachineConfig config;
    config.start_mode = c.mode;
    auto m = std::make_unique<Machine>(config);
    MachineScope scope(*m);
    const VgaTiming& timing = m->Vga().Timing();
    WaitRetrace();
    int64_t frame = timing.FrameAt(m->Now());
    for (int i = 0; i < 60; ++i) {
      m->Advance(c.work);
      WaitRetrace();
      const int64_t now_frame = timing.FrameAt(m->Now());
      ASSERT_EQ(now_frame, frame + c.frame_step) << "wait " << i;
      ASSERT_LT(m->Now() - timing.FrameStart(now_frame), 3'000) << "wait " << i;
      frame = now_frame;
    }
  }
}

TEST(MachineRetraceTest, WaitsFollowTheNewModeFromTheRetraceAfterTheModeSet) {
  auto m = std::make_unique<Machine>();
  MachineScope scope(*m);
  const VgaTiming& timing = m->Vga().Timing();
  WaitRetrace();
  const Nanoseconds before = timing.FrameStart(timing.FrameAt(m->Now()));
  m->Advance(2 * kMs);
  SetMode13h();
  std::vector<Nanoseconds> returns{before};
  for (int i = 0; i < 4; ++i) {
    WaitRetrace();
    returns.push_back(timing.FrameStart(timing.FrameAt(m->Now())));
    EXPECT_LT(m->Now() - returns.back(), 3'000);
  }
  // The frame under way at the mode set runs out with the text period; every later one
  // has the period of mode 13h.
  const Nanoseconds text_gap = returns[1] - returns[0];
  EXPECT_TRUE(text_gap == 14'268'060 || text_gap == 14'268'061) << text_gap;
  for (size_t i = 2; i < returns.size(); ++i) {
    const Nanoseconds gap = returns[i] - returns[i - 1];
    EXPECT_TRUE(gap == 14'268'123 || gap == 14'268'124) << i << ": " << gap;
  }
}

TEST(MachineRetraceTest, PollingIsFoldedInTheTraceAsIfEveryReadHadHappened) {
  for (Nanoseconds offset : {Nanoseconds{0}, Nanoseconds{30'000}, 5 * kMs}) {
    SCOPED_TRACE(offset);
    auto m = std::make_unique<Machine>();
    MachineScope scope(*m);
    const VgaTiming& timing = m->Vga().Timing();
    const Nanoseconds start = timing.FrameStart(3) + offset;
    AdvanceTo(*m, start);
    MemoryTrace trace;
    m->SetTrace(&trace);
    WaitRetrace();
    const std::vector<StatusRead> reads = StatusReads(trace);
    ASSERT_GE(reads.size(), 2u);
    // One read a microsecond from the call on, each seeing what the beam shows then.
    bool seen_clear = false;
    for (size_t i = 0; i < reads.size(); ++i) {
      ASSERT_EQ(reads[i].t, start + static_cast<Nanoseconds>(i) * Machine::kPortAccessNs) << i;
      ASSERT_EQ(reads[i].value, timing.InputStatus(reads[i].t)) << i;
      if (i + 1 < reads.size()) {
        ASSERT_FALSE(seen_clear && (reads[i].value & 0x08) != 0) << "returned late, at read " << i;
      }
      seen_clear = seen_clear || (reads[i].value & 0x08) == 0;
    }
    EXPECT_TRUE(seen_clear);
    EXPECT_NE(reads.back().value & 0x08, 0);
    EXPECT_GE(reads.back().t, timing.FrameStart(4));
    EXPECT_LT(reads.back().t, timing.FrameStart(4) + Machine::kPortAccessNs);
    // Thousands of reads, a few lines: the status changes twice a scan line at most.
    EXPECT_LT(Lines(trace, "IN").size(), reads.size() / 10);
  }
}

TEST(MachineRetraceTest, ARetraceOfReadsFoldsIntoOneLine) {
  auto m = std::make_unique<Machine>();
  MachineScope scope(*m);
  const Nanoseconds start = m->Vga().Timing().FrameStart(3);
  AdvanceTo(*m, start);
  MemoryTrace trace;
  m->SetTrace(&trace);
  WaitRetrace();
  trace.Flush();
  // 63.55 us of retrace (with the display disabled too): 64 reads of 09h. Then the
  // display stays disabled up to line 0, 37 lines (1,175.76 us) after the retrace start:
  // reads at 64 us to 1,175 us, 1,112 of 01h.
  ASSERT_GE(trace.lines.size(), 2u);
  EXPECT_EQ(trace.lines[0], std::to_string(start) + " IN 3da 09 x64");
  EXPECT_EQ(trace.lines[1], std::to_string(start + 64'000) + " IN 3da 01 x1112");
}

TEST(MachineRetraceTest, TicksAndKeysKeepTheirTimesWhileTheProgramPolls) {
  auto m = std::make_unique<Machine>();
  MachineScope scope(*m);
  MemoryTrace trace;
  m->SetTrace(&trace);
  const Nanoseconds key_at = 333'333'333;
  m->ScheduleKey(key_at, 0x39, 0x20);
  std::vector<Nanoseconds> hook_times;
  m->HookTick([&] { hook_times.push_back(m->Now()); });
  while (m->Now() < kSecond) WaitRetrace();

  const std::vector<TraceLine> ticks = Lines(trace, "TICK");
  ASSERT_EQ(ticks.size(), hook_times.size());
  ASSERT_GE(ticks.size(), 18u);
  for (size_t n = 0; n < ticks.size(); ++n) {
    EXPECT_EQ(ticks[n].t, ExpectedTickTime(static_cast<int64_t>(n))) << n;
    EXPECT_EQ(hook_times[n], ExpectedTickTime(static_cast<int64_t>(n))) << n;
  }
  const std::vector<TraceLine> keys = Lines(trace, "KEY");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].t, key_at);
  // The frames too: each FRAME line at its retrace start.
  for (const TraceLine& frame : Lines(trace, "FRAME")) {
    EXPECT_EQ(frame.t, m->Vga().Timing().FrameStart(std::stoll(frame.fields.at(0))));
  }
}

// With a trace every read of 3DAh reaches the machine, which writes it into the trace;
// without one most reads only move time on. The program must not tell them apart: what
// a run shows of its timing (frames, hooks, chip writes, the end) is the same either way.
struct Timeline {
  std::vector<std::pair<int64_t, Nanoseconds>> frames;
  std::vector<std::tuple<Nanoseconds, uint16_t, uint8_t>> chip_writes;
  std::vector<Nanoseconds> marks;  // what the program itself noted, with the time
  int exit_code = -1;
  Nanoseconds end = 0;
  bool operator==(const Timeline&) const = default;
};

struct TimelineRun {
  StartMode start_mode = StartMode::kText25;
  std::vector<Nanoseconds> keys;
  Nanoseconds break_at = 0;  // 0: none
};

Timeline RunTimeline(const TimelineRun& run, bool traced, const std::function<void(Machine&, Timeline&)>& program) {
  MachineConfig config;
  config.start_mode = run.start_mode;
  config.fixed_seed = 7;
  auto m = std::make_unique<Machine>(config);
  MemoryTrace trace;
  if (traced) m->SetTrace(&trace);
  for (Nanoseconds at : run.keys) m->ScheduleKey(at, 0x39, 0x20);
  if (run.break_at > 0) m->ScheduleBreak(run.break_at, 130);
  Timeline timeline;
  m->AddFrameEventObserver([&](const FrameEvent& frame) { timeline.frames.emplace_back(frame.Index(), frame.Time()); });
  m->AddChipWriteObserver([&](Nanoseconds t, uint16_t port, uint8_t value) { timeline.chip_writes.emplace_back(t, port, value); });
  timeline.exit_code = m->Run([&] { program(*m, timeline); });
  timeline.end = m->Now();
  return timeline;
}

void ExpectSameTracedOrNot(const TimelineRun& run, const std::function<void(Machine&, Timeline&)>& program) {
  const Timeline traced = RunTimeline(run, true, program);
  const Timeline untraced = RunTimeline(run, false, program);
  ASSERT_FALSE(traced.frames.empty());
  EXPECT_EQ(untraced.frames, traced.frames);
  EXPECT_EQ(untraced.chip_writes, traced.chip_writes);
  EXPECT_EQ(untraced.marks, traced.marks);
  EXPECT_EQ(untraced.exit_code, traced.exit_code);
  EXPECT_EQ(untraced.end, traced.end);
}

TEST(MachinePollingTest, TheIntroRunsTheSameWithOrWithoutATrace) {
  // To the end after a key in the frame loop; and broken off in the first fade's waits
  // and in the frame loop's.
  const TimelineRun runs[] = {
      {StartMode::kText25, {2 * kSecond}, 0},
      {StartMode::kText25, {}, 700 * kMs + 12'345},
      {StartMode::kMode13h, {}, 1'900 * kMs + 777},
  };
  for (const TimelineRun& run : runs) {
    SCOPED_TRACE(testing::Message() << "break at " << run.break_at);
    ExpectSameTracedOrNot(run, [](Machine&, Timeline&) { ProgramMain(); });
  }
}

TEST(MachinePollingTest, WaitsMeetingEventsModeSetsAndOtherAccessesKeepTheirTimes) {
  // Ticks and keys falling inside a span the polling skips through, work of any length
  // between waits (within a frame, across several, to just before a retrace), other
  // ports read and written between status reads, a mode set between two waits, and a
  // break ending a wait.
  const TimelineRun run{StartMode::kText25, {333'333'333, 333'334'000, 700 * kMs}, 1'234'567'891};
  ExpectSameTracedOrNot(run, [](Machine& m, Timeline& timeline) {
    m.HookTick([&] { timeline.marks.push_back(m.Now()); });
    const Nanoseconds works[] = {0, 1'000, 63'500, 7 * kMs, 14 * kMs, 14'267 * 1'000, 29 * kMs};
    for (int i = 0;; ++i) {
      if (i == 40) SetMode13h();
      WaitRetrace();
      timeline.marks.push_back(m.Now());
      m.Advance(works[i % std::size(works)]);
      if (i % 3 == 1) {
        uint8_t r, g, b;
        GetDacEntry(static_cast<uint8_t>(i), r, g, b);
        PortIn(0x3DA);
      }
      if (KeyPressed()) timeline.marks.push_back(-m.Now());
    }
  });
}

TEST(MachinePollingTest, AHookThatPollsRunsTheSameWithOrWithoutATraceAndReadsTheBeam) {
  // The tick's hook waits for a retrace itself: its reads come from inside an event, with
  // retrace starts running under it and no tick; a break landing in the hook's wait
  // makes every read count until the hook returns, and ends the program after it. Input
  // scheduled late, for a time already past, is due at the very next read.
  const auto program = [](Machine& m, Timeline& timeline) {
    m.HookTick([&] {
      timeline.marks.push_back(m.Now());
      WaitRetrace();
      timeline.marks.push_back(m.Now());
    });
    for (int i = 0; i < 40; ++i) {
      WaitRetrace();
      timeline.marks.push_back(-m.Now());
      m.Advance(3 * kMs);
      if (i % 7 == 3) m.ScheduleKey(m.Now() - 1'000, 0x1C, 0x0D);
      if (i % 7 == 5) m.ScheduleKey(m.Now(), 0x1C, 0x0D);
    }
  };
  for (Nanoseconds break_at : {Nanoseconds{0}, ExpectedTickTime(5) + 1'000, ExpectedTickTime(9) + 7 * kMs}) {
    SCOPED_TRACE(break_at);
    const TimelineRun run{StartMode::kMode13h, {ExpectedTickTime(3) + 2'000}, break_at};
    ExpectSameTracedOrNot(run, program);
    // And every read the trace counts saw what the beam showed at its time.
    MachineConfig config;
    config.start_mode = StartMode::kMode13h;
    auto m = std::make_unique<Machine>(config);
    MemoryTrace trace;
    m->SetTrace(&trace);
    if (break_at > 0) m->ScheduleBreak(break_at, 130);
    Timeline timeline;
    m->Run([&] { program(*m, timeline); });
    const std::vector<StatusRead> reads = StatusReads(trace);
    ASSERT_GT(reads.size(), 10'000u);
    for (size_t i = 0; i < reads.size(); ++i) {
      ASSERT_EQ(reads[i].value, m->Vga().Timing().InputStatus(reads[i].t)) << i << " at " << reads[i].t;
    }
  }
}

TEST(MachinePollingTest, AReadOnTheRetraceStartsNanosecondSeesIt) {
  // Polling from `before` reads every microsecond; the wait returns one access after the
  // first read at or past the retrace start, however far it skipped to get there.
  struct Case {
    Nanoseconds phase;     // of the reads against the retrace start
    Nanoseconds returns;   // after the retrace start
  };
  const Case cases[] = {{0, 1'000}, {1, 1'001}, {-1, 1'999}, {999, 1'999}};
  for (bool traced : {true, false}) {
    for (Nanoseconds reads_before : {1, 37, 5'000, 14'000}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (traced ? "traced" : "untraced") << ", " << reads_before << " us before, phase " << c.phase);
        auto m = std::make_unique<Machine>();
        MachineScope scope(*m);
        MemoryTrace trace;
        if (traced) m->SetTrace(&trace);
        const Nanoseconds retrace = m->Vga().Timing().FrameStart(4);
        AdvanceTo(*m, retrace - reads_before * Machine::kPortAccessNs + c.phase);
        WaitRetrace();
        EXPECT_EQ(m->Now() - retrace, c.returns);
      }
    }
  }
}

TEST(MachinePollingTest, AnAnsweredReadStillResetsTheAttributeFlipFlop) {
  for (bool traced : {true, false}) {
    SCOPED_TRACE(traced ? "traced" : "untraced");
    auto m = std::make_unique<Machine>();
    MachineScope scope(*m);
    MemoryTrace trace;
    if (traced) m->SetTrace(&trace);
    WaitRetrace();  // the machine now knows the span it is in
    PortOut(0x3C0, 0x01);  // index 1, and the flip-flop waits for data
    PortIn(0x3DA);
    PortIn(0x3DA);
    PortOut(0x3C0, 0x02);  // an index again, after the reads
    PortOut(0x3C0, 0x2A);
    EXPECT_EQ(m->Vga().AttributeRegister(2), 0x2A);
    EXPECT_NE(m->Vga().AttributeRegister(1), 0x02);
  }
}

// ---- the timer tick ----

TEST(MachineTickTest, TicksComeAtTheirIndexTimesAndAreCounted) {
  auto m = std::make_unique<Machine>();
  MemoryTrace trace;
  m->SetTrace(&trace);
  m->Advance(ExpectedTickTime(199));
  const std::vector<TraceLine> ticks = Lines(trace, "TICK");
  ASSERT_EQ(ticks.size(), 200u);
  for (size_t n = 0; n < ticks.size(); ++n) {
    ASSERT_EQ(ticks[n].fields.at(0), std::to_string(n));
    ASSERT_EQ(ticks[n].t, ExpectedTickTime(static_cast<int64_t>(n))) << n;
    if (n > 0) {
      const Nanoseconds gap = ticks[n].t - ticks[n - 1].t;
      ASSERT_TRUE(gap == 54'925'401 || gap == 54'925'402) << n << ": " << gap;
    }
  }
  EXPECT_EQ(m->Mem().Word(0x40, bda::kTickCount), 200);
  // Far into the run the index formula still holds exactly, and the mean gap is
  // 65,536 / 1,193,182 s.
  for (int64_t n : {int64_t{1'000'000}, int64_t{1'573'039}, int64_t{100'000'000}}) {
    EXPECT_EQ(Pit::TickTime(n), ExpectedTickTime(n)) << n;
  }
  EXPECT_EQ((Pit::TickTime(10'000'000) - Pit::TickTime(0)) / 10'000'000, 54'925'401);
}

TEST(MachineTickTest, HookInstallReturnsThePreviousHandlerAndRunsOncePerTick) {
  auto m = std::make_unique<Machine>();
  MemoryTrace trace;
  m->SetTrace(&trace);
  int a = 0;
  int b = 0;
  Pit::TickHandler before = m->HookTick([&a] { ++a; });
  EXPECT_FALSE(before) << "the BIOS's own hook is a bare return";
  m->Advance(ExpectedTickTime(9));
  EXPECT_EQ(a, 10);

  Pit::TickHandler previous = m->HookTick([&b] { ++b; });
  ASSERT_TRUE(previous);
  previous();
  EXPECT_EQ(a, 11) << "the handler handed back is the one installed before";
  AdvanceTo(*m, ExpectedTickTime(19));
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 10);

  m->HookTick(std::move(previous));  // restore
  AdvanceTo(*m, ExpectedTickTime(29));
  EXPECT_EQ(a, 21);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(a - 1 + b, static_cast<int>(Lines(trace, "TICK").size()));
}

TEST(MachineTickTest, NoTickStartsInsideAnother) {
  auto m = std::make_unique<Machine>();
  MemoryTrace trace;
  m->SetTrace(&trace);
  int depth = 0;
  int deepest = 0;
  std::vector<std::pair<Nanoseconds, Nanoseconds>> runs;  // entry and exit of each hook
  bool slow_done = false;
  m->HookTick([&] {
    ++depth;
    deepest = std::max(deepest, depth);
    const Nanoseconds entry = m->Now();
    if (runs.size() == 2 && !slow_done) {
      slow_done = true;
      m->Advance(170 * kMs);  // one slow handler, three tick periods long
    }
    runs.emplace_back(entry, m->Now());
    --depth;
  });
  m->Advance(2 * kSecond);
  EXPECT_EQ(deepest, 1);
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i].first, runs[i - 1].second) << i;
  const std::vector<TraceLine> ticks = Lines(trace, "TICK");
  ASSERT_EQ(ticks.size(), runs.size());
  for (size_t n = 0; n < ticks.size(); ++n) {
    EXPECT_EQ(ticks[n].fields.at(0), std::to_string(n));
    EXPECT_GE(ticks[n].t, ExpectedTickTime(static_cast<int64_t>(n)));
  }
  // Once the slow handler is over the ticks are back on their own times.
  EXPECT_EQ(ticks.back().t, ExpectedTickTime(static_cast<int64_t>(ticks.size() - 1)));
}

TEST(MachineTickTest, TheMusicKitHooksTheTickOnPlayAndPutsThePreviousHookBackOnStop) {
  auto m = std::make_unique<Machine>();
  MachineScope scope(*m);
  int mine = 0;
  m->HookTick([&mine] { ++mine; });
  MusicPlay(SongImage.data(), SongImage.size(), 0);
  m->Advance(20 * 55 * kMs);
  EXPECT_EQ(mine, 0) << "the kit does not chain to the hook it replaced";
  EXPECT_TRUE(m->Kit().Installed());
  MusicStop();
  EXPECT_FALSE(m->Kit().Installed());
  m->Advance(10 * 55 * kMs);
  EXPECT_GE(mine, 9);
}

// ---- memory windows ----

// Every segment a program can name opens 64 KiB of storage: filling a whole window leaves
// the adapter's palette and raster timing alone, and a window shares its bytes with a lower
// window of the same storage as their linear addresses say.
TEST(MachineMemoryTest, EveryWindowHolds64KiBAndTouchesNothingElse) {
  struct Case {
    uint16_t segment;
    uint16_t lower;  // a window up to 64 KiB below it into the same storage
  };
  const auto fresh = std::make_unique<Machine>();
  for (const Case& c : {Case{0x0000, 0x0000}, Case{0xA000, 0xA000}, Case{0xA800, 0xA000}, Case{0xB800, 0xB000},
                        Case{0xB8FF, 0xB800}, Case{0xBFFF, 0xB800}, Case{0xC000, 0xC000}, Case{0xF000, 0xE800}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.segment << "h");
    auto m = std::make_unique<Machine>();
    MachineScope scope(*m);
    const auto pattern = [](uint32_t i) { return static_cast<uint8_t>(i * 7 + (i >> 8)); };
    for (uint32_t i = 0; i <= 0xFFFF; ++i) MemWrite(c.segment, static_cast<uint16_t>(i), pattern(i));

    const uint8_t* window = m->Window(c.segment);
    uint32_t differing = 0;
    for (uint32_t i = 0; i <= 0xFFFF; ++i) {
      differing += window[i] != pattern(i) ? 1u : 0u;
      differing += MemRead(c.segment, static_cast<uint16_t>(i)) != pattern(i) ? 1u : 0u;
    }
    EXPECT_EQ(differing, 0u);
    const uint32_t shift = static_cast<uint32_t>(c.segment - c.lower) * 16u;
    EXPECT_EQ(MemRead(c.lower, static_cast<uint16_t>(shift)), pattern(0));

    for (int64_t n : {1, 70, 10'000}) EXPECT_EQ(m->Vga().Timing().FrameStart(n), fresh->Vga().Timing().FrameStart(n)) << n;
    int changed_entries = 0;
    for (int i = 0; i < 256; ++i) {
      changed_entries += m->Vga().DacEntry(static_cast<uint8_t>(i)) != fresh->Vga().DacEntry(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(changed_entries, 0);
    m->Advance(kSecond);  // the frames and ticks of a second still run
    EXPECT_EQ(m->Vga().Timing().FrameAt(m->Now()), fresh->Vga().Timing().FrameAt(kSecond));
  }
}

// ---- keys and the end of a run ----

TEST(MachineInputTest, ScheduledKeysArriveAtTheirTimeAndModifiersAddNothing) {
  auto m = std::make_unique<Machine>();
  MemoryTrace trace;
  m->SetTrace(&trace);
  m->ScheduleKey(1'500 * kMs, 0x39, 0x20);  // space
  m->ScheduleKey(1'600 * kMs, 0x2A, 0x00);  // left shift alone
  m->ScheduleKey(1'700 * kMs, 0x1D, 0x00);  // ctrl alone
  m->ScheduleKey(1'800 * kMs, 0x38, 0x00);  // alt alone
  m->ScheduleKey(1'900 * kMs, 0x1C, 0x0D);  // enter
  AdvanceTo(*m, 1'500 * kMs - 1);
  EXPECT_FALSE(m->Keys().Pending());
  m->Advance(1);
  EXPECT_TRUE(m->Keys().Pending());
  m->Advance(kSecond);
  const std::vector<TraceLine> keys = Lines(trace, "KEY");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].t, 1'500 * kMs);
  EXPECT_EQ(keys[0].fields, (std::vector<std::string>{"39", "20"}));
  EXPECT_EQ(keys[1].t, 1'900 * kMs);
  EXPECT_EQ(keys[1].fields, (std::vector<std::string>{"1c", "0d"}));
  EXPECT_EQ(m->Keys().Count(), 2);
}

TEST(MachineInputTest, AKeyForAFullBufferIsLostAndNotTraced) {
  auto m = std::make_unique<Machine>();
  MemoryTrace trace;
  m->SetTrace(&trace);
  for (int i = 0; i < 16; ++i) m->ScheduleKey((i + 1) * kMs, 0x39, 0x20);
  m->Advance(20 * kMs);
  EXPECT_EQ(Lines(trace, "KEY").size(), 15u);
  EXPECT_EQ(m->Keys().Count(), 15);
}

TEST(MachineRunTest, ARunEndsWithItsExitCodeAndTheExitLineLast) {
  struct Case {
    const char* name;
    Nanoseconds break_at;  // 0: none
    bool halt;
    int expected;
  };
  for (const Case& c : {Case{"returns", 0, false, 0}, Case{"halts", 0, true, 7}, Case{"break", 2 * kSecond, false, 130}}) {
    SCOPED_TRACE(c.name);
    auto m = std::make_unique<Machine>();
    MemoryTrace trace;
    m->SetTrace(&trace);
    if (c.break_at > 0) m->ScheduleBreak(c.break_at, 130);
    const int code = m->Run([&c] {
      MusicPlay(SongImage.data(), SongImage.size(), 0);
      Delay(500);
      if (c.halt) Halt(7);
      if (c.break_at > 0) {
        for (;;) Delay(10);  // only the break ends this
      }
      MusicStop();
    });
    EXPECT_EQ(code, c.expected);
    EXPECT_FALSE(m->Timer().Hooked()) << "the music's hook never outlives the program";
    const std::vector<TraceLine> lines = Lines(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().kind, "EXIT");
    EXPECT_EQ(lines.back().fields, (std::vector<std::string>{std::to_string(c.expected)}));
    if (c.break_at > 0) {
      const auto brk = std::find_if(lines.begin(), lines.end(), [](const TraceLine& l) { return l.kind == "BREAK"; });
      ASSERT_NE(brk, lines.end());
      EXPECT_EQ(brk->t, c.break_at);
      const auto stop = std::find_if(brk, lines.end(),
                                     [](const TraceLine& l) { return l.kind == "KIT" && l.fields.at(0) == "stop"; });
      EXPECT_NE(stop, lines.end()) << "the music is stopped on the way out";
      EXPECT_LE(lines.back().t, c.break_at + 10 * kMs);
    }
  }
}

// Ctrl+Break on the PC during the starfield: the frame loop ends as on a key, the scene
// fades, and the console ends the program at the exit screen's first text, with the music
// stopped and its tick hook gone; the key's zero word is still pending.
TEST(MachineRunTest, CtrlBreakEndsTheIntroAtTheExitScreensFirstText) {
  MachineConfig config;
  config.fixed_seed = 7;
  auto m = std::make_unique<Machine>(config);
  MemoryTrace trace;
  m->SetTrace(&trace);
  m->ScheduleKey(3 * kSecond, 0, 0);
  const int code = m->Run([] { ProgramMain(); });
  EXPECT_EQ(code, Console::kBreakExitCode);
  EXPECT_FALSE(m->Timer().Hooked());
  EXPECT_EQ(m->KeysWaiting(), 1);
  const std::vector<TraceLine> lines = Lines(trace);
  std::vector<std::string> console;
  for (const TraceLine& l : lines) {
    if (l.kind == "CON" && l.fields.at(0) == "write") console.push_back(l.fields.at(0));
  }
  EXPECT_EQ(console.size(), 1u) << "only the first text is met";
  const auto stop = std::find_if(lines.begin(), lines.end(),
                                 [](const TraceLine& l) { return l.kind == "KIT" && l.fields.at(0) == "stop"; });
  ASSERT_NE(stop, lines.end());
  const auto first_text = std::find_if(lines.begin(), lines.end(),
                                       [](const TraceLine& l) { return l.kind == "CON" && l.fields.at(0) == "write"; });
  EXPECT_LT(first_text - lines.begin(), stop - lines.begin()) << "the text comes first, then the way out";
  Frame screen;
  m->TextSnapshot(screen);
  EXPECT_FALSE(screen.graphics);
  EXPECT_TRUE(std::all_of(screen.cells.begin(), screen.cells.end(), [](uint16_t cell) { return (cell & 0xFF) == ' ' || (cell & 0xFF) == 0; }))
      << "no exit line was typed";
}

TEST(MachineRunTest, ABreakEndsAPauseWhereItComes) {
  auto m = std::make_unique<Machine>();
  m->ScheduleBreak(kSecond, 130);
  const int code = m->Run([] {
    MusicPlay(SongImage.data(), SongImage.size(), 0);
    Delay(3000);
  });
  EXPECT_EQ(code, 130);
  EXPECT_FALSE(m->Timer().Hooked());
  // The exit path's chip writes take a few microseconds past the break, not the pause's 2 s.
  EXPECT_LT(m->Now(), kSecond + 1 * kMs);
}

// The hosts are told whether the end itself stopped the music (and so cut its notes), or
// the program had stopped it before.
TEST(MachineRunTest, TheEndSaysWhetherItStoppedTheMusic) {
  struct Case {
    const char* what;
    bool stop_first;
    bool by_break;
    bool stopped_by_the_end;
  };
  for (const Case& c : {Case{"playing, a break", false, true, true}, Case{"playing, the program's end", false, false, true},
                        Case{"stopped first, a break", true, true, false},
                        Case{"stopped first, the program's end", true, false, false}}) {
    auto m = std::make_unique<Machine>();
    if (c.by_break) m->ScheduleBreak(kSecond / 2, 130);
    m->Run([&] {
      MusicPlay(SongImage.data(), SongImage.size(), 0);
      Delay(200);
      if (c.stop_first) MusicStop();
      Delay(c.by_break ? 3000 : 10);
    });
    EXPECT_EQ(m->MusicStoppedByTheEnd(), c.stopped_by_the_end) << c.what;
  }
}

// ---- the hosts' face ----

// Every sample reaches every sink once, in order, whatever the frame it falls in; the
// chip-write observer sees each write to the chip's ports with its time.
TEST(MachineHostFaceTest, SoundReachesEverySinkOnceAndChipWritesAreSeen) {
  auto m = std::make_unique<Machine>();
  std::vector<int16_t> first, second;
  m->AddSoundSink([&](const int16_t* samples, size_t count) { first.insert(first.end(), samples, samples + count); });
  m->AddSoundSink([&](const int16_t* samples, size_t count) { second.insert(second.end(), samples, samples + count); });
  std::vector<Nanoseconds> writes;
  m->AddChipWriteObserver([&](Nanoseconds t, uint16_t port, uint8_t) {
    EXPECT_TRUE(port == Opl2::kAddressPort || port == Opl2::kDataPort);
    writes.push_back(t);
  });
  MemoryTrace trace;
  m->SetTrace(&trace);
  m->Run([] {
    MusicPlay(SongImage.data(), SongImage.size(), 0);
    Delay(700);
  });
  EXPECT_EQ(static_cast<int64_t>(first.size()), m->SamplesRendered());
  EXPECT_EQ(static_cast<int64_t>(first.size()), CyclesAt(m->Now(), Opl2::kSampleRateHz));
  EXPECT_EQ(first, second);
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](int16_t v) { return v != 0; })) << "the song is heard";
  std::vector<Nanoseconds> traced;
  for (const TraceLine& line : Lines(trace, "OUT")) {
    if (line.fields.at(0) == "388" || line.fields.at(0) == "389") traced.push_back(line.t);
  }
  EXPECT_EQ(writes, traced);
}

// The chip's status port read through the machine: the chip's timers run on its samples,
// so the machine renders them up to the read. The detection sequence a program runs.
TEST(MachinePortTest, TheChipsStatusShowsItsTimersAsTheyRunUpToTheRead) {
  auto m = std::make_unique<Machine>();
  const auto chip = [&](uint8_t reg, uint8_t value) {
    m->PortOut(Opl2::kAddressPort, reg);
    m->PortOut(Opl2::kDataPort, value);
  };
  const auto status = [&] { return m->PortIn(Opl2::kAddressPort); };
  const auto stop_and_clear = [&] {
    chip(0x04, 0x60);  // both timers stopped and masked
    chip(0x04, 0x80);  // the flags cleared
  };
  stop_and_clear();
  EXPECT_EQ(status(), 0x06) << "idle: only the undriven bits";
  // Timer 1 from FFh overflows within one tick (4 samples, 80.46 us).
  chip(0x02, 0xFF);
  chip(0x04, 0x21);
  m->Advance(81'000);
  EXPECT_EQ(status(), 0xC6) << "timer 1's flag and the IRQ";
  stop_and_clear();
  EXPECT_EQ(status(), 0x06);
  // From 00h it takes 255 to 256 ticks: 20.5 to 20.6 ms.
  chip(0x02, 0x00);
  chip(0x04, 0x21);
  m->Advance(20 * kMs);
  EXPECT_EQ(status(), 0x06) << "not yet";
  m->Advance(1 * kMs);
  EXPECT_EQ(status(), 0xC6);
  // Timer 2 from 00h: 256 ticks of 16 samples, 82.1 to 82.4 ms.
  stop_and_clear();
  chip(0x03, 0x00);
  chip(0x04, 0x02);
  m->Advance(81 * kMs);
  EXPECT_EQ(status(), 0x06) << "not yet";
  m->Advance(2 * kMs);
  EXPECT_EQ(status(), 0xA6) << "timer 2's flag and the IRQ";
}

// The seed of the program's random generator: hundredths of a second since midnight of
// the time of day, which runs on from power-on and wraps at midnight; a fixed seed stands
// whatever the time.
TEST(MachineRunTest, TheTimeOfDaySeedCountsHundredthsSinceMidnightUnlessFixed) {
  struct Case {
    uint32_t power_on_centis;
    std::optional<uint32_t> fixed_seed;
    Nanoseconds after;
    uint32_t seed;
  };
  const Case cases[] = {
      {0, std::nullopt, 0, 0},
      {12'345, std::nullopt, 0, 12'345},
      {12'345, std::nullopt, 9'999'999, 12'345},          // not yet a hundredth on
      {12'345, std::nullopt, 1'234'567'891, 12'468},      // 123 hundredths on
      {8'639'990, std::nullopt, 150 * kMs, 5},            // past midnight
      {12'345, 7u, 0, 7},
      {12'345, 0u, 1'234'567'891, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.power_on_centis << " at power-on, " << c.after << " ns on");
    MachineConfig config;
    config.time_of_day_centis = c.power_on_centis;
    config.fixed_seed = c.fixed_seed;
    auto m = std::make_unique<Machine>(config);
    MachineScope scope(*m);
    m->Advance(c.after);
    EXPECT_EQ(TimeOfDaySeed(), c.seed);
  }
}

// Input given from inside an observer waits until the frame's observers have returned,
// then lands at the frame's own time, after the frame in the trace.
TEST(MachineHostFaceTest, InputFromAnObserverLandsWhenTheObserversHaveReturned) {
  auto m = std::make_unique<Machine>();
  MemoryTrace trace;
  m->SetTrace(&trace);
  Machine* machine = m.get();
  int frames = 0;
  bool later_observer_saw_key = false;
  m->AddFrameObserver([&](const Frame&) {
    if (++frames == 3) machine->PressKey(0x39, 0x20);
    if (frames == 6) machine->RequestBreak(42);
  });
  m->AddFrameObserver([&](const Frame&) {
    if (frames == 3) later_observer_saw_key = machine->KeysWaiting() > 0;
  });
  const int code = m->Run([] {
    for (;;) Delay(10);
  });
  EXPECT_EQ(code, 42);
  EXPECT_FALSE(later_observer_saw_key);
  EXPECT_EQ(m->KeysWaiting(), 1);
  const std::vector<TraceLine> lines = Lines(trace);
  const auto key = std::find_if(lines.begin(), lines.end(), [](const TraceLine& l) { return l.kind == "KEY"; });
  ASSERT_NE(key, lines.end());
  ASSERT_NE(key, lines.begin());
  EXPECT_EQ(std::prev(key)->kind, "FRAME");
  EXPECT_EQ(std::prev(key)->fields.at(0), "2");
  EXPECT_EQ(key->t, std::prev(key)->t);
  const auto brk = std::find_if(lines.begin(), lines.end(), [](const TraceLine& l) { return l.kind == "BREAK"; });
  ASSERT_NE(brk, lines.end());
  EXPECT_EQ(std::prev(brk)->kind, "FRAME");
  EXPECT_EQ(std::prev(brk)->fields.at(0), "5");
}

// Both kinds of frame observer run in the order added and see the same frames; the
// picture an event observer asks for is the one a frame observer gets, taken once, and
// frames nobody asks a picture of leave the next ones whole.
TEST(MachineHostFaceTest, FrameEventObserversSeeEveryFrameAndThePictureOnRequest) {
  auto m = std::make_unique<Machine>();
  MemoryTrace trace;
  m->SetTrace(&trace);
  Machine* machine = m.get();
  std::vector<std::string> calls;
  std::vector<std::pair<int64_t, Nanoseconds>> seen;
  const Frame* given = nullptr;
  int pictures_checked = 0;
  m->AddFrameEventObserver([&](const FrameEvent& frame) {
    calls.push_back("event");
    seen.emplace_back(frame.Index(), frame.Time());
  });
  m->AddFrameObserver([&](const Frame& frame) {
    calls.push_back("frame");
    given = &frame;
    EXPECT_EQ(frame.index, seen.back().first);
    EXPECT_EQ(frame.time_ns, seen.back().second);
  });
  m->AddFrameEventObserver([&](const FrameEvent& frame) {
    calls.push_back("picture");
    if (frame.Index() % 2 != 0) return;
    const Frame& picture = frame.Picture();
    EXPECT_EQ(&picture, given) << "taken once per frame";
    auto expected = std::make_unique<Frame>();
    machine->Vga().Snapshot(*expected, frame.Index(), frame.Time());
    EXPECT_TRUE(picture == *expected);
    ++pictures_checked;
  });
  m->Run([] {
    const uint8_t text[] = {'a', 'b'};
    pc::Write(&text[0], 1);
    Delay(100);
    pc::Write(&text[1], 1);
    Delay(100);
  });
  const std::vector<TraceLine> frames = Lines(trace, "FRAME");
  ASSERT_EQ(seen.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(seen[i].first, std::stoll(frames[i].fields.at(0)));
    EXPECT_EQ(seen[i].second, frames[i].t);
  }
  ASSERT_EQ(calls.size(), 3 * frames.size());
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], (std::array{"event", "frame", "picture"}[i % 3]));
  EXPECT_GT(pictures_checked, 5);
}

// A frame holds its own copy of the font: the same picture compares equal, and a glyph
// changed in memory afterwards changes the next frame, not the one taken.
TEST(MachineHostFaceTest, FramesAreValuesThatCompareByWhatTheyShow) {
  auto m = std::make_unique<Machine>();
  auto a = std::make_unique<Frame>();
  auto b = std::make_unique<Frame>();
  m->Snapshot(*a);
  m->Advance(20 * kMs);
  m->Snapshot(*b);
  EXPECT_NE(*a, *b) << "taken at different times";
  EXPECT_TRUE(a->Shown() == b->Shown());
  const uint8_t glyph_row = a->font[static_cast<size_t>('A') * 16 + 5];
  Registers regs;
  regs.ax = 0x1130;
  regs.bx = 0x0600;  // where the 8 x 16 font is
  m->Int10h(regs);
  uint8_t* rom = m->Window(regs.es) + regs.bp;
  rom['A' * 16 + 5] = static_cast<uint8_t>(~glyph_row);
  EXPECT_EQ(a->font[static_cast<size_t>('A') * 16 + 5], glyph_row) << "the frame taken keeps its font";
  m->Snapshot(*b);
  EXPECT_FALSE(a->Shown() == b->Shown());
}

// The text snapshot reads the text page as text in graphics mode without changing the mode.
TEST(MachineHostFaceTest, TheTextSnapshotLeavesTheModeAlone) {
  MachineConfig config;
  config.start_mode = StartMode::kMode13h;
  auto m = std::make_unique<Machine>(config);
  m->Window(0xB800)[0] = 'Q';
  auto text = std::make_unique<Frame>();
  m->TextSnapshot(*text);
  EXPECT_FALSE(text->graphics);
  EXPECT_EQ(text->cells[0] & 0xFF, 'Q');
  EXPECT_TRUE(m->Graphics());
  auto shown = std::make_unique<Frame>();
  m->Snapshot(*shown);
  EXPECT_TRUE(shown->graphics);
}

}  // namespace
}  // namespace pc
