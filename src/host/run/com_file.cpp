#include "host/run/com_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/com_block.h"
#include "host/run/output_files.h"

namespace host {

// Generated at build time from the .COM (cmake/Dos.cmake).
extern const uint8_t kComImage[];
extern const size_t kComImageSize;

namespace {
namespace block = dos::com_block;

uint16_t Word(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}
}  // namespace

std::vector<uint8_t> BuiltComImage() { return {kComImage, kComImage + kComImageSize}; }

bool PatchComImage(std::vector<uint8_t>& image, std::optional<uint32_t> seed, std::string& error) {
  const size_t at = block::kFileOffset;
  if (image.size() < at + block::kSize || std::memcmp(image.data() + at, block::kMagic, sizeof block::kMagic) != 0 ||
      Word(image, at + block::kVersionOffset) != block::kVersion ||
      Word(image, at + block::kSizeOffset) < block::kSize) {
    error = "the DOS program holds no data block of version " + std::to_string(block::kVersion);
    return false;
  }
  if (!seed) return true;
  image[at + block::kFlagsOffset] = static_cast<uint8_t>(image[at + block::kFlagsOffset] | block::kFlagFixedSeed);
  for (size_t i = 0; i < 4; ++i) image[at + block::kSeedOffset + i] = static_cast<uint8_t>(*seed >> (8 * i));
  return true;
}

std::string WriteComFile(const Options& options) {
  const std::string& path = options.write_com_path;
  const std::string shared =
      FindSharedFile(OutputFilesOf(options), InputFilesOf(options), {"--frames", options.frames_dir});
  if (!shared.empty()) return shared;
  std::vector<uint8_t> image = BuiltComImage();
  if (image.empty()) return "cannot write the DOS program " + path + ": this build carries none (no 16-bit g++)";
  std::string error;
  if (!PatchComImage(image, options.seed, error)) return "cannot write the DOS program " + path + ": " + error;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write the DOS program " + path + ": " + std::strerror(errno);
  const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    return "cannot write the DOS program " + path + ": " + std::strerror(written ? errno : write_errno);
  }
  return {};
}

}  // namespace host
