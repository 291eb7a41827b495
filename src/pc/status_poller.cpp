#include "pc/status_poller.h"

#include <algorithm>

namespace pc {

const Nanoseconds* StatusPoller::SpanOf(Nanoseconds t) {
  const Nanoseconds due = services_.NextEventTime();
  if (!spans_.Holds(t) || spans_.version != raster_.Version()) raster_.SpansOfFrame(t, spans_);
  // A read from inside an event, before the others due at its time, holds for itself
  // alone: the span ends a nanosecond on, and the read is not quiet.
  spans_.CutAt(std::max(due, t + 1));
  quiet_before_ = services_.EveryReadCounts() ? FrameSpans::kBeforeAnyTime : due;
  return spans_.SpanAt(t);
}

}  // namespace pc
