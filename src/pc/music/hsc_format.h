// The HSC-Tracker song image as the tracker saves it, with no header and no length field:
// 128 instrument records, the order list, then the patterns back to back, each of 64 rows,
// each row nine cells (one per FM channel) of a note byte and an effect byte. An image ends
// wherever its last pattern does; the player and the intro's song both lay it out from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::hsc {

constexpr size_t kInstrumentCount = 128;
constexpr size_t kRecordSize = 12;       // bytes 0..10 go to the chip, byte 11 is the fine tune
constexpr size_t kOrderOffset = 1536;    // right after the records
constexpr size_t kOrderLength = 51;      // positions 0..50
constexpr size_t kPatternOffset = 1587;  // right after the order list: pattern 0
constexpr size_t kChannels = 9;
constexpr size_t kCellSize = 2;          // note byte, effect byte
constexpr size_t kRowSize = 18;
constexpr size_t kRowsPerPattern = 64;
constexpr size_t kPatternSize = 1152;

// Note bytes with a meaning of their own (01h..7Eh are notes, 00h is an empty cell).
constexpr uint8_t kNoteKeyOff = 0x7F;
constexpr uint8_t kNoteInstrument = 0x80;  // the effect byte names the instrument

// Where a cell's note byte lies; its effect byte follows. Counted in size_t, not 16 bits:
// pattern 255 starts well past 64 KiB.
constexpr size_t CellOffset(size_t pattern, size_t row, size_t channel) {
  return kPatternOffset + kPatternSize * pattern + kRowSize * row + kCellSize * channel;
}

static_assert(kOrderOffset == kInstrumentCount * kRecordSize);
static_assert(kPatternOffset == kOrderOffset + kOrderLength);
static_assert(kRowSize == kChannels * kCellSize);
static_assert(kPatternSize == kRowsPerPattern * kRowSize);

}  // namespace pc::hsc
