// The checks made before a run writes anything: one file named by two outputs, and the
// frames an earlier run left.
#include "host/run/output_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace host {
namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("output_files_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "existing") << "x";
    fs::create_symlink(dir_ / "existing", dir_ / "link");
    fs::create_hard_link(dir_ / "existing", dir_ / "hard");
    fs::create_symlink(dir_ / "sub", dir_ / "sublink");
    // Links to files not made yet: one relative, one through another link.
    fs::create_symlink("new.wav", dir_ / "dangling");
    fs::create_symlink(dir_ / "dangling", dir_ / "to_dangling");
    fs::create_symlink("../new.wav", dir_ / "sub" / "up");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(OutputFilesTest, TwoOutputsOnOneFileAreFound) {
  struct Case {
    std::string wav, trace, frames;
    bool shared;
  };
  const Case cases[] = {
      {P("a"), P("b"), "", false},
      {P("a"), P("a"), "", true},
      {P("a"), P("sub/../a"), "", true},
      {P("sub/a"), P("sublink/a"), "", true},   // a new file through a linked folder
      {P("existing"), P("link"), "", true},     // a symbolic link
      {P("existing"), P("hard"), "", true},     // a hard link
      {P("new.wav"), P("dangling"), "", true},  // a link whose target is not made yet
      {P("to_dangling"), P("new.wav"), "", true},
      {P("sub/up"), P("dangling"), "", true},
      {P("dangling"), P("other.wav"), "", false},
      {"/dev/stdout", "/dev/stdout", "", true},  // one stream, whatever it is
      {P("a"), "", P("a"), true},               // the frames folder is a file's name
      {P("frames/frame_000012.png"), "", P("frames"), true},
      {P("frames/frame_12.png"), "", P("frames"), false},
      {P("frames/other.wav"), "", P("frames"), false},
      {P("a"), "", P("frames"), false},
  };
  for (const Case& c : cases) {
    const std::string message = FindSharedFile({{"--trace", c.trace}, {"--wav", c.wav}}, {}, {"--frames", c.frames});
    EXPECT_EQ(!message.empty(), c.shared) << c.wav << " " << c.trace << " " << c.frames << ": " << message;
  }
  const std::string message = FindSharedFile({{"--trace", P("existing")}, {"--wav", P("link")}}, {}, {"--frames", ""});
  EXPECT_NE(message.find("--trace and --wav"), std::string::npos) << message;
}

// The recorder's temporary files beside its output are outputs too, and no output may be
// a file the program reads.
TEST_F(OutputFilesTest, TheRecordersPartsAndTheInputsAreChecked) {
  struct Case {
    std::string record, wav;
    bool shared;
  };
  const Case cases[] = {
      {P("v.mp4"), P("v.mp4.sound.part"), true},
      {P("v.mp4"), P("v.mp4.video.part"), true},
      {P("v.mp4"), P("v.mp4.part"), false},
      {P("v.webp"), P("v.webp.video.part"), true},
      {P("v.webp"), P("v.webp.sound.part"), false},  // a picture has no sound to keep
  };
  for (const Case& c : cases) {
    Options options;
    options.record_path = c.record;
    options.wav_path = c.wav;
    const std::string message = FindSharedFile(OutputFilesOf(options), {}, {"--frames", ""});
    EXPECT_EQ(!message.empty(), c.shared) << c.record << " " << c.wav << ": " << message;
  }
  const std::string message =
      FindSharedFile({{"--trace", P("other")}, {"--wav", P("link")}}, {{"--board", P("existing")}}, {"--frames", ""});
  EXPECT_NE(message.find("--board and --wav"), std::string::npos) << message;
  EXPECT_EQ(FindSharedFile({{"--wav", P("other")}}, {{"--board", P("existing")}}, {"--frames", ""}), "");
}

TEST_F(OutputFilesTest, OnlyFrameFilesOfAnEarlierRunAreRemoved) {
  const fs::path frames = dir_ / "frames";
  fs::create_directories(frames / "frame_000003.png");  // a folder, not a frame
  // Only the first two are to go: six digits are the least, and seven still make a frame. The
  // others fail on too few digits, an extra ending, a letter among the digits, or a capital F.
  for (const char* name : {"frame_000001.png", "frame_1234567.png", "frame_01.png", "frame_000002.png.bak",
                           "notes.txt", "frame_00000x.png", "Frame_000004.png"}) {
    std::ofstream(frames / name) << "x";
  }
  std::string error;
  ASSERT_TRUE(PrepareFramesFolder(frames.string(), error)) << error;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(frames)) left.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order. Sorting goes by byte value, which puts the capital F
  // first.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Frame_000004.png", "frame_000002.png.bak", "frame_000003.png",
                                            "frame_00000x.png", "frame_01.png", "notes.txt"}));
}

TEST_F(OutputFilesTest, AFramesFolderThatCannotBeMadeSaysWhy) {
  std::string error;
  // A regular file already has this name, so no folder can be made there.
  EXPECT_FALSE(PrepareFramesFolder(P("existing"), error));
  EXPECT_FALSE(error.empty());
  // The parent "new" does not exist either, so missing folders must be made at every level.
  EXPECT_TRUE(PrepareFramesFolder(P("new/deeper"), error)) << error;
  EXPECT_TRUE(fs::is_directory(dir_ / "new/deeper"));
}

}  // namespace
}  // namespace host
