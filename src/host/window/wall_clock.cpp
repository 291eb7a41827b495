/*
 * Reads and sleeps on one monotonic clock, lets a pending break end the sleep early, and blocks
 * the break signals in the calling thread for the life of a scope.
 */
#include "host/window/wall_clock.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>

#include "host/run/break_signals.h"

namespace host {

pc::Nanoseconds WallNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<pc::Nanoseconds>(now.tv_sec) * pc::kNanosecondsPerSecond + now.tv_nsec;
}

void SleepUntil(pc::Nanoseconds wall) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(wall / pc::kNanosecondsPerSecond);
  until.tv_nsec = static_cast<long>(wall % pc::kNanosecondsPerSecond);
  // The deadline is absolute, so going back to sleep after some other signal does not lengthen the
  // wait.
  while (!BreakSignals::Pending() && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

SignalsToMainThread::SignalsToMainThread() {
  sigset_t set;
  sigemptyset(&set);
  BreakSignals::AddTo(set);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsToMainThread::~SignalsToMainThread() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace host
