// The wall clock the window paces virtual time by, and the signal mask that leaves the
// break signals to the thread that sleeps on it.
#pragma once

#include <signal.h>

#include "host/realtime/real_time_pacer.h"
#include "pc/clock.h"

namespace host {

// The monotonic clock, in nanoseconds.
pc::Nanoseconds WallNow();
// Sleeps until `wall` on the monotonic clock, or until a break signal arrives.
void SleepUntil(pc::Nanoseconds wall);

// The monotonic clock, and sleeping on it, for the real-time pacer.
class WallClock : public PacingClock {
 public:
  pc::Nanoseconds Now() override { return WallNow(); }
  void WaitUntil(pc::Nanoseconds when) override { SleepUntil(when); }
};

// Threads that SDL and the graphics driver start while one of these lives leave the
// break signals to the main thread, whose sleep they then cut short.
class SignalsToMainThread {
 public:
  SignalsToMainThread();
  ~SignalsToMainThread();
  SignalsToMainThread(const SignalsToMainThread&) = delete;
  SignalsToMainThread& operator=(const SignalsToMainThread&) = delete;

 private:
  sigset_t old_;
};

}  // namespace host
