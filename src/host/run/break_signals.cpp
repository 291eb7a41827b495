#include "host/run/break_signals.h"

#include <csignal>

#include "host/run/exit_status.h"

namespace host {

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnBreakSignal(int signal_number) {
  // The first signal is kept, so a second one cannot change the exit status.
  if (g_signal == 0) g_signal = signal_number;
}

}  // namespace

BreakSignals::BreakSignals() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &old_interrupt_);
  sigaction(SIGTERM, &action, &old_terminate_);
  sigaction(SIGHUP, &action, &old_hangup_);
  // A reader gone from a pipe, or a file past the size limit set for this process, is a
  // write error of that output, ending the run through the same path with every other
  // file complete, not a death by signal.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old_pipe_);
  sigaction(SIGXFSZ, &ignore, &old_file_size_);
}

BreakSignals::~BreakSignals() {
  sigaction(SIGINT, &old_interrupt_, nullptr);
  sigaction(SIGTERM, &old_terminate_, nullptr);
  sigaction(SIGHUP, &old_hangup_, nullptr);
  sigaction(SIGPIPE, &old_pipe_, nullptr);
  sigaction(SIGXFSZ, &old_file_size_, nullptr);
}

std::optional<int> BreakSignals::Pending() {
  const int signal_number = g_signal;
  if (signal_number == 0) return std::nullopt;
  return exit_status::kSignalBase + signal_number;
}

void BreakSignals::AddTo(sigset_t& set) {
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
}

}  // namespace host
