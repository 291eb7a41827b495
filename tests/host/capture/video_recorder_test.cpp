// The animated preview: which names make one, and a headless run's picture read back
// (frames from the start time on, every second one, 640 x 480, looping).
#include "host/capture/video_recorder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/capture/chip_log_reader.h"

namespace {

// Checks which file names select an animation, then runs the real program as a child process to
// record one. IsAnimation is called directly; the other tests build a shell command around
// BBSINTRO_EXE, look at its exit status and examine the files it leaves. They need ffmpeg and are
// skipped without it. The WebP result is walked chunk by chunk to count frames and add up their
// durations.
TEST(VideoRecorder, NamesEndingInWebpMakeAnAnimation) {
  // Case does not matter and a bare ".webp" counts, but the dot is required and the ending must be
  // the last one in the name.
  const std::pair<const char*, bool> cases[] = {
      {"intro.webp", true}, {"docs/INTRO.WebP", true}, {".webp", true},      {"intro.mp4", false},
      {"intro.webp.mp4", false}, {"webp", false},     {"intro.wbp", false}, {"", false},
  };
  for (const auto& [name, animation] : cases) EXPECT_EQ(host::VideoRecorder::IsAnimation(name), animation) << name;
}

uint32_t Le24(const std::vector<uint8_t>& d, size_t at) { return d[at] | d[at + 1] << 8 | d[at + 2] << 16; }

TEST(VideoRecorder, PreviewHoldsHalfTheFramesFromTheStartTime) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  testing_logs::ScratchFile picture("preview.webp");
  // Recording from 2.5 s in a run that stops at 3.5 s leaves one second of picture.
  const std::string command = std::string("'") + BBSINTRO_EXE +
                              "' --headless --seed 7 --until 3.5 --record-from 2.5 --record '" + picture.Path() +
                              "' 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 124);
  const std::vector<uint8_t> file = picture.Bytes();
  // Makes sure the 12-byte RIFF header can be read below.
  ASSERT_GT(file.size(), 30u);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  ASSERT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WEBP");
  int frames = 0;
  uint32_t duration_ms = 0, width = 0, height = 0;
  bool loops_forever = false;
  // After the RIFF header each chunk is a 4-byte tag, a 4-byte little-endian size and the data.
  for (size_t p = 12; p + 8 <= file.size();) {
    const std::string tag(file.begin() + static_cast<long>(p), file.begin() + static_cast<long>(p) + 4);
    const size_t size = Le24(file, p + 4) | static_cast<size_t>(file[p + 7]) << 24;
    if (tag == "VP8X") {
      // The canvas size follows four bytes of flags and reserved bits. Each side is stored less
      // one in 24 bits, so 640 is stored as 639.
      width = Le24(file, p + 8 + 4) + 1;
      height = Le24(file, p + 8 + 7) + 1;
    } else if (tag == "ANIM") {
      // Four bytes of background colour come before the 16-bit loop count, where 0 means repeat
      // without end.
      loops_forever = file[p + 8 + 4] == 0 && file[p + 8 + 5] == 0;
    } else if (tag == "ANMF") {
      ++frames;
      // A frame's position and size take four 24-bit fields, so its duration in milliseconds
      // starts at byte 12.
      duration_ms += Le24(file, p + 8 + 12);
    }
    // Chunks are padded to an even length and the size leaves the padding out: a size of 5 moves
    // on by 8 + 5 + 1 = 14.
    p += 8 + size + (size & 1);
  }
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  EXPECT_TRUE(loops_forever);
  EXPECT_NEAR(frames, 35, 1) << "one second of frames at 70 a second, every second one";
  // 35 frames of 2/70 s make 1000 ms; the margin is about one frame of 28.6 ms.
  EXPECT_NEAR(duration_ms, 1000, 30);
  EXPECT_FALSE(std::filesystem::exists(picture.Path() + ".video.part"));
  EXPECT_FALSE(std::filesystem::exists(picture.Path() + ".sound.part"));
}

TEST(VideoRecorder, StartAfterTheRunsEndIsAnErrorAndLeavesNoFile) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  // Both the animation and the ordinary video must fail in the same way.
  for (const char* name : {"late.webp", "late.mp4"}) {
    SCOPED_TRACE(name);
    testing_logs::ScratchFile picture(name), messages(std::string(name) + ".err");
    const std::string command = std::string("'") + BBSINTRO_EXE +
                                "' --headless --seed 7 --until 1 --record-from 2 --record '" + picture.Path() +
                                "' 2>'" + messages.Path() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::vector<uint8_t> err = messages.Bytes();
    const std::string text(err.begin(), err.end());
    EXPECT_NE(text.find("nothing was recorded"), std::string::npos) << text;
    // The first newline must be the last character. Empty output would pass here, as both sides
    // become npos, but the check above fails on it.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
    EXPECT_FALSE(std::filesystem::exists(picture.Path()));
    EXPECT_FALSE(std::filesystem::exists(picture.Path() + ".video.part"));
    EXPECT_FALSE(std::filesystem::exists(picture.Path() + ".sound.part"));
  }
}

}  // namespace
