// The progress of a long headless run on a terminal: one line on standard error, redrawn
// in place a few times a second once the run has taken more than a second of wall time,
// and erased when the run ends, so that the terminal is left as it was. Off the terminal
// (stderr piped or redirected) nothing is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "pc/clock.h"

namespace host {

// "12.3 s, 862 frames, 35.2 x real time, writing trace, frames, sound": cut to `width`
// characters so that it never wraps (a wrapped line could not be redrawn in place).
// A board of the user's is named after the speed: "..., board my.toml 1a2b3c4d, writing ...".
std::string FormatProgress(pc::Nanoseconds virtual_time, int64_t frames, pc::Nanoseconds wall_time,
                           const std::string& writing, size_t width, const std::string& board = {});

class ProgressLine {
 public:
  using WallClock = std::function<pc::Nanoseconds()>;
  using TerminalWidth = std::function<size_t()>;
  static constexpr pc::Nanoseconds kQuietStart = pc::kNanosecondsPerSecond;
  static constexpr pc::Nanoseconds kRedrawEvery = pc::kNanosecondsPerSecond / 10;

  // `fd`: where the line goes; nothing is drawn unless it is a terminal. `writing` names
  // what the run writes (empty: nothing). The clock and the width are for tests.
  ProgressLine(int fd, std::string writing, WallClock clock = {}, TerminalWidth width = {});
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool Enabled() const { return enabled_; }
  // The board the run advertises, when it is not the compiled-in one.
  void SetBoard(std::string board) { board_ = std::move(board); }
  // Called as the run goes (every frame): cheap until a redraw is due.
  void Update(pc::Nanoseconds virtual_time, int64_t frames);
  // Erases the line if it is shown; Update draws it again. Before any other message on
  // the same terminal, and at the end.
  void Clear();

 private:
  void Put(const std::string& text);

  int fd_;
  bool enabled_;
  std::string writing_;
  std::string board_;
  WallClock clock_;
  TerminalWidth width_;
  pc::Nanoseconds start_ = 0;
  pc::Nanoseconds next_draw_ = 0;
  bool shown_ = false;
};

// What a run writes, for the progress line: the kinds of its outputs, in a fixed order.
std::string DescribeOutputs(bool trace, bool frames, bool screen_dump, bool wav, bool vgm, bool dro, bool record);

}  // namespace host
