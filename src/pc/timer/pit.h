// Channel 0 of the interval timer at the BIOS rate (1,193,182 / 65,536 Hz) and the
// interrupt 1Ch hook the BIOS tick handler calls after counting the tick.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/clock.h"

namespace pc {

class Pit {
 public:
  static constexpr int64_t kInputClockHz = 1'193'182;
  static constexpr int64_t kDivisor = 65'536;

  using TickHandler = std::function<void()>;

  // Tick n (from 0) comes when the counter has run out n + 1 times.
  static Nanoseconds TickTime(int64_t n) { return EventTime(n + 1, kDivisor, kInputClockHz); }

  // Installs a 1Ch handler and returns the one it replaces (empty: the BIOS's bare return).
  TickHandler Install(TickHandler handler) {
    TickHandler previous = std::move(handler_);
    handler_ = std::move(handler);
    return previous;
  }
  bool Hooked() const { return static_cast<bool>(handler_); }
  void RunHook() {
    if (handler_) handler_();
  }

 private:
  TickHandler handler_;
};

}  // namespace pc
