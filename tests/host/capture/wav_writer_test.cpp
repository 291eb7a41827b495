// The WAV file: its plain header below the limit, byte for byte, and the RF64 form past it.
#include "host/capture/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace host {
namespace {

namespace fs = std::filesystem;

// Writes sample data through WavWriter and checks the resulting file at fixed byte offsets. The
// fixture passes a small limit to the constructor, so a few samples are enough to go from the
// plain RIFF header to the RF64 one. Its Write helper opens, appends twice, closes and returns the
// file's bytes; ExpectSamples then compares everything after the header. The last test uses a
// device that is always full to see how a failed write is reported.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
uint64_t Get64(const std::vector<uint8_t>& b, size_t at) {
  return Get32(b, at) | static_cast<uint64_t>(Get32(b, at + 4)) << 32;
}
std::string Tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("wav_writer_test_" + std::to_string(::getpid()) + ".wav");
    // Runs from -32768 to 32077, so both signs and both bytes of a sample are exercised.
    for (int i = 0; i < 100; ++i) samples_.push_back(static_cast<int16_t>(i * 655 - 32768));
  }
  void TearDown() override { fs::remove(path_); }

  // Writes `count` samples in two pieces with the given limit and reads the file back.
  std::vector<uint8_t> Write(size_t count, uint64_t limit) {
    WavWriter wav(limit);
    EXPECT_TRUE(wav.Open(path_.string(), 49716));
    // Two pieces show that Append continues where the last call stopped; 51 samples go in as 25
    // and 26.
    EXPECT_TRUE(wav.Append(samples_.data(), count / 2));
    EXPECT_TRUE(wav.Append(samples_.data() + count / 2, count - count / 2));
    EXPECT_TRUE(wav.Close());
    EXPECT_EQ(wav.Error(), "");
    return ReadFile(path_);
  }
  void ExpectSamples(const std::vector<uint8_t>& file, size_t at, size_t count) {
    // The exact size is required, so nothing may follow the samples.
    ASSERT_EQ(file.size(), at + 2 * count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(static_cast<int16_t>(file[at + 2 * i] | file[at + 2 * i + 1] << 8), samples_[i]) << i;
    }
  }

  fs::path path_;
  std::vector<int16_t> samples_;
};

TEST_F(WavWriterTest, PlainHeaderUpToTheLimit) {
  // The limit exactly reached stays plain.
  const std::vector<uint8_t> file = Write(50, 100);
  // The little-endian fields for 100 data bytes: RIFF size 36 + 100 = 136, one channel, rate 49716
  // = 0xC234, byte rate 99432 = 0x18468, 2 bytes a sample and 16 bits.
  const uint8_t header[44] = {'R', 'I', 'F', 'F', 136, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                              16, 0, 0, 0, 1, 0, 1, 0, 0x34, 0xC2, 0, 0, 0x68, 0x84, 1, 0,
                              2, 0, 16, 0, 'd', 'a', 't', 'a', 100, 0, 0, 0};
  ASSERT_GE(file.size(), 44u);
  EXPECT_EQ(std::memcmp(file.data(), header, sizeof header), 0);
  ExpectSamples(file, 44, 50);
  EXPECT_EQ(WavWriter::kPlainMaxDataBytes, 0xFFFFFFFFu - 36u) << "the RIFF size, 36 + data, must fit 32 bits";
}

TEST_F(WavWriterTest, Rf64PastTheLimit) {
  // 51 samples are 102 bytes, the first size past the limit of 100.
  const std::vector<uint8_t> file = Write(51, 100);
  ASSERT_GE(file.size(), 80u);
  EXPECT_EQ(Tag(file, 0), "RF64");
  // In RF64 the 32-bit size fields hold all ones and the real 64-bit sizes stand in the ds64
  // chunk.
  EXPECT_EQ(Get32(file, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Tag(file, 8), "WAVE");
  EXPECT_EQ(Tag(file, 12), "ds64");
  // Three 64-bit numbers and a 32-bit table length make 28. With its 8-byte chunk header, ds64
  // puts 36 bytes in front of "fmt ", so the data starts at 80 and not 44.
  EXPECT_EQ(Get32(file, 16), 28u);
  // The size leaves out the first 8 bytes: 80 + 102 - 8 = 174.
  EXPECT_EQ(Get64(file, 20), file.size() - 8) << "RIFF size";
  EXPECT_EQ(Get64(file, 28), 102u) << "data size";
  EXPECT_EQ(Get64(file, 36), 51u) << "sample count";
  EXPECT_EQ(Get32(file, 44), 0u) << "no table";
  EXPECT_EQ(Tag(file, 48), "fmt ");
  EXPECT_EQ(Get32(file, 52), 16u);
  EXPECT_EQ(Get32(file, 60), 49716u);
  EXPECT_EQ(Tag(file, 72), "data");
  EXPECT_EQ(Get32(file, 76), 0xFFFFFFFFu);
  ExpectSamples(file, 80, 51);
}

// Larger than the block the data is moved in, so the move runs in several steps.
TEST_F(WavWriterTest, Rf64KeepsLongDataInOrder) {
  // 3 << 19 is 1,572,864 samples, or 3 MiB of data.
  samples_.resize(3 << 19);
  for (size_t i = 0; i < samples_.size(); ++i) samples_[i] = static_cast<int16_t>(i * 7919);
  const std::vector<uint8_t> file = Write(samples_.size(), 1000);
  EXPECT_EQ(Tag(file, 0), "RF64");
  EXPECT_EQ(Get64(file, 36), samples_.size());
  ExpectSamples(file, 80, samples_.size());
}

// A disk that fills mid-run, as a file size limit makes it (EFBIG where a full disk
// gives ENOSPC): the system's reason, and a header that counts the whole samples that
// reached the file, since rewriting it in place needs no room.
TEST_F(WavWriterTest, AWriteErrorStillLeavesAValidHeader) {
  constexpr rlim_t kRoom = 100'001;  // an odd byte: half a sample
  rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = kRoom;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  WavWriter wav;
  const bool opened = wav.Open(path_.string(), 49716);
  std::vector<int16_t> many(1 << 20, 1234);
  const bool appended = opened && wav.Append(many.data(), many.size());
  const bool closed = wav.Close();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(appended && closed);
  EXPECT_EQ(wav.Error(), std::strerror(EFBIG));
  const std::vector<uint8_t> file = ReadFile(path_);
  ASSERT_EQ(file.size(), kRoom - 1);
  EXPECT_EQ(Tag(file, 0), "RIFF");
  EXPECT_EQ(Get32(file, 4), file.size() - 8);
  EXPECT_EQ(Get32(file, 40), file.size() - 44);
}

// Its header is written last, at the start: a pipe, a FIFO or a device cannot take it,
// and is refused at once, before any sound.
TEST_F(WavWriterTest, OnlyAFileToSeekInIsTaken) {
  const fs::path fifo = path_.string() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/full"), std::string("/dev/null"), fifo.string()}) {
    WavWriter wav;
    EXPECT_FALSE(wav.Open(path, 49716)) << path;
    EXPECT_NE(wav.Error().find("seek"), std::string::npos) << path << ": " << wav.Error();
  }
  fs::remove(fifo);
}

}  // namespace
}  // namespace host
