// Virtual time: integer nanoseconds since power-on. Periodic events are computed from
// their index with exact integer arithmetic, so nothing drifts over long runs.
#pragma once

#include <cstdint>

namespace pc {

using Nanoseconds = int64_t;
__extension__ typedef __int128 Int128;  // wide enough for index x cycles x 1e9

constexpr Nanoseconds kNanosecondsPerSecond = 1'000'000'000;
// One ISA I/O cycle, about 1 us: what a port access takes.
constexpr Nanoseconds kPortAccessNs = 1000;

// Time of event `index` of a series that runs `cycles_per_event` cycles of a clock of
// `clock_hz`, counted from the series' start: floor(index * cycles * 1e9 / hz).
constexpr Nanoseconds EventTime(int64_t index, int64_t cycles_per_event, int64_t clock_hz) {
  const Int128 product = static_cast<Int128>(index) * cycles_per_event * kNanosecondsPerSecond;
  return static_cast<Nanoseconds>(product / clock_hz);
}

// The first index whose event time is at or after `t` (t measured from the series' start).
constexpr int64_t FirstEventAtOrAfter(Nanoseconds t, int64_t cycles_per_event, int64_t clock_hz) {
  if (t <= 0) return 0;
  const Int128 scaled = static_cast<Int128>(t) * clock_hz;
  const Int128 per = static_cast<Int128>(cycles_per_event) * kNanosecondsPerSecond;
  int64_t index = static_cast<int64_t>(scaled / per);
  while (EventTime(index, cycles_per_event, clock_hz) < t) ++index;
  while (index > 0 && EventTime(index - 1, cycles_per_event, clock_hz) >= t) --index;
  return index;
}

// Cycles of a clock of `clock_hz` that have run `t` after the clock's start.
constexpr int64_t CyclesAt(Nanoseconds t, int64_t clock_hz) {
  if (t >= 0 && t < (int64_t{1} << 33)) return t * clock_hz / kNanosecondsPerSecond;  // fits in 64 bits
  return static_cast<int64_t>(static_cast<Int128>(t) * clock_hz / kNanosecondsPerSecond);
}

// The first time at which `cycles` cycles have run.
constexpr Nanoseconds TimeOfCycle(int64_t cycles, int64_t clock_hz) {
  if (cycles >= 0 && cycles < (int64_t{1} << 32)) return (cycles * kNanosecondsPerSecond + clock_hz - 1) / clock_hz;
  const Int128 n = static_cast<Int128>(cycles) * kNanosecondsPerSecond;
  return static_cast<Nanoseconds>((n + clock_hz - 1) / clock_hz);
}

}  // namespace pc
