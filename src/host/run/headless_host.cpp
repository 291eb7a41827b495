#include "host/run/headless_host.h"

#include "host/run/break_signals.h"
#include "host/run/run_core.h"

namespace host {

int RunHeadless(const Options& options) {
  RunCore core(options, {.record_preset = "veryfast", .time_limit = true, .progress_line = true});
  // Caught from before the outputs open: a FIFO's wait for its reader is a break too.
  const BreakSignals signals;
  core.SetBreakPoll(BreakSignals::Pending);
  if (const int status = core.OpenOutputs(); status != exit_status::kOk) return status;
  const int status = core.Run();
  core.PrintTextLeftBehind(status);
  return status;
}

}  // namespace host
