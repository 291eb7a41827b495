// What a whole headless run leaves on a terminal: the progress line on standard error
// once a second has passed, erased at the end, and the last text screen on standard
// output; nothing of either when they are piped, and neither with --quiet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string terminal;  // what reached the terminal
  std::string piped;     // what reached the pipe
};

// Runs bbsintro with the given stream (1 or 2) on a pseudo-terminal and the other one on
// a pipe.
Outcome RunWithTerminalOn(int terminal_fd, const std::vector<std::string>& options) {
  Outcome out;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return out;
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  int pipe_fds[2];
  if (terminal < 0 || pipe(pipe_fds) != 0) return out;
  std::vector<std::string> args = {BBSINTRO_EXE, "--headless", "--seed", "7"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, terminal, terminal_fd);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], terminal_fd == 1 ? 2 : 1);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(terminal);
  close(pipe_fds[1]);
  if (spawned != 0) return out;
  pollfd fds[2] = {{master, POLLIN, 0}, {pipe_fds[0], POLLIN, 0}};
  char buf[4096];
  bool master_open = true, pipe_open = true;
  while (master_open || pipe_open) {
    if (poll(fds, 2, 20000) <= 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].revents == 0) continue;
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        fds[k].fd = -1;  // the other end is closed (a terminal says EIO)
        (k == 0 ? master_open : pipe_open) = false;
      } else {
        (k == 0 ? out.terminal : out.piped).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) out.status = WEXITSTATUS(status);
  close(master);
  close(pipe_fds[0]);
  return out;
}

// Ten minutes of virtual time take some seconds of wall time, past the line's first
// second however fast the machine.
const std::vector<std::string> kLongRun = {"--key-at", "590"};

TEST(TerminalOutput, ProgressLineOnATerminalIsErasedAndNeverPiped) {
  const Outcome run = RunWithTerminalOn(2, kLongRun);
  ASSERT_EQ(run.status, 0) << run.terminal;
  const std::string erase = "\r\033[K";
  ASSERT_EQ(run.terminal.rfind(erase + "bbsintro: ", 0), 0u) << "the progress line is all of standard error";
  EXPECT_NE(run.terminal.find(" x real time"), std::string::npos);
  EXPECT_EQ(run.terminal.substr(run.terminal.size() - erase.size()), erase) << "erased at the end";
  EXPECT_EQ(run.terminal.find('\n'), std::string::npos) << "one line, redrawn in place";
  EXPECT_EQ(run.piped, "") << "no text screen on a piped standard output";
}

TEST(TerminalOutput, TextScreenOnATerminalOnly) {
  const Outcome run = RunWithTerminalOn(1, {"--key-at", "1"});
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.terminal.find("Copper Lantern"), std::string::npos) << "the last text screen";
  EXPECT_NE(run.terminal.find("\033[0m"), std::string::npos) << "in colour";
  EXPECT_EQ(run.piped, "") << "stderr piped: no progress line";

  const Outcome quiet = RunWithTerminalOn(1, {"--key-at", "1", "--quiet"});
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.terminal, "");
  std::vector<std::string> quiet_options = kLongRun;
  quiet_options.push_back("--quiet");
  const Outcome quiet_long = RunWithTerminalOn(2, quiet_options);
  ASSERT_EQ(quiet_long.status, 0);
  EXPECT_EQ(quiet_long.terminal, "");
}

}  // namespace
