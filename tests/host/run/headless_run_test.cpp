// Whole headless runs of the program where it meets the system: a hang-up signal, a
// disk that fills, a closed pipe, a FIFO, two outputs on one file, logs on disk while
// the run goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/capture/chip_log_reader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Get32(const std::string& b, size_t at) {
  const auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])); };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("headless_run_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts bbsintro --headless with `args`, its standard error into the file "stderr"
  // (and its standard output into `stdout_fd` when one is given).
  pid_t Start(const std::vector<std::string>& args, int stdout_fd = -1) {
    std::vector<std::string> all = {BBSINTRO_EXE, "--headless", "--seed", "7"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // The exit status, or 1000 + the signal that ended it.
  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  int Run(const std::vector<std::string>& args) { return Wait(Start(args)); }
  // Wait(), but a run that does not end within a generous bound is killed: -2.
  static int WaitBounded(pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int status = 0;
    while (std::chrono::steady_clock::now() < give_up) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }
  // Waits, within a generous bound, until `done` says so; false if it never did.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The WAV's header counts every byte of sound after it.
  void ExpectWholeWav(const std::string& name) const {
    const std::string wav = ReadFile(P(name));
    ASSERT_GT(wav.size(), 44u) << name;
    EXPECT_EQ(Get32(wav, 40), wav.size() - 44) << name << ": data size";
    EXPECT_EQ(Get32(wav, 4), wav.size() - 8) << name << ": RIFF size";
  }
  // Both logs read back whole by the tests' strict reader, with some writes in them.
  void ExpectWholeLogs(const std::string& vgm, const std::string& dro) const {
    testing_logs::ChipLogContents log;
    std::string error;
    EXPECT_TRUE(testing_logs::ReadVgm(testing_logs::ReadBinaryFile(P(vgm)), log, error)) << vgm << ": " << error;
    EXPECT_FALSE(log.writes.empty()) << vgm;
    EXPECT_TRUE(testing_logs::ReadDro(testing_logs::ReadBinaryFile(P(dro)), log, error)) << dro << ": " << error;
    EXPECT_FALSE(log.writes.empty()) << dro;
  }
  std::vector<std::string> StderrLines() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "stderr");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The terminal closing mid-run ends it as a break: status 129, the trace whole to its
// last line, the WAV header counting every sample written.
TEST_F(HeadlessRunTest, HangUpEndsTheRunWithEveryFileComplete) {
  // Longer than the test waits: the run ends by the hang-up, not by itself.
  const pid_t pid = Start({"--until", "86400", "--trace", P("trace"), "--wav", P("sound.wav")});
  // Sound on disk means the run is under way, its signals caught. Waited for however long
  // it takes (a busy machine may need a while), within a generous bound.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  bool under_way = false;
  while (!under_way && std::chrono::steady_clock::now() < give_up) {
    std::error_code ec;
    under_way = fs::exists(P("sound.wav"), ec) && fs::file_size(P("sound.wav"), ec) > 100'000;
    if (!under_way) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!under_way) kill(pid, SIGKILL);
  ASSERT_TRUE(under_way) << "no sound on disk within 5 minutes";
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ASSERT_EQ(Wait(pid), 129);
  const std::string trace = ReadFile(P("trace"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  const size_t last = trace.rfind('\n', trace.size() - 2);
  EXPECT_NE(trace.find(" EXIT 129", last), std::string::npos) << trace.substr(last);
  const std::string wav = ReadFile(P("sound.wav"));
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(Get32(wav, 40), wav.size() - 44) << "data size";
  EXPECT_EQ(Get32(wav, 4), wav.size() - 8) << "RIFF size";
}

// A full disk stops the run at once, with one message that names the file and says why.
TEST_F(HeadlessRunTest, AWriteErrorStopsTheRunAtOnce) {
  ASSERT_EQ(Run({"--until", "600", "--trace", "/dev/full", "--wav", P("sound.wav")}), 2);
  const std::vector<std::string> lines = StderrLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("/dev/full"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(std::strerror(ENOSPC)), std::string::npos) << lines[0];
  // Not the 600 s asked for: the sound ends within moments of the failure.
  const uintmax_t sound_bytes = fs::file_size(P("sound.wav"));
  EXPECT_LT(sound_bytes, uintmax_t{60} * 49716 * 2);

  ASSERT_EQ(Run({"--until", "0.5", "--screen-dump", "/dev/full"}), 2);
  ASSERT_EQ(StderrLines().size(), 1u) << "one message, not two";
  EXPECT_NE(StderrLines()[0].find(std::strerror(ENOSPC)), std::string::npos) << StderrLines()[0];
}

// Outputs that name one file under two names, or a file the recorder writes beside its
// output, are refused before anything is written.
TEST_F(HeadlessRunTest, TwoOutputsOnOneFileAreRefusedBeforeTheRun) {
  fs::create_directories(dir_ / "sub");
  fs::create_symlink("x.wav", dir_ / "y.vgm");  // its target is not made yet
  struct Case {
    std::vector<std::string> args;
    std::string options;  // named in the message
    std::string untouched;
  };
  const Case cases[] = {
      {{"--wav", P("x"), "--trace", P("sub/../x")}, "--trace and --wav", "x"},
      {{"--wav", P("x.wav"), "--vgm", P("y.vgm")}, "--wav and --vgm", "x.wav"},
      {{"--record", P("v.mp4"), "--wav", P("v.mp4.sound.part")}, "--wav and --record", "v.mp4.sound.part"},
      {{"--record", P("v.mp4"), "--trace", P("v.mp4.video.part")}, "--trace and --record", "v.mp4.video.part"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--until", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), 2) << c.options;
    const std::vector<std::string> lines = StderrLines();
    ASSERT_EQ(lines.size(), 1u) << c.options;
    EXPECT_NE(lines[0].find(c.options), std::string::npos) << lines[0];
    EXPECT_FALSE(fs::exists(P(c.untouched))) << c.options << ": nothing written before the refusal";
  }
}

// A reader that goes away mid-run (grep -m1) is a write error like a full disk: the run
// stops with status 2 and every other file is complete.
TEST_F(HeadlessRunTest, AClosedPipeIsAWriteErrorAndTheOtherFilesAreComplete) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);  // the run holds only the writing end
  const pid_t pid = Start({"--key-at", "6", "--trace", "/dev/stdout", "--wav", P("sound.wav"), "--vgm", P("a.vgm"),
                           "--dro", P("a.dro"), "--screen-dump", P("screen.json")},
                          fds[1]);
  close(fds[1]);
  // Reads the trace to its first key, then goes, as grep -m1 KEY does.
  std::string seen;  // what is read and not yet searched, a line's start kept
  bool key = false;
  char buf[65536];
  for (ssize_t n; !key && (n = read(fds[0], buf, sizeof buf)) > 0;) {
    seen.append(buf, static_cast<size_t>(n));
    key = seen.find(" KEY ") != std::string::npos;
    seen.erase(0, seen.size() > 8 ? seen.size() - 8 : 0);
  }
  close(fds[0]);
  EXPECT_TRUE(key);
  ASSERT_EQ(WaitBounded(pid), 2) << "not killed by SIGPIPE";
  const std::vector<std::string> lines = StderrLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::strerror(EPIPE)), std::string::npos) << lines[0];
  ExpectWholeWav("sound.wav");
  ExpectWholeLogs("a.vgm", "a.dro");
  EXPECT_EQ(ReadFile(P("screen.json")).rfind("{\"mode\": ", 0), 0u);
}

// The screen dump into a FIFO: its reader gets the whole dump and its end once, when the
// run ends, and the run does not hang; a FIFO nobody reads waits for a reader only until
// a break.
TEST_F(HeadlessRunTest, AFifoTakesTheScreenDumpAndNeverHoldsABreakUp) {
  const std::string fifo = P("dump.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string dump;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    dump.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const int status = WaitBounded(Start({"--until", "2", "--screen-dump", fifo}));
  if (status == -2) {
    // The reader may still wait for a writer: one that opens and closes lets it go.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  reader.join();
  ASSERT_EQ(status, 124);
  EXPECT_EQ(dump.rfind("{\"mode\": ", 0), 0u) << dump;
  EXPECT_EQ(dump.back(), '\n');

  // No reader: the run waits at the start, the sound file already made, and a break ends it.
  const pid_t pid = Start({"--until", "2", "--wav", P("sound.wav"), "--screen-dump", fifo});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(P("sound.wav")); }));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitBounded(pid), 130);
}

// The sound, VGM and DRO headers are written at the end, in place: a pipe, a FIFO or a
// device cannot take them and is refused before the run.
TEST_F(HeadlessRunTest, OutputsWithAHeaderAtTheEndNeedAFileToSeekIn) {
  const std::string fifo = P("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* option : {"--wav", "--vgm", "--dro"}) {
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
      EXPECT_EQ(WaitBounded(Start({"--until", "1", "--trace", P("trace"), option, path})), 2) << option << " " << path;
      const std::vector<std::string> lines = StderrLines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("seek"), std::string::npos) << lines[0];
      EXPECT_FALSE(fs::exists(P("trace"))) << "nothing written before the refusal";
    }
  }
}

// A disk that fills (a file size limit here, which fails a write as a full disk does)
// stops the run, and the WAV header, rewritten in place, counts what reached the disk.
TEST_F(HeadlessRunTest, AFullDiskLeavesAWavWhoseHeaderCountsItsSound) {
  rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = 1 << 20;
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // inherited: the write fails instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const pid_t pid = Start({"--until", "60", "--wav", P("sound.wav")});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_EQ(WaitBounded(pid), 2);
  EXPECT_EQ(fs::file_size(P("sound.wav")), (uintmax_t{1} << 20));
  ExpectWholeWav("sound.wav");
}

// Where every file runs out of room (each allowed 300 bytes here), the one message names
// each of them, not only the first to fail. The size limit's signal is left as it comes
// (it kills by default): the program takes it as a write error itself.
TEST_F(HeadlessRunTest, AFullDiskNamesEveryFileItLeftShort) {
  rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const pid_t pid = Start({"--until", "20", "--wav", P("sound.wav"), "--vgm", P("a.vgm"), "--dro", P("a.dro")});
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_EQ(WaitBounded(pid), 2);
  const std::vector<std::string> lines = StderrLines();
  ASSERT_EQ(lines.size(), 1u);
  for (const char* name : {"sound.wav", "a.vgm", "a.dro"}) {
    EXPECT_NE(lines[0].find(name), std::string::npos) << name << ": " << lines[0];
  }
  EXPECT_NE(lines[0].find("File too large"), std::string::npos) << lines[0];
}

// The logs are on disk while the run goes on, and whole after a break.
TEST_F(HeadlessRunTest, LogsGoToDiskAsTheRunGoes) {
  const pid_t pid = Start({"--until", "86400", "--vgm", P("a.vgm"), "--dro", P("a.dro")});
  const bool on_disk = WaitFor([&] {
    std::error_code ec;
    return fs::file_size(P("a.vgm"), ec) > 100'000 && !ec && fs::file_size(P("a.dro"), ec) > 100'000 && !ec;
  });
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(on_disk) << "the logs did not grow on disk";
  ASSERT_EQ(WaitBounded(pid), 143);
  ExpectWholeLogs("a.vgm", "a.dro");
}

// A run whose end lies past what a log can time is refused at once, not when it gets there.
TEST_F(HeadlessRunTest, ARunTooLongForItsLogIsRefusedBeforeItStarts) {
  for (const char* option : {"--vgm", "--dro"}) {
    const std::string until = std::string(option) == "--vgm" ? "100000" : "5000000";
    EXPECT_EQ(WaitBounded(Start({"--until", until, option, P("log")})), 2) << option;
    const std::vector<std::string> lines = StderrLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(option), std::string::npos) << lines[0];
    EXPECT_FALSE(fs::exists(P("log")));
  }
}

}  // namespace
