// The files a run writes, as the run core sees them: asked for a write error at every
// frame and completed when the run is over. Hosts that write no files (the web page)
// have none, and need none of the writers.
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

class RunFiles {
 public:
  virtual ~RunFiles() = default;
  // The first write error, empty while every file is being written.
  virtual const std::string& Failure() = 0;
  // Completes every file once the run is over, and returns Failure().
  virtual const std::string& Finish(const pc::Machine& machine) = 0;
  // Said before Finish when the music was still playing at the run's end (an end time,
  // a break, a failed file) and so was stopped where the run ended.
  virtual void MusicStoppedByTheEnd() {}
};

}  // namespace host
