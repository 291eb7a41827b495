// SIGINT, SIGTERM and SIGHUP as break requests, for native hosts: while a BreakSignals
// lives, each of them is only noted, and the run core ends the run through the break path
// (music stopped, every file complete) with 128 + the signal's number. SIGPIPE and
// SIGXFSZ are ignored meanwhile, so that a closed pipe or a file size limit is a write
// error like any other.
#pragma once

#include <signal.h>

#include <optional>

namespace host {

class BreakSignals {
 public:
  BreakSignals();
  ~BreakSignals();
  BreakSignals(const BreakSignals&) = delete;
  BreakSignals& operator=(const BreakSignals&) = delete;

  // The exit status of the first signal that arrived, if any.
  static std::optional<int> Pending();
  // The signals caught here, to block them in threads that must leave them to the main one.
  static void AddTo(sigset_t& set);

 private:
  struct sigaction old_interrupt_ {};
  struct sigaction old_terminate_ {};
  struct sigaction old_hangup_ {};
  struct sigaction old_pipe_ {};
  struct sigaction old_file_size_ {};
};

}  // namespace host
