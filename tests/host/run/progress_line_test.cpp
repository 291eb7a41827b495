// The progress line: silent off a terminal and during the first second, then one line
// redrawn in place a few times a second, cut to the terminal's width, erased at the end.
#include "host/run/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using host::ProgressLine;
constexpr pc::Nanoseconds kMs = 1'000'000;
constexpr pc::Nanoseconds kS = pc::kNanosecondsPerSecond;

// A pseudo-terminal: the line is drawn on its terminal side and read from the other.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (terminal_ >= 0) close(terminal_);
    if (master_ >= 0) close(master_);
  }
  bool Ok() const { return terminal_ >= 0; }
  int Terminal() const { return terminal_; }
  // Everything written so far. A terminal hands what is written on its side to the other
  // side a moment later, so this writes a mark after it and reads up to the mark: what
  // came before it is all that was written, however slow the hand-over.
  std::string Take() {
    static const std::string kMark = "<end of take>";
    if (write(terminal_, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size())) return "(no mark)";
    std::string out;
    pollfd p{master_, POLLIN, 0};
    char buf[512];
    while (out.size() < kMark.size() || out.compare(out.size() - kMark.size(), kMark.size(), kMark) != 0) {
      if (poll(&p, 1, 300'000) <= 0 || (p.revents & POLLIN) == 0) return out + "(the mark never came)";
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return out + "(the terminal closed)";
      out.append(buf, static_cast<size_t>(n));
    }
    return out.substr(0, out.size() - kMark.size());
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

TEST(ProgressLine, DrawsAfterTheFirstSecondRedrawsInPlaceAndErasesAtTheEnd) {
  Pty pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminal here";
  pc::Nanoseconds wall = 5 * kS;
  {
    // The clock reads the local variable, so the test moves time by hand and never sleeps. A width
    // of 200 leaves these lines uncut.
    ProgressLine line(pty.Terminal(), "trace, WAV", [&] { return wall; }, [] { return size_t{200}; });
    ASSERT_TRUE(line.Enabled());
    wall += 900 * kMs;
    line.Update(40 * kS, 2800);
    EXPECT_EQ(pty.Take(), "") << "nothing in the first second";

    wall += 200 * kMs;  // 1.1 s
    line.Update(55 * kS, 3850);
    // The carriage return goes to the first column and the escape erases from there to the line's
    // end, so a shorter line leaves no remains. The speed is 55 s over 1.1 s, or 50.0.
    EXPECT_EQ(pty.Take(), "\r\033[Kbbsintro: 55.0 s, 3850 frames, 50.0 x real time, writing trace, WAV");

    wall += 50 * kMs;
    line.Update(56 * kS, 3920);
    EXPECT_EQ(pty.Take(), "") << "no redraw within a tenth of a second";

    wall += 100 * kMs;  // 1.25 s
    line.Update(62500 * kMs, 4375);
    EXPECT_EQ(pty.Take(), "\r\033[Kbbsintro: 62.5 s, 4375 frames, 50.0 x real time, writing trace, WAV");

    line.Clear();
    EXPECT_EQ(pty.Take(), "\r\033[K");
    wall += 1 * kMs;
    // Only 1 ms has passed since the clear, and still the line is drawn: clearing also lifts the
    // wait between redraws.
    line.Update(63 * kS, 4400);
    EXPECT_EQ(pty.Take().substr(0, 12), "\r\033[Kbbsintro") << "a cleared line comes back at the next update";
  }
  // The inner scope has ended, so this erase comes from the destructor; pty outlives the line for
  // that reason.
  EXPECT_EQ(pty.Take(), "\r\033[K") << "erased when the run ends";
}

TEST(ProgressLine, NothingOffATerminalNorForAShortRun) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pc::Nanoseconds wall = 0;
  {
    ProgressLine line(fds[1], "WAV", [&] { return wall; });
    EXPECT_FALSE(line.Enabled());
    // Thirty steps of 200 ms make 6 s, so the silence can't be put down to the first second.
    for (int i = 0; i < 30; ++i) {
      wall += 200 * kMs;
      line.Update(i * kS, i * 70);
    }
  }
  // With the last writing end closed, read returns 0 for end of file; otherwise it would wait
  // forever.
  close(fds[1]);
  char c;
  EXPECT_EQ(read(fds[0], &c, 1), 0) << "nothing written to a pipe";
  close(fds[0]);

  Pty pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminal here";
  {
    // The clock already stands at 6 s here, so the first second is counted from construction, not
    // from zero. Nothing is drawn, and the destructor must then erase nothing.
    ProgressLine line(pty.Terminal(), "", [&] { return wall; });
    wall += 999 * kMs;
    line.Update(kS, 70);
  }
  EXPECT_EQ(pty.Take(), "") << "a run under a second leaves no trace on the terminal";
}

TEST(ProgressLine, FormatKeepsToOneLineOfTheTerminal) {
  struct Case {
    pc::Nanoseconds virtual_time;
    int64_t frames;
    pc::Nanoseconds wall;
    const char* writing;
    size_t width;
    const char* expected;
    const char* board = "";
  };
  const Case cases[] = {
      {0, 0, 0, "", 80, "bbsintro: 0.0 s, 0 frames, 0.0 x real time"},
      {1234 * kMs, 86, 10 * kS, "", 80, "bbsintro: 1.2 s, 86 frames, 0.1 x real time"},
      {600 * kS, 42052, 4 * kS, "trace, frames, WAV, VGM, DRO", 80,
       "bbsintro: 600.0 s, 42052 frames, 150.0 x real time, writing trace, frames, WAV,"},
      {600 * kS, 42052, 4 * kS, "trace, frames, WAV, VGM, DRO", 40, "bbsintro: 600.0 s, 42052 frames, 150.0 "},
      {1 * kS, 70, 1 * kS, "WAV", 100, "bbsintro: 1.0 s, 70 frames, 1.0 x real time, board my.toml 60bd54eb, writing WAV",
       "my.toml 60bd54eb"},
  };
  for (const Case& c : cases) {
    const std::string line = host::FormatProgress(c.virtual_time, c.frames, c.wall, c.writing, c.width, c.board);
    EXPECT_EQ(line, c.expected);
    EXPECT_LT(line.size(), c.width);
  }
  EXPECT_EQ(host::DescribeOutputs(true, false, true, true, false, true, true),
            "trace, screen dump, WAV, DRO, recording");
  EXPECT_EQ(host::DescribeOutputs(false, false, false, false, false, false, false), "");
}

}  // namespace
