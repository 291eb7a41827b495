/*
 * Merges three event sources into one kept answer. Each take moves its source forward and discards
 * that answer, so the caller must read the kind before taking.
 */
#include "pc/event_schedule.h"

#include <algorithm>

#include "pc/timer/pit.h"

namespace pc {

void EventSchedule::Refresh() const {
  next_time_ = raster_.FrameStart(next_frame_);
  next_ = Event::kRetraceStart;
  // Strict comparisons here and for the tick leave a tie with the candidate tested earlier.
  if (next_input_ < inputs_.size() && inputs_[next_input_].at < next_time_) {
    next_time_ = inputs_[next_input_].at;
    next_ = Event::kInput;
  }
  const Nanoseconds tick = Pit::TickTime(next_tick_);
  if (!in_tick_ && tick < next_time_) {
    next_time_ = tick;
    next_ = Event::kTick;
  }
  kept_for_version_ = raster_.Version();
}

int64_t EventSchedule::TakeRetraceStart() {
  Changed();
  return next_frame_++;
}

EventSchedule::Input EventSchedule::TakeInput() {
  Changed();
  return inputs_[next_input_++];
}

int64_t EventSchedule::TakeTick() {
  Changed();
  in_tick_ = true;
  return next_tick_++;
}

void EventSchedule::TickHookReturned() {
  Changed();
  in_tick_ = false;
}

void EventSchedule::Add(const Input& input) {
  const auto earlier = [](const Input& a, const Input& b) { return a.at < b.at; };
  const auto from = inputs_.begin() + static_cast<std::ptrdiff_t>(next_input_);
  // The search skips inputs already taken, so a late time still lands among those waiting. With
  // 10, 20, 20 waiting, a new 20 goes last.
  inputs_.insert(std::upper_bound(from, inputs_.end(), input, earlier), input);
  Changed();
}

}  // namespace pc
