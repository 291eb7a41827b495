// Whole headless runs of the program where it meets the system: a hang-up signal, a
// disk that fills, two outputs on one file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

  // Starts bbsintro --headless with `args`, its standard error into the file "stderr".
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {BBSINTRO_EXE, "--headless", "--seed", "7"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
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

TEST_F(HeadlessRunTest, TwoOutputsOnOneFileAreRefusedBeforeTheRun) {
  fs::create_directories(dir_ / "sub");
  ASSERT_EQ(Run({"--until", "1", "--wav", P("x"), "--trace", P("sub/../x")}), 2);
  const std::vector<std::string> lines = StderrLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("--trace and --wav"), std::string::npos) << lines[0];
  EXPECT_FALSE(fs::exists(P("x"))) << "nothing written before the refusal";
}

}  // namespace
