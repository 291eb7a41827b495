// What a whole headless run leaves on a terminal: the progress line on standard error
// once a second has passed, erased at the end, and the last text screen on standard
// output; nothing of either when they are piped, and neither with --quiet.
//
// The line's first second is wall time, so a run of a fixed length may end before it on
// a fast machine. The runs here are open-ended instead: the test waits for what it needs
// to see (the line drawn, or the run past its first second of CPU time, and so of wall
// time), generously bounded, and then ends the run with a break.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// How long a test waits for what it is looking for before it gives up: far past what any
// machine, however busy, needs.
constexpr int kPatienceSeconds = 300;
// Longer than any test waits: a run that is not ended by the test is stopped by this.
const std::vector<std::string> kOpenEnded = {"--until", "86400"};

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds a process has used so far (user and system), from /proc; -1 if unknown.
// A process cannot have used more CPU time than wall time has passed since it started.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name (field 2) may hold spaces: the fields after it are counted from its ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  unsigned long long user = 0, system = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                  &system) != 2) {
    return -1;
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// bbsintro --headless with one stream (1 or 2) on a pseudo-terminal and the other on a pipe.
class TerminalRun {
 public:
  // `environment`: settings ("NAME=value") added to the test's own environment, whose
  // colour settings (NO_COLOR, TERM) are left out so that colours are on by default.
  TerminalRun(int terminal_fd, const std::vector<std::string>& options,
              std::vector<std::string> environment = {}) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    int pipe_fds[2];
    if (terminal < 0 || pipe(pipe_fds) != 0) return;
    std::vector<std::string> args = {BBSINTRO_EXE, "--headless", "--seed", "7"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, terminal_fd);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], terminal_fd == 1 ? 2 : 1);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view setting(*e);
      if (setting.rfind("NO_COLOR=", 0) != 0 && setting.rfind("TERM=", 0) != 0) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(terminal);
    close(pipe_fds[1]);
    pipe_ = pipe_fds[0];
    if (spawned != 0) pid_ = -1;
  }
  ~TerminalRun() {
    if (pid_ > 0) {  // a test that failed half-way: the run must not outlive it
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (pipe_ >= 0) close(pipe_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Terminal() const { return terminal_; }
  const std::string& Piped() const { return piped_; }

  // Reads both streams until `seen` holds or both are closed; false if neither came
  // within the patience.
  bool ReadUntil(const std::function<bool()>& seen) {
    const double give_up = MonotonicSeconds() + kPatienceSeconds;
    while (!seen()) {
      if (!master_open_ && !pipe_open_) return false;
      if (MonotonicSeconds() > give_up) return false;
      ReadSome(100);
    }
    return true;
  }
  // Reads both streams to their end and returns the exit status (-1: ended by a signal,
  // or not within the patience).
  int Finish() {
    ReadUntil([this] { return !master_open_ && !pipe_open_; });
    if (master_open_ || pipe_open_) return -1;
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, 0);
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // One poll of both streams; `wait_ms` only paces the loop, it decides nothing.
  void ReadSome(int wait_ms) {
    pollfd fds[2] = {{master_open_ ? master_ : -1, POLLIN, 0}, {pipe_open_ ? pipe_ : -1, POLLIN, 0}};
    if (poll(fds, 2, wait_ms) <= 0) return;
    char buf[4096];
    for (int k = 0; k < 2; ++k) {
      if (fds[k].revents == 0) continue;
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        (k == 0 ? master_open_ : pipe_open_) = false;  // the other end is closed (a terminal says EIO)
      } else {
        (k == 0 ? terminal_ : piped_).append(buf, static_cast<size_t>(n));
      }
    }
  }

  int master_ = -1;
  int pipe_ = -1;
  pid_t pid_ = -1;
  bool master_open_ = true;
  bool pipe_open_ = true;
  std::string terminal_;
  std::string piped_;
};

TEST(TerminalOutput, ProgressLineOnATerminalIsErasedAndNeverPiped) {
  TerminalRun run(2, kOpenEnded);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.ReadUntil([&] { return run.Terminal().find(" x real time") != std::string::npos; }))
      << "no progress line in " << kPatienceSeconds << " s: " << run.Terminal();
  ASSERT_EQ(kill(run.Pid(), SIGINT), 0);
  ASSERT_EQ(run.Finish(), 130) << run.Terminal();
  const std::string erase = "\r\033[K";
  ASSERT_EQ(run.Terminal().rfind(erase + "bbsintro: ", 0), 0u) << "the progress line is all of standard error";
  EXPECT_EQ(run.Terminal().substr(run.Terminal().size() - erase.size()), erase) << "erased at the end";
  EXPECT_EQ(run.Terminal().find('\n'), std::string::npos) << "one line, redrawn in place";
  EXPECT_EQ(run.Piped(), "") << "no text screen on a piped standard output";
}

TEST(TerminalOutput, NoProgressLineWithQuietPastTheFirstSecond) {
  TerminalRun run(2, {"--until", "86400", "--quiet"});
  ASSERT_TRUE(run.Started());
  // Two seconds of CPU time are two of wall time at least: without --quiet the line
  // would be on the terminal by now.
  ASSERT_TRUE(run.ReadUntil([&] { return CpuSeconds(run.Pid()) >= 2.0; })) << "the run did not get under way";
  ASSERT_EQ(kill(run.Pid(), SIGINT), 0);
  ASSERT_EQ(run.Finish(), 130);
  EXPECT_EQ(run.Terminal(), "");
  EXPECT_EQ(run.Piped(), "");
}

TEST(TerminalOutput, TextScreenOnATerminalOnly) {
  TerminalRun run(1, {"--key-at", "1"});
  ASSERT_TRUE(run.Started());
  ASSERT_EQ(run.Finish(), 0);
  EXPECT_NE(run.Terminal().find("Copper Lantern"), std::string::npos) << "the last text screen";
  EXPECT_NE(run.Terminal().find("\033[0m"), std::string::npos) << "in colour";
  EXPECT_EQ(run.Piped(), "") << "stderr piped: no progress line";

  TerminalRun quiet(1, {"--key-at", "1", "--quiet"});
  ASSERT_TRUE(quiet.Started());
  ASSERT_EQ(quiet.Finish(), 0);
  EXPECT_EQ(quiet.Terminal(), "");
}

// NO_COLOR or a dumb terminal: the same text screen, without a single escape sequence.
TEST(TerminalOutput, TextScreenWithoutColoursForNoColorAndDumbTerminals) {
  for (const char* setting : {"NO_COLOR=1", "TERM=dumb"}) {
    TerminalRun run(1, {"--key-at", "1"}, {setting});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Finish(), 0) << setting;
    EXPECT_NE(run.Terminal().find("Copper Lantern"), std::string::npos) << setting << ": the last text screen";
    EXPECT_EQ(run.Terminal().find('\033'), std::string::npos) << setting << ": no escape in " << run.Terminal();
  }
}

}  // namespace
