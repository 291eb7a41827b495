// The animated preview: which names make one, and a headless run's picture read back
// (frames from the start time on, every second one, 640 x 480, looping).
#include "host/capture/video_recorder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/capture/chip_log_reader.h"

namespace {

// Checks the recorder partly in process, through its name test, and otherwise by running the
// program headless in a shell and judging the exit status, standard error and files left behind.
// The preview test walks the chunks of the finished WebP file to recover its size, frame count,
// timing and looping. The failure tests share one pattern: exit status 2, a single line of
// message, and no partial files. Scratch paths keep the output and the messages apart, so each can
// be examined after the run.
TEST(VideoRecorder, NamesEndingInWebpMakeAnAnimation) {
  const std::pair<const char*, bool> cases[] = {
      {"intro.webp", true}, {"docs/INTRO.WebP", true}, {".webp", true},      {"intro.mp4", false},
      {"intro.webp.mp4", false}, {"webp", false},     {"intro.wbp", false}, {"", false},
  };
  for (const auto& [name, animation] : cases) EXPECT_EQ(host::VideoRecorder::IsAnimation(name), animation) << name;
}

// Reads three bytes, lowest first, as WebP stores sizes and durations: 7F 02 00 gives 0x27F, or
// 639.
uint32_t Le24(const std::vector<uint8_t>& d, size_t at) { return d[at] | d[at + 1] << 8 | d[at + 2] << 16; }

TEST(VideoRecorder, PreviewHoldsHalfTheFramesFromTheStartTime) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  testing_logs::ScratchFile picture("preview.webp");
  // Recording from 2.5 s to the stop at 3.5 s gives exactly one second, which the frame count and
  // total duration below rely on.
  const std::string command = std::string("'") + BBSINTRO_EXE +
                              "' --headless --seed 7 --until 3.5 --record-from 2.5 --record '" + picture.Path() +
                              "' 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // A run ended by --until reports 124, so a status of 0 here would mean it stopped for some other
  // reason.
  ASSERT_EQ(WEXITSTATUS(status), 124);
  const std::vector<uint8_t> file = picture.Bytes();
  ASSERT_GT(file.size(), 30u);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  ASSERT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WEBP");
  int frames = 0;
  uint32_t duration_ms = 0, width = 0, height = 0;
  bool loops_forever = false;
  // Chunks start after the 12 bytes of RIFF tag, file size and WEBP tag. Each has an 8-byte
  // header, a 4-byte tag and a 4-byte size, which must fit in what is left of the file.
  for (size_t p = 12; p + 8 <= file.size();) {
    const std::string tag(file.begin() + static_cast<long>(p), file.begin() + static_cast<long>(p) + 4);
    // The top byte is widened before the shift, so a value of 128 or more cannot run into the sign
    // bit of an int.
    const size_t size = Le24(file, p + 4) | static_cast<size_t>(file[p + 7]) << 24;
    if (tag == "VP8X") {
      // The canvas size is stored less one, after four bytes of flags and reserved space: a stored
      // 639 means 640 wide.
      width = Le24(file, p + 8 + 4) + 1;
      height = Le24(file, p + 8 + 7) + 1;
    } else if (tag == "ANIM") {
      // The loop count follows the four-byte background colour, and zero means repeat without end.
      loops_forever = file[p + 8 + 4] == 0 && file[p + 8 + 5] == 0;
    } else if (tag == "ANMF") {
      ++frames;
      // The frame's duration comes after four 3-byte fields: its x, y, width and height.
      duration_ms += Le24(file, p + 8 + 12);
    }
    // RIFF pads odd chunks to an even length without counting the pad in the size: a size of 5
    // moves on by 8 + 5 + 1 = 14. Without this the next tag would be read one byte early.
    p += 8 + size + (size & 1);
  }
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  EXPECT_TRUE(loops_forever);
  EXPECT_NEAR(frames, 35, 1) << "one second of frames at 70 a second, every second one";
  // 35 frames of 2/70 s, about 28.6 ms each, make 1000 ms; the tolerance is about one frame.
  EXPECT_NEAR(duration_ms, 1000, 30);
  EXPECT_FALSE(std::filesystem::exists(picture.Path() + ".video.part"));
  EXPECT_FALSE(std::filesystem::exists(picture.Path() + ".sound.part"));
}

// A start after the run's end is an error that leaves no file: refused before the run
// when the end is known (--until), said after it when the program ended first.
TEST(VideoRecorder, StartAfterTheRunsEndIsAnErrorAndLeavesNoFile) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* name;
    const char* end;
    const char* message;
  };
  // The first two cases state their end with --until, so the message speaks of what would happen.
  // The last gives only a key press at 1 s, so the end is not known beforehand and the message is
  // in the past tense.
  for (const Case& c : {Case{"late.webp", "--until 1", "nothing would be recorded"},
                        Case{"late.mp4", "--until 1", "nothing would be recorded"},
                        Case{"ended.mp4", "--key-at 1", "nothing was recorded"}}) {
    SCOPED_TRACE(c.name);
    testing_logs::ScratchFile picture(c.name), messages(std::string(c.name) + ".err");
    const std::string command = std::string("'") + BBSINTRO_EXE + "' --headless --seed 7 " + c.end +
                                " --record-from 100 --record '" + picture.Path() + "' 2>'" + messages.Path() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::vector<uint8_t> err = messages.Bytes();
    const std::string text(err.begin(), err.end());
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    // The first newline must also be the last character, so a second line fails the check.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
    EXPECT_FALSE(std::filesystem::exists(picture.Path()));
    EXPECT_FALSE(std::filesystem::exists(picture.Path() + ".video.part"));
    EXPECT_FALSE(std::filesystem::exists(picture.Path() + ".sound.part"));
  }
}

// bbsintro's standard error after a headless run of `options`, and its exit status.
std::string RunForMessages(const std::string& options, int& status, const std::string& environment = "") {
  testing_logs::ScratchFile messages("recorder_messages.err");
  // The environment text stands before the program, where the shell takes it as assignments for
  // this one command.
  const std::string command = environment + " '" + BBSINTRO_EXE + "' --headless --seed 7 " + options + " 2>'" +
                              messages.Path() + "'";
  const int raw = std::system(command.c_str());
  // A run killed by a signal has no exit status; -1 cannot match a real one, so the callers'
  // checks fail.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const std::vector<uint8_t> err = messages.Bytes();
  return std::string(err.begin(), err.end());
}

// A recording that cannot be written where it is asked for is refused before the run,
// in one line, leaving nothing behind; no ffmpeg is needed to find that out.
TEST(VideoRecorder, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRun) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("recorder_" + std::to_string(getpid()));
  // A folder occupies the output's own name, so the path exists but cannot be written as a file.
  std::filesystem::create_directories(dir / "taken.webp");
  for (const std::string name : {"no/such/folder/a.webp", "no/such/folder/a.mp4", "taken.webp"}) {
    SCOPED_TRACE(name);
    const std::string trace = (dir / "trace.txt").string();
    int status = 0;
    const std::string text =
        RunForMessages("--until 600 --trace '" + trace + "' --record '" + (dir / name).string() + "'", status);
    EXPECT_EQ(status, 2);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("bbsintro: cannot write the recording " + (dir / name).string() + ": ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
    EXPECT_FALSE(std::filesystem::exists(dir / (name + ".video.part")));
    std::error_code ec;
    // If the trace is missing, file_size returns the largest value and the check fails; it passes
    // only for a trace that exists and is short.
    EXPECT_LT(std::filesystem::file_size(trace, ec), 1000u) << "the run never started";
  }
  std::filesystem::remove_all(dir);
}

// ffmpeg's own words do not reach the terminal as they are: a failing encoder's last
// message is part of bbsintro's one line.
TEST(VideoRecorder, TheEncodersMessageIsInTheOneLine) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fake_ffmpeg_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner scope closes the stream before the script is run, so its text is flushed and the
    // file is no longer open for writing.
    std::ofstream fake(dir / host::kFfmpegProgram);
    // Two lines go to standard error, so the test can tell that the last one is quoted.
    fake << "#!/bin/sh\necho 'ffmpeg: some warning' >&2\necho 'Unknown encoder here' >&2\nexit 1\n";
  }
  // A newly written file has no execute permission, and without it the search along PATH would
  // pass over the script.
  std::filesystem::permissions(dir / host::kFfmpegProgram, std::filesystem::perms::owner_all);
  for (const char* name : {"a.mp4", "a.webp"}) {
    SCOPED_TRACE(name);
    int status = 0;
    // The folder goes first in PATH, so the script is found ahead of an installed ffmpeg, while
    // the remaining entries keep other commands reachable.
    const std::string text = RunForMessages("--until 2 --record '" + (dir / name).string() + "'", status,
                                            "PATH='" + dir.string() + "':\"$PATH\"");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(text.rfind("bbsintro: ", 0), 0u) << text;
    EXPECT_NE(text.find("(Unknown encoder here)"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
    EXPECT_FALSE(std::filesystem::exists(dir / name));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
