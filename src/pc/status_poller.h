// Input status register 1 (3DAh) as wait loops poll it, millions of times a run. Every
// read, traced or not, is answered from the spans of the frame the beam is in, with a
// cursor on the span read last: polling walks the frame span by span, so a read mostly
// lands in that span or the next. A read that sees what the read before it saw is a wait
// loop: it stands for every read the loop would make, one an I/O cycle, up to the last
// one before the status changes or the next event comes.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/vga/vga_timing.h"

namespace pc {

class StatusPoller {
 public:
  // What the poller asks of the machine when a read leaves the span it holds.
  class Services {
   public:
    // No span reaches past it, so that time passes it only through the machine.
    virtual Nanoseconds NextEventTime() const = 0;
    // Every read must reach the machine: a trace counts it, an ending program must end.
    virtual bool EveryReadCounts() const = 0;

   protected:
    ~Services() = default;
  };

  // One read at `first`, standing for the reads of its wait loop.
  struct Answer {
    uint8_t status;
    Nanoseconds last_read;  // when the last of them is made (first, outside a wait loop)
    // Only time passes up to the I/O cycle after it: no event falls due, and neither a
    // trace nor an ending program waits for the read.
    bool quiet;
  };

  StatusPoller(Services& services, const VgaTiming& raster) : services_(services), raster_(raster) {}
  StatusPoller(const StatusPoller&) = delete;
  StatusPoller& operator=(const StatusPoller&) = delete;

  Answer Read(Nanoseconds first);
  // The events, the trace or the ending changed: the span read last may now reach too far.
  void Forget() { cursor_ = spans_.Nowhere(); }
  // Another access came between two reads: the next read starts no wait loop.
  void EndWaitLoop() { last_status_ = kNoStatusRead; }

 private:
  // The span of t, taken from the frame's spans cut at the next event.
  [[gnu::noinline]] const Nanoseconds* SpanOf(Nanoseconds t);

  Services& services_;
  const VgaTiming& raster_;
  // The frame's spans, cut at the next event. A mode set changes nothing before the
  // next retrace start, itself an event; after it they are taken again once the raster
  // timing has changed (its version).
  FrameSpans spans_;
  const Nanoseconds* cursor_ = spans_.Nowhere();
  // Reads whose I/O cycle ends before this are quiet: the next event's time, or before
  // any time where every read counts.
  Nanoseconds quiet_before_ = FrameSpans::kBeforeAnyTime;
  // The status the last access read when it was a status read, else kNoStatusRead: one
  // word, one comparison.
  static constexpr int64_t kNoStatusRead = -1;
  int64_t last_status_ = kNoStatusRead;
};

inline StatusPoller::Answer StatusPoller::Read(Nanoseconds first) {
  Nanoseconds t = first;
  const Nanoseconds* span = cursor_;
  if (t >= *span) [[unlikely]] {
    // Past the end of the span read last, a read mostly lands in the next one: that span
    // ended at a status change, not at the next event, for time past that would have run
    // it, and made the poller forget the span.
    ++span;
    if (t >= *span) span = SpanOf(t);
    cursor_ = span;
  }
  const int64_t status = FrameSpans::StatusOf(span);
  // A second identical read is a wait loop: skip to the last read before the span ends.
  // No span reaches past the next event, which is less than a frame away, so the
  // distance fits 32 bits.
  if (last_status_ == status) {
    const uint32_t left = static_cast<uint32_t>(*span - 1 - t);
    constexpr uint32_t kRead = static_cast<uint32_t>(kPortAccessNs);
    t += static_cast<Nanoseconds>(left / kRead * kRead);
  }
  last_status_ = status;
  return {static_cast<uint8_t>(status), t, t + kPortAccessNs < quiet_before_};
}

}  // namespace pc
