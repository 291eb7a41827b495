// Frame files read back: a mode 13h frame is an indexed PNG whose palette is the DAC
// scaled to 8 bits and whose pixels are the palette indices; a text frame is the
// monitor's RGB picture. Every chunk's CRC checks out.
#include "host/capture/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/capture/text_frame.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Writes frames with WriteFramePng into a temporary directory and reads them back through a small
// PNG parser of its own. ReadPng checks the signature and each chunk's CRC, gathers the header,
// palette and chunk order, and inflates the image data; Unfiltered then drops the filter bytes so
// that plain pixel bytes can be compared. A graphics frame is compared with its own DAC and pixel
// indices, a text frame with what pc::RenderFrame draws. The last test covers paths where writing
// must fail.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

struct Png {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<uint8_t> palette;  // PLTE as it is
  std::vector<uint8_t> rows;     // IDAT inflated: a filter byte, then the row's bytes
  std::vector<std::string> chunk_types;
};

// PNG stores its integers most significant byte first. The casts come before the shifts because a
// byte would otherwise widen to a signed int, which a shift by 24 can overflow.
uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Reads the file strictly: the signature, then chunks whose CRCs must match.
Png ReadPng(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Png png;
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(bytes.size() >= 8 && std::equal(signature.begin(), signature.end(), bytes.begin())) << "signature";
  std::vector<uint8_t> packed;
  // Chunks begin right after the 8-byte signature. For a shorter file the loop never runs, and the
  // comparison of `at` with the file size after it fails.
  size_t at = 8;
  // A chunk takes 12 bytes besides its data: a 4-byte length, a 4-byte type and a 4-byte CRC. An
  // IEND chunk has no data, so exactly 12 remaining bytes are still a chunk.
  while (at + 12 <= bytes.size()) {
    const uint32_t length = BigEndian32(&bytes[at]);
    if (at + 12 + length > bytes.size()) {
      ADD_FAILURE() << "chunk runs past the end of the file";
      break;
    }
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const uint8_t* data = &bytes[at + 8];
    const uint32_t crc = BigEndian32(data + length);
    // The CRC covers the type and the data but not the length field, so it starts at `at + 4` and
    // runs for length + 4 bytes.
    EXPECT_EQ(crc, static_cast<uint32_t>(crc32(0L, &bytes[at + 4], length + 4))) << type << " CRC";
    png.chunk_types.push_back(type);
    if (type == "IHDR") {
      png.width = BigEndian32(data);
      png.height = BigEndian32(data + 4);
      png.bit_depth = data[8];
      png.colour_type = data[9];
      EXPECT_EQ(data[10], 0) << "compression";
      EXPECT_EQ(data[11], 0) << "filter method";
      EXPECT_EQ(data[12], 0) << "interlace";
    } else if (type == "PLTE") {
      png.palette.assign(data, data + length);
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so the pieces are joined here and
      // inflated only after the loop.
      packed.insert(packed.end(), data, data + length);
    }
    at += 12 + length;
  }
  EXPECT_EQ(at, bytes.size()) << "bytes after the last chunk";
  const int bytes_per_pixel = png.colour_type == 2 ? 3 : 1;
  // Colour type 2 has three bytes a pixel and an indexed picture one, and each row has a filter
  // byte in front. A 320 x 200 indexed frame gives (320 + 1) x 200 = 64,200 bytes, a 720 x 400 RGB
  // frame (2160 + 1) x 400 = 864,400.
  uLongf size = (static_cast<uLongf>(png.width) * static_cast<uLongf>(bytes_per_pixel) + 1) * png.height;
  png.rows.resize(size);
  EXPECT_EQ(uncompress(png.rows.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  // uncompress sets `size` to the bytes it really produced, so this catches a picture with too few
  // rows.
  EXPECT_EQ(size, png.rows.size());
  return png;
}

// The pixel bytes of every row, after checking that no row is filtered.
std::vector<uint8_t> Unfiltered(const Png& png, size_t row_bytes) {
  std::vector<uint8_t> pixels;
  for (size_t y = 0; y < png.height; ++y) {
    // Rows lie row_bytes + 1 apart because of the filter byte: with 320 bytes a row, row 2 starts
    // at 642 and its pixels at 643.
    const auto row = png.rows.begin() + static_cast<std::ptrdiff_t>(y * (row_bytes + 1));
    EXPECT_EQ(*row, 0) << "filter of row " << y;
    pixels.insert(pixels.end(), row + 1, row + 1 + static_cast<std::ptrdiff_t>(row_bytes));
  }
  return pixels;
}

class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("png_writer_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PngWriterTest, GraphicsFrameIsIndexedWithTheDacAsPalette) {
  auto frame = std::make_unique<pc::Frame>();
  frame->graphics = true;
  frame->mode = 0x13;
  // DAC values have 6 bits. As 7 is odd, any 64 entries in a row take all values from 0 to 63, so
  // the palette loop below checks the whole scale.
  for (size_t i = 0; i < frame->dac.size(); ++i) frame->dac[i] = static_cast<uint8_t>((i * 7) & 0x3F);
  // The scale's ends and middle in entry 0: black, full and half intensity.
  frame->dac[0] = 0;
  frame->dac[1] = 63;
  frame->dac[2] = 32;
  // Neighbouring pixels differ by 31 and each row starts 193 further on than the one above (modulo
  // 256), so a shifted row or column shows. The 320 pixels of a row use all 256 indices.
  for (size_t i = 0; i < frame->pixels.size(); ++i) frame->pixels[i] = static_cast<uint8_t>(i * 31 + i / 320);
  const fs::path path = dir_ / "frame_000000.png";
  pc::RgbImage scratch;
  ASSERT_TRUE(WriteFramePng(path.string(), *frame, scratch));

  const Png png = ReadPng(path);
  EXPECT_EQ(png.chunk_types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, 3);
  // An assertion that stops the test, since the lines below index the palette.
  ASSERT_EQ(png.palette.size(), 256u * 3u);
  EXPECT_EQ(png.palette[0], 0);
  EXPECT_EQ(png.palette[1], 255);
  // 32 x 255 / 63 is 129.52, so this entry tells rounding from cutting off, which would give 129.
  EXPECT_EQ(png.palette[2], 130);
  for (size_t i = 0; i < png.palette.size(); ++i) {
    // round(v x 255 / 63)
    const int want = (frame->dac[i] * 255 * 2 + 63) / (63 * 2);
    ASSERT_EQ(png.palette[i], want) << "palette byte " << i << " from DAC value " << int{frame->dac[i]};
  }
  const std::vector<uint8_t> pixels = Unfiltered(png, 320);
  // With both end iterators given, a different number of pixels also counts as a difference.
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), frame->pixels.begin(), frame->pixels.end()))
      << "pixels differ from the frame's palette indices";
}

TEST_F(PngWriterTest, TextFrameIsTheMonitorsRgbPicture) {
  const auto frame = PatternedTextFrame();
  const fs::path path = dir_ / "frame_000001.png";
  pc::RgbImage scratch;
  ASSERT_TRUE(WriteFramePng(path.string(), *frame, scratch));

  pc::RgbImage shown;
  // The expected picture is rendered separately from the writer's call, into an image of its own.
  pc::RenderFrame(*frame, shown);
  const Png png = ReadPng(path);
  // An RGB picture carries its colours in the pixels, so no PLTE chunk is expected.
  EXPECT_EQ(png.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(png.width, 720u);
  EXPECT_EQ(png.height, 400u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, 2);
  const std::vector<uint8_t> pixels = Unfiltered(png, 720 * 3);
  EXPECT_TRUE(pixels == shown.rgb) << "pixels differ from the monitor's picture";
}

TEST_F(PngWriterTest, AnUnwritablePathIsReported) {
  auto frame = std::make_unique<pc::Frame>();
  frame->graphics = true;
  pc::RgbImage scratch;
  EXPECT_FALSE(WriteFramePng((dir_ / "absent" / "frame.png").string(), *frame, scratch));
  // /dev/full can be opened, but writing to it fails for lack of space. The result must therefore
  // reflect write errors as well as a failed open, which the line above covers.
  EXPECT_FALSE(WriteFramePng("/dev/full", *frame, scratch));
}

}  // namespace
}  // namespace host
