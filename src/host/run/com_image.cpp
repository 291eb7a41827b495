/*
 * Copies the embedded DOS program and patches its data block in memory. PatchComImage checks the
 * block's magic, version and size before it sets a seed; PatchComBoard looks at sizes and
 * addresses alone and does not repeat that check. Neither changes the image when it fails.
 */
#include "host/run/com_image.h"

#include <algorithm>
#include <cstring>

#include "dos/com_block.h"
#include "intro/assets/song_image.h"

namespace host {

// Generated at build time from the .COM (cmake/Dos.cmake).
extern const uint8_t kComImage[];
extern const size_t kComImageSize;

namespace {
namespace block = dos::com_block;

// Low byte first: bytes 34 12 read as 0x1234. The caller must have checked that at + 1 lies inside
// the image.
uint16_t Word(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}
}  // namespace

std::vector<uint8_t> BuiltComImage() { return {kComImage, kComImage + kComImageSize}; }

bool PatchComImage(std::vector<uint8_t>& image, std::optional<uint32_t> seed, std::string& error) {
  const size_t at = block::kFileOffset;
  // The seed is in the block's first layout, which a later one only extends.
  if (image.size() < at + block::kSeedOnlySize ||
      std::memcmp(image.data() + at, block::kMagic, sizeof block::kMagic) != 0 ||
      Word(image, at + block::kVersionOffset) != block::kVersion ||
      Word(image, at + block::kSizeOffset) < block::kSeedOnlySize) {
    error = "the DOS program holds no data block of version " + std::to_string(block::kVersion);
    return false;
  }
  // Without a seed the call is only a check of the block.
  if (!seed) return true;
  image[at + block::kFlagsOffset] = static_cast<uint8_t>(image[at + block::kFlagsOffset] | block::kFlagFixedSeed);
  for (size_t i = 0; i < 4; ++i) image[at + block::kSeedOffset + i] = static_cast<uint8_t>(*seed >> (8 * i));
  return true;
}

bool PatchComBoard(std::vector<uint8_t>& image, const Board& board, std::string& error) {
  // The compiled-in song given as a file is the compiled-in song.
  Board given = board;
  if (std::equal(given.song.begin(), given.song.end(), SongImage.begin(), SongImage.end())) given.song.clear();
  const std::vector<uint8_t> packed = PackBoard(given);
  // Compared in packed form and ahead of the block checks, so the compiled-in board succeeds on
  // any image.
  if (packed == PackBoard(BuiltInBoard())) return true;
  const size_t at = block::kFileOffset;
  if (image.size() < at + block::kSize || Word(image, at + block::kSizeOffset) < block::kSize) {
    error = "the DOS program's data block has no room for a board";
    return false;
  }
  const uint16_t image_end = Word(image, at + block::kImageEndOffset);
  const uint16_t board_at = Word(image, at + block::kBoardAddressOffset);
  // File position p loads at p - at + kLoadAddress, so the image's length must lead exactly to
  // image_end.
  if (Word(image, at + block::kBoardSizeOffset) != 0 || image.size() + block::kLoadAddress - at != image_end ||
      board_at < image_end) {
    error = "the DOS program is not as built: it already carries a board, or its block's addresses are wrong";
    return false;
  }
  const uint32_t room = block::kStackTop - block::kStackRoom - board_at;
  if (packed.size() > room) {
    // With room 1000, texts 700 and a song of 500, the message allows 300 bytes; if the texts
    // alone exceed the room, no shorter song would help.
    const size_t texts = packed.size() - given.song.size();
    error = given.song.empty() || texts > room
                ? "the board does not fit the DOS program's one segment"
                : "the song of " + std::to_string(given.song.size()) +
                      " bytes does not fit the DOS program's one segment: beside the program and this board's texts, "
                      "a song of at most " + std::to_string(room - texts) + " bytes fits";
    return false;
  }
  image.insert(image.end(), packed.begin(), packed.end());
  // Low byte first, as Word reads it; a nonzero size makes a later call refuse another board.
  image[at + block::kBoardSizeOffset] = static_cast<uint8_t>(packed.size() & 0xFF);
  image[at + block::kBoardSizeOffset + 1] = static_cast<uint8_t>(packed.size() >> 8);
  return true;
}

}  // namespace host
