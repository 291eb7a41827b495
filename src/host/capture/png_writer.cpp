/*
 * Builds a whole PNG in memory and then writes it to disk in one call. A graphics frame goes out
 * as palette indices, while a text frame is first rendered to RGB. Both paths meet in WritePng,
 * which lays down the signature and then the IHDR, optional PLTE, IDAT and IEND chunks in the
 * order PNG requires. A failure comes back as false with errno left for the caller.
 */
#include "host/capture/png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace host {

namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The length counts the data alone, but the CRC also covers the four type bytes, so `start` is
// taken after the length has gone in. An empty chunk such as IEND still gets a length of 0 and a
// CRC.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBigEndian32(out, static_cast<uint32_t>(crc));
}

bool WritePng(const std::string& path, int width, int height, int colour_type, int bytes_per_pixel,
              const uint8_t* pixels, const uint8_t* palette_rgb, int palette_entries) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(width));
  PutBigEndian32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, static_cast<uint8_t>(colour_type), 0, 0, 0});
  PutChunk(png, "IHDR", header);
  if (palette_rgb != nullptr) {
    PutChunk(png, "PLTE", std::vector<uint8_t>(palette_rgb, palette_rgb + palette_entries * 3));
  }
  // One filter byte precedes each row, so the raw size is (row_bytes + 1) * height: 320 x 200
  // indexed gives 321 * 200 = 64200 bytes.
  const size_t row_bytes = static_cast<size_t>(width * bytes_per_pixel);
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), pixels + row_bytes * static_cast<size_t>(y), pixels + row_bytes * static_cast<size_t>(y + 1));
  }
  // packed_size goes in as the room available and comes back as the bytes used, so the buffer is
  // cut down to it before it becomes IDAT.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK) {
    errno = ENOMEM;
    return false;
  }
  packed.resize(packed_size);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose may overwrite errno, so the write's value is saved before it. The close counts too,
  // since buffered data may fail to reach the disk only then.
  const int write_error = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written) errno = write_error;  // the first reason, not the close's
  return written && closed;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const uint8_t* palette_rgb, int palette_entries) {
  return WritePng(path, width, height, 3, 1, pixels, palette_rgb, palette_entries);
}

bool WriteRgbPng(const std::string& path, const pc::RgbImage& image) {
  return WritePng(path, image.width, image.height, 2, 3, image.rgb.data(), nullptr, 0);
}

bool WriteFramePng(const std::string& path, const pc::Frame& frame, pc::RgbImage& scratch) {
  if (frame.graphics) {
    uint8_t palette[256 * 3];
    for (int i = 0; i < 256 * 3; ++i) palette[i] = pc::DacTo8Bit(frame.dac[static_cast<size_t>(i)]);
    return WriteIndexedPng(path, pc::Frame::kGraphicsWidth, pc::Frame::kGraphicsHeight, frame.pixels.data(), palette,
                           256);
  }
  pc::RenderFrame(frame, scratch);
  return WriteRgbPng(path, scratch);
}

}  // namespace host
