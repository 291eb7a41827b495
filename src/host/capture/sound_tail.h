// The end of a run's sound, held back until the run is over so that it can end on
// silence: a run that ends while the music plays (an end time, a break) has it stopped
// there, its key-offs a few samples before the end, and a file that stops there ends on
// a click. Then the last 10 ms fade out to zero; otherwise they pass on as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace host {

class SoundTail {
 public:
  static constexpr size_t kFadeSamples = 497;  // 10 ms at the chip's 49,716 Hz
  using Sink = std::function<void(const int16_t* samples, size_t count)>;

  // Adds the run's next samples; `out` is given, in order, those that can no longer be
  // part of the tail.
  void Add(const int16_t* samples, size_t count, const Sink& out);
  // Gives `out` the samples still held, faded to zero first when `fade`.
  void Finish(bool fade, const Sink& out);

 private:
  std::vector<int16_t> held_;
};

}  // namespace host
