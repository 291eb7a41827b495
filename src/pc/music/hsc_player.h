// The HSC-Tracker song player of the music kit: pure playback logic, no machine.
//
// The player reads a song image (instrument records, the order list, then the patterns, as
// hsc_format.h lays them out) and, on every PC timer tick, writes OPL2 registers to an
// OplWriter. It never reads a byte outside [song, song + size) and never reads the chip. The
// glue (MusicKit) owns the tick hook and the ports.
//
// Where the HSC documentation has two readings, this player follows the tracker's own player
// object (the "original" one), except where noted as a mended fault:
//
// | Point               | What this player does                                                   |
// |---------------------|-------------------------------------------------------------------------|
// | Start-up writes     | 01h=20h (waveform select on), 08h=40h, BDh=00h (rhythm off); every      |
// |                     | voice silenced (40h=3Fh, 80h=0Fh on both operators, B0h=00h); then      |
// |                     | channel c loads instrument c. Speed 2, countdown 1: tick 1 plays row 0  |
// | Instrument load     | B0h+c=00h, then record bytes 0..10 to 23h,20h,43h,40h,63h,60h,83h,80h,  |
// |                     | C0h,E3h,E0h (operator offsets of channel c); byte 11 is not written     |
// | KSL exchange        | bytes 2 and 3: values 1 and 3 swapped (bit 6 set: bit 7 inverted) on    |
// |                     | the carrier always, on the modulator only when byte 8 bit 0 (additive)  |
// |                     | is set                                                                  |
// | Byte 11 (fine tune) | upper nibble only; added mod 256 to the A0h byte at every frequency     |
// |                     | write, never to B0h; a channel whose value is not 0 is written after    |
// |                     | every row                                                               |
// | Instrument change   | note byte exactly 80h; number = effect byte AND 7Fh; the same           |
// |                     | instrument again skips the cell; otherwise B0h=00h and reload. The cell |
// |                     | does nothing else; the stored frequency word is kept                    |
// | Note bytes 81h..FFh | no note; the effect byte is still carried out                           |
// | Notes 01h..7Eh      | no special case: word = F-number + 400h x octave + 2000h (key on), so   |
// |                     | octaves 8..10 (61h..7Eh) run into the key-on bit and above              |
// | Row order           | channels 0..8: note (B0h=00h at once), then the effect; after all nine  |
// |                     | channels A0h then B0h for each channel that is marked or fine-tuned. A  |
// |                     | note, a key-off (7Fh: key-on bit cleared) and a slide mark a channel    |
// | Effects             | 00h none; 01h pattern break after the row; 1xh/2xh add/subtract x+1 to  |
// |                     | the word's low byte, wrapping, once; Axh/Bxh carrier/modulator level    |
// |                     | byte = 4x (KSL 0), written at once; Cxh carrier, and the modulator only |
// |                     | if additive; Fxh and every other byte: speed = x+1 (x = low nibble)     |
// | Speed               | countdown reset to the speed after each row; between rows only the      |
// |                     | levels fall and the fade steps                                          |
// | Order list          | entry < 80h: pattern. Bit 7 set, looked at only when play moves onto    |
// |                     | the position: target = entry - 80h, a target >= 49 (B1h..FFh) is 0; the |
// |                     | target's entry is then taken as a pattern number (one jump)             |
// | Position 50         | played; after it, with no terminator, position 0 (mended: the original  |
// |                     | reads pattern bytes as order entries)                                   |
// | Missing pattern     | a cell outside the image reads as 00h 00h: a pattern the image does not |
// |                     | hold plays as empty rows (mended fault); the whole cells of a trailing  |
// |                     | partial pattern play                                                    |
// | Rhythm mode         | none; BDh is written once, 00h, at start                                |
// | Fade (host call)    | from the tick after Fade() the level L rises 1 per tick to 63; every    |
// |                     | change rewrites the carriers and additive modulators: volume (63 - TL)  |
// |                     | x (63 - L) / 63 rounded down, KSL kept and converted; FM modulators     |
// |                     | keep their level; the song plays on                                     |
// | Stop                | every voice silenced as at start-up; nothing written after it           |
//
// The 40-byte status block (Status()):
//   0       1 while playing, 0 before Play and after Stop
//   1       order position of the row played last (0 before the first row)
//   2       pattern number of that position (as read from the order list)
//   3       row played last, 0..63 (0 before the first row)
//   4       speed: ticks per row
//   5       ticks until the next row is played
//   6       fade level L, 0..63
//   7       1 once Fade() was called since Play, else 0
//   8       song passes completed: order-list jumps followed and wraps after position 50,
//           counting modulo 256
//   9..17   instrument of channels 0..8
//   18..26  level of channels 0..8 (channels 1..9 of the level bars): 255 = none; otherwise set
//           at the end of the tick in which a note (01h..7Eh) starts on the channel to
//           min(15, (128 - TL carrier - TL modulator) div 8), with the total levels as written to
//           the chip for that note, then one less on every later tick, 255 after 0. Play and Stop
//           set 255; a key-off leaves the level alone
//   27..35  last note byte of channels 0..8: 01h..7Eh a note, 7Fh a key-off, 0 nothing yet
//   36, 37  ticks played since Play, 16 bits, low byte first, wrapping
//   38, 39  0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/music/hsc_format.h"
#include "pc/music/music_status.h"

namespace pc {

// Where the player's register writes go: address then data on the chip.
class OplWriter {
 public:
  virtual void WriteRegister(uint8_t reg, uint8_t value) = 0;

 protected:
  // Not virtual: no chip is deleted through this face, and a virtual destructor would
  // make every writer's table call the run-time's operator delete.
  ~OplWriter() = default;
};

class HscPlayer {
 public:
  static constexpr size_t kStatusSize = kMusicStatusSize;
  static constexpr size_t kMinSongSize = hsc::kPatternOffset;  // instruments and order list, no pattern
  static constexpr size_t kChannels = hsc::kChannels;

  // Status block byte offsets (see the table above).
  static constexpr size_t kStatusPlaying = 0;
  static constexpr size_t kStatusPosition = 1;
  static constexpr size_t kStatusPattern = 2;
  static constexpr size_t kStatusRow = 3;
  static constexpr size_t kStatusSpeed = 4;
  static constexpr size_t kStatusCountdown = 5;
  static constexpr size_t kStatusFadeLevel = 6;
  static constexpr size_t kStatusFading = 7;
  static constexpr size_t kStatusPasses = 8;
  static constexpr size_t kStatusInstruments = 9;
  static constexpr size_t kStatusLevels = 18;
  static constexpr size_t kStatusNotes = 27;
  static constexpr size_t kStatusTicks = 36;

  static constexpr uint8_t kNoLevel = 255;

  // Constant: a player placed in static storage needs no start-up code to be built.
  constexpr HscPlayer() { UpdateStatus(); }

  // Starts the song: order position 0, row 0, speed one row every two ticks, channel k with
  // instrument k; initialises the chip (waveform-select enable, rhythm off, all voices silent).
  // Accepts any size from kMinSongSize up (a smaller image is not played: the call acts as
  // Stop); never reads outside [song, song + size). The song must stay valid until Stop.
  void Play(const uint8_t* song, size_t size, OplWriter& chip);
  // One PC timer tick (18.2 Hz); no-op when not playing.
  void Tick(OplWriter& chip);
  // Returns at once; the fade level rises by one per tick from the next tick, to 63.
  void Fade();
  // Silences every voice, marks the player stopped, sets the levels to 255.
  void Stop(OplWriter& chip);

  const std::array<uint8_t, kStatusSize>& Status() const { return status_; }

  // The row being played, from before its first write on (the status block shows it
  // only once the tick is over), and the rows played since Play: what a register log
  // needs to mark where in the song a write falls.
  struct RowPlaying {
    uint32_t rows_played = 0;
    uint8_t position = 0;
    uint8_t row = 0;
  };
  RowPlaying Row() const { return {rows_played_, played_position_, played_row_}; }
  bool Playing() const { return playing_; }

 private:
  struct Channel {
    uint8_t instrument = 0;
    uint16_t frequency_word = 0;   // bits 0-7 A0h, 8-9 F-number high, 10-12 block, 13 key on
    uint8_t fine_tune = 0;         // record byte 11, upper nibble
    uint8_t carrier_level = 0;     // level bytes as stored in the record (HSC KSL encoding)
    uint8_t modulator_level = 0;
    bool additive = false;         // record byte 8 bit 0
    uint8_t carrier_tl = 0x3F;     // total levels last written to the chip
    uint8_t modulator_tl = 0x3F;
    bool marked = false;           // frequency to be written after the row
    bool note_started = false;     // a note started in this tick
    uint8_t level = kNoLevel;
    uint8_t last_note = 0;
  };

  uint8_t ImageByte(size_t offset) const;
  uint8_t OrderEntry(uint8_t position) const;
  void SilenceVoices(OplWriter& chip);
  void LoadInstrument(size_t channel, uint8_t instrument, OplWriter& chip);
  void WriteCarrierLevel(size_t channel, OplWriter& chip);
  void WriteModulatorLevel(size_t channel, OplWriter& chip);
  // One row: each channel's cell (an instrument change, or a note and then an effect),
  // then the frequencies of the channels the row marked.
  void PlayRow(OplWriter& chip);
  void ChangeInstrument(size_t channel, uint8_t instrument, OplWriter& chip);
  void PlayNote(size_t channel, uint8_t note, OplWriter& chip);
  // True for a pattern break, which takes effect after the row.
  bool PlayEffect(size_t channel, uint8_t effect, OplWriter& chip);
  void WriteFrequencies(OplWriter& chip);
  void MoveToNextPosition();
  constexpr void UpdateStatus();

  const uint8_t* song_ = nullptr;
  size_t size_ = 0;
  bool playing_ = false;
  bool fading_ = false;
  uint8_t fade_level_ = 0;
  uint8_t speed_ = 2;
  uint8_t countdown_ = 1;
  uint8_t position_ = 0;       // position of the row to play next
  uint8_t pattern_ = 0;        // pattern of that position
  uint8_t row_ = 0;            // row to play next
  uint8_t played_position_ = 0;
  uint8_t played_pattern_ = 0;
  uint8_t played_row_ = 0;
  uint32_t rows_played_ = 0;
  uint8_t passes_ = 0;
  uint16_t ticks_ = 0;
  std::array<Channel, kChannels> channels_{};
  std::array<uint8_t, kStatusSize> status_{};
};

constexpr void HscPlayer::UpdateStatus() {
  status_.fill(0);
  status_[kStatusPlaying] = playing_ ? 1 : 0;
  status_[kStatusPosition] = played_position_;
  status_[kStatusPattern] = played_pattern_;
  status_[kStatusRow] = played_row_;
  status_[kStatusSpeed] = speed_;
  status_[kStatusCountdown] = countdown_;
  status_[kStatusFadeLevel] = fade_level_;
  status_[kStatusFading] = fading_ ? 1 : 0;
  status_[kStatusPasses] = passes_;
  for (size_t c = 0; c < kChannels; ++c) {
    status_[kStatusInstruments + c] = channels_[c].instrument;
    status_[kStatusLevels + c] = channels_[c].level;
    status_[kStatusNotes + c] = channels_[c].last_note;
  }
  status_[kStatusTicks] = static_cast<uint8_t>(ticks_ & 0xFF);
  status_[kStatusTicks + 1] = static_cast<uint8_t>(ticks_ >> 8);
}

}  // namespace pc
