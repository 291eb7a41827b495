/*
 * Keeps one line of progress on a terminal, rewritten in place. Update returns early until the
 * clock passes next_draw_, then formats the figures and hands the text to Put. Clear erases what
 * Update drew and brings the next redraw forward. A failed write in Put clears enabled_, after
 * which Update does nothing.
 */
#include "host/run/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace host {

namespace {

constexpr size_t kDefaultWidth = 80;
// Back to the line's start and erase it.
constexpr const char* kEraseLine = "\r\033[K";

pc::Nanoseconds MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<pc::Nanoseconds>(now.tv_sec) * pc::kNanosecondsPerSecond + now.tv_nsec;
}

}  // namespace

std::string FormatProgress(pc::Nanoseconds virtual_time, int64_t frames, pc::Nanoseconds wall_time,
                           const std::string& writing, size_t width, const std::string& board) {
  char text[160];
  const double seconds = static_cast<double>(virtual_time) / static_cast<double>(pc::kNanosecondsPerSecond);
  // Both times are in nanoseconds, so their ratio is the speed: 12 s of virtual time in 0.5 s of
  // wall time gives 24.0. No wall time yet gives 0.0 instead of a division by zero.
  const double speed = wall_time > 0 ? static_cast<double>(virtual_time) / static_cast<double>(wall_time) : 0.0;
  std::snprintf(text, sizeof text, "bbsintro: %.1f s, %lld frames, %.1f x real time", seconds,
                static_cast<long long>(frames), speed);
  // The figures come first, so a narrow terminal loses the outputs and the board before them. A
  // width of 80 keeps 79 bytes; a width of 0 cuts nothing.
  std::string line = text;
  if (!board.empty()) line += ", board " + board;
  if (!writing.empty()) line += ", writing " + writing;
  // The last column stays free: a line that fills it makes some terminals wrap.
  if (width > 0 && line.size() > width - 1) line.resize(width - 1);
  return line;
}

std::string DescribeOutputs(bool trace, bool frames, bool screen_dump, bool wav, bool vgm, bool dro, bool record) {
  const std::pair<bool, const char*> outputs[] = {{trace, "trace"}, {frames, "frames"}, {screen_dump, "screen dump"},
                                                  {wav, "WAV"},     {vgm, "VGM"},       {dro, "DRO"},
                                                  {record, "recording"}};
  std::string text;
  for (const auto& [on, name] : outputs) {
    if (!on) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

ProgressLine::ProgressLine(int fd, std::string writing, WallClock clock, TerminalWidth width)
    : fd_(fd),
      enabled_(isatty(fd) != 0),
      writing_(std::move(writing)),
      clock_(std::move(clock)),
      width_(std::move(width)) {
  if (!clock_) clock_ = MonotonicNow;
  if (!width_) {
    // Asked again at each redraw, so the line follows a resized window.
    width_ = [fd] {
      winsize size{};
      return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? static_cast<size_t>(size.ws_col) : kDefaultWidth;
    };
  }
  if (enabled_) {
    start_ = clock_();
    next_draw_ = start_ + kQuietStart;
  }
}

void ProgressLine::Update(pc::Nanoseconds virtual_time, int64_t frames) {
  if (!enabled_) return;
  const pc::Nanoseconds now = clock_();
  if (now <= next_draw_) return;
  // Counted from now, not from the missed time, so a late update is not followed by a burst of
  // redraws.
  next_draw_ = now + kRedrawEvery;
  Put(kEraseLine + FormatProgress(virtual_time, frames, now - start_, writing_, width_(), board_));
  shown_ = true;
}

void ProgressLine::Clear() {
  // Leaving here also keeps the quiet start: clearing before the first draw does not touch
  // next_draw_.
  if (!shown_) return;
  Put(kEraseLine);
  shown_ = false;
  // Drawn again at the next update, not a redraw period later.
  next_draw_ = 0;
}

void ProgressLine::Put(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text; the loop goes on from there.
    const ssize_t n = write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      enabled_ = false;  // the terminal is gone: stop drawing
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace host
