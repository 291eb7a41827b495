// The exit statuses of bbsintro, one list for every host.
#pragma once

namespace host::exit_status {

constexpr int kOk = 0;            // the program's own end, or the window closed
constexpr int kNoDisplay = 1;     // no display to open the window on
constexpr int kBadUsage = 2;      // a bad command line, or an output that cannot be written
constexpr int kLostDisplay = 3;   // the window's display went away during the run
constexpr int kUntil = 124;       // the end time (--until, or the headless limit) came
constexpr int kSignalBase = 128;  // a break signal: 128 + its number, as a shell reports it
constexpr int kHangup = 129;      // SIGHUP
constexpr int kInterrupt = 130;   // SIGINT, and --break-at
constexpr int kTerminate = 143;   // SIGTERM

}  // namespace host::exit_status
