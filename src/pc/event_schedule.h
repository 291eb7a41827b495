// The machine's events in time order: retrace starts (from the raster timing), timer
// ticks (channel 0's rate) and the host's scheduled input (keys, breaks, stops). The
// machine asks for the next one's time at every port access, so it is kept, and worked
// out again only when it may have changed: when an event is taken, input is added, a
// tick's hook returns, or the raster timing changes (its version).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "pc/vga/vga_timing.h"

namespace pc {

class EventSchedule {
 public:
  enum class Event { kRetraceStart, kInput, kTick };
  // Input the host scheduled, or that arrived from inside an observer.
  struct Input {
    Nanoseconds at;
    bool is_break;
    bool announced;  // a break request the trace shows (a stop is not)
    uint8_t scan, ascii;
    int exit_code;
  };

  explicit EventSchedule(const VgaTiming& raster) : raster_(raster) {}
  EventSchedule(const EventSchedule&) = delete;
  EventSchedule& operator=(const EventSchedule&) = delete;

  Nanoseconds NextTime() const {
    if (kept_for_version_ != raster_.Version()) Refresh();
    return next_time_;
  }
  // Which event comes at NextTime(): at one time, a retrace start before input, input
  // before a tick.
  Event Next() const {
    NextTime();
    return next_;
  }
  // Takes the retrace start due and returns its frame's index.
  int64_t TakeRetraceStart();
  Input TakeInput();
  // Takes the tick due and returns its index. No tick falls due while its 1Ch hook runs
  // (one that runs long lets the ticks it covers come one after another when it returns).
  int64_t TakeTick();
  void TickHookReturned();
  bool InTick() const { return in_tick_; }
  // Input at the same time as other input comes after it.
  void Add(const Input& input);
  // The frame whose retrace start comes next.
  int64_t NextFrame() const { return next_frame_; }

 private:
  [[gnu::noinline]] void Refresh() const;
  void Changed() { kept_for_version_ = kNothingKept; }

  static constexpr uint64_t kNothingKept = ~uint64_t{0};
  const VgaTiming& raster_;
  int64_t next_frame_ = 0;
  int64_t next_tick_ = 0;
  bool in_tick_ = false;
  std::vector<Input> inputs_;  // sorted by time; the ones before next_input_ are taken
  size_t next_input_ = 0;
  mutable Nanoseconds next_time_ = 0;
  mutable Event next_ = Event::kRetraceStart;
  mutable uint64_t kept_for_version_ = kNothingKept;
};

}  // namespace pc
