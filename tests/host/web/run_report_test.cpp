// The page's report: checksums of the bytes the headless PNG and WAV hold, so a test
// can compare the page with the native program frame for frame.
#include "host/web/run_report.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace host::web {
namespace {

// Takes the reference value from zlib itself, so the tests do not check Crc32 against its own
// arithmetic.
uint32_t ZlibCrc(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(RunReportTest, Crc32IsZlibsInPiecesOfAnySize) {
  Crc32 check;
  const std::string digits = "123456789";
  check.Add(reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
  // The standard check value of CRC-32 for these nine digits.
  EXPECT_EQ(check.Value(), 0xCBF43926u);

  std::vector<uint8_t> bytes(1000);
  // The shifted term keeps the pattern from repeating every 256 bytes, so a piece added twice or
  // out of place changes the sum.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  // The sizes lie on both sides of 8 and run up to the whole buffer. The last piece may be short:
  // pieces of 64 end with one of 40 bytes.
  for (size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 1000u}) {
    Crc32 crc;
    for (size_t at = 0; at < bytes.size(); at += piece) crc.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(crc.Value(), ZlibCrc(bytes)) << "pieces of " << piece;
  }
}

TEST(RunReportTest, FramesAreSummedAsTheirPngsHoldThem) {
  auto frame = std::make_unique<pc::Frame>();
  pc::RgbImage scratch;
  frame->graphics = true;
  frame->mode = 0x13;
  for (size_t i = 0; i < frame->pixels.size(); ++i) frame->pixels[i] = static_cast<uint8_t>(i % 251);
  for (size_t i = 0; i < frame->dac.size(); ++i) frame->dac[i] = static_cast<uint8_t>(i % 64);
  // A graphics frame is summed as its palette indices followed by the palette widened to 8 bits,
  // in that order. A text frame, further down, is summed as its rendered RGB bytes.
  std::vector<uint8_t> png_bytes(frame->pixels.begin(), frame->pixels.end());
  for (uint8_t v : frame->dac) png_bytes.push_back(pc::DacTo8Bit(v));
  EXPECT_EQ(FrameChecksum(*frame, scratch), ZlibCrc(png_bytes));

  frame->graphics = false;
  frame->mode = 3;
  frame->cells.fill(0x1E41);  // 'A', yellow on blue
  pc::RgbImage rgb;
  pc::RenderFrame(*frame, rgb);
  EXPECT_EQ(FrameChecksum(*frame, scratch), ZlibCrc(rgb.rgb));
}

TEST(RunReportTest, TheReportListsFramesThenSoundThenExit) {
  RunReport report;
  auto frame = std::make_unique<pc::Frame>();
  frame->graphics = true;
  frame->index = 0;
  report.AddFrame(*frame);
  frame->index = 1;
  report.AddFrame(*frame);  // the same picture: the same checksum
  frame->index = 2;
  frame->pixels[5] = 9;
  report.AddFrame(*frame);
  const int16_t samples[] = {0, 1, -1, 32767, -32768};
  report.AddSound(samples, 2);
  // The sound arrives in two pieces, yet the report must give one count of 5 and one checksum over
  // all of it.
  report.AddSound(samples + 2, 3);

  pc::RgbImage scratch;
  // The five samples as 16-bit little-endian bytes: -1 is FF FF, 32767 is FF 7F and -32768 is 00
  // 80.
  const std::vector<uint8_t> le = {0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80};
  char expected[160];
  // Taken while pixel 5 still holds 9; the pixel is then put back to get the first picture's sum.
  // The index stays at 2 meanwhile, so the match with frames 0 and 1 also shows that the index is
  // not summed.
  const uint32_t changed = FrameChecksum(*frame, scratch);
  frame->pixels[5] = 0;
  const uint32_t first = FrameChecksum(*frame, scratch);
  std::snprintf(expected, sizeof expected, "frame 0 %08x\nframe 1 %08x\nframe 2 %08x\naudio 5 %08x\nexit 130\n", first,
                first, changed, ZlibCrc(le));
  EXPECT_EQ(report.Finish(130), expected);
}

}  // namespace
}  // namespace host::web
