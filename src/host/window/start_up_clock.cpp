#include "host/window/start_up_clock.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace host {

namespace {

// The process's start in nanoseconds since boot (field 22 of /proc/self/stat, in clock
// ticks), or -1 when it cannot be read.
pc::Nanoseconds ProcessStartSinceBoot() {
  std::FILE* file = std::fopen("/proc/self/stat", "r");
  if (file == nullptr) return -1;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read) return -1;
  // The command name in field 2 may hold spaces and parentheses: fields are counted
  // from its closing parenthesis, which is field 2's end.
  const char* at = std::strrchr(line, ')');
  if (at == nullptr) return -1;
  unsigned long long ticks = 0;
  // Fields 3 to 21 skipped, field 22 read.
  if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &ticks) != 1) {
    return -1;
  }
  const long per_second = sysconf(_SC_CLK_TCK);
  if (per_second <= 0) return -1;
  return static_cast<pc::Nanoseconds>(ticks) * pc::kNanosecondsPerSecond / per_second;
}

pc::Nanoseconds Now(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<pc::Nanoseconds>(now.tv_sec) * pc::kNanosecondsPerSecond + now.tv_nsec;
}

// Read before main when /proc is not there: the time to load the program is then missed.
const pc::Nanoseconds kFirstLook = Now(CLOCK_BOOTTIME);

}  // namespace

pc::Nanoseconds SinceProcessStart() {
  const pc::Nanoseconds start = ProcessStartSinceBoot();
  return Now(CLOCK_BOOTTIME) - (start >= 0 ? start : kFirstLook);
}

}  // namespace host
