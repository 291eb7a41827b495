/*
 * Plays a song image by turning its rows into OPL2 register writes. Play resets all state and
 * loads the first instruments; each Tick then steps the fade, counts down and, when the count runs
 * out, has PlayRow decode nine cells. Notes and slides only change a channel's stored frequency
 * word, which WriteFrequencies sends once the row is decoded, while level effects reach the chip
 * at once. Calls that change the state finish by rebuilding the status block.
 */
#include "pc/music/hsc_player.h"

#include <algorithm>

#include "pc/music/hsc_format.h"

namespace pc {
namespace {

constexpr uint8_t kLastPosition = hsc::kOrderLength - 1;
constexpr uint8_t kLastRow = hsc::kRowsPerPattern - 1;
constexpr uint8_t kFirstBadJumpTarget = 49;

// Cell bytes.
constexpr uint8_t kNoteHighest = 0x7E;
constexpr uint8_t kEffectBreak = 0x01;

// OPL2 registers (channel or operator offset added).
constexpr uint8_t kRegTest = 0x01;
constexpr uint8_t kRegNoteSelect = 0x08;
constexpr uint8_t kRegCharacter = 0x20;
constexpr uint8_t kRegLevel = 0x40;
constexpr uint8_t kRegAttackDecay = 0x60;
constexpr uint8_t kRegSustainRelease = 0x80;
constexpr uint8_t kRegFrequencyLow = 0xA0;
constexpr uint8_t kRegKeyBlock = 0xB0;
constexpr uint8_t kRegRhythm = 0xBD;
constexpr uint8_t kRegConnection = 0xC0;
constexpr uint8_t kRegWaveform = 0xE0;

constexpr uint8_t kWaveformSelectEnable = 0x20;
constexpr uint8_t kNoteSelectStart = 0x40;
constexpr uint8_t kSilentLevel = 0x3F;
constexpr uint8_t kFastRelease = 0x0F;  // sustain level 0, release rate 15
constexpr uint16_t kKeyOn = 0x2000;
constexpr uint16_t kOctaveStep = 0x400;
constexpr uint8_t kMaxFade = 63;

// Register offset of each channel's first operator; the second lies three further on. Channel 3
// uses 08h and 0Bh.
constexpr std::array<uint8_t, 9> kModulatorOffset = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                     0x0A, 0x10, 0x11, 0x12};
constexpr uint8_t kCarrierFromModulator = 3;

// One octave of F-numbers. Higher octaves reuse them with a larger block number, which kOctaveStep
// raises by one.
constexpr std::array<uint16_t, 12> kFNumbers = {363, 385, 408, 432, 458, 485,
                                                514, 544, 577, 611, 647, 686};

uint8_t Modulator(size_t channel) { return kModulatorOffset[channel]; }
uint8_t Carrier(size_t channel) {
  return static_cast<uint8_t>(kModulatorOffset[channel] + kCarrierFromModulator);
}
uint8_t ChannelReg(uint8_t base, size_t channel) { return static_cast<uint8_t>(base + channel); }

// A stored level byte as it goes to the chip: KSL 1 and 3 exchanged when `convert`, and the
// volume (63 - TL) scaled by (63 - fade) / 63, rounded down.
uint8_t ChipLevel(uint8_t stored, bool convert, uint8_t fade) {
  // Bit 6 is set only in KSL values 1 and 3, so flipping bit 7 then swaps those two (40h and C0h)
  // and leaves 0 and 2 alone.
  uint8_t ksl = stored & 0xC0;
  if (convert && (stored & 0x40) != 0) {
    ksl ^= 0x80;
  }
  // Stored level 10h at fade 21 has volume 47; 47 x 42 / 63 is 31, so TL becomes 32. The
  // arithmetic is unsigned, so fade must not exceed 63; at 63 the volume is 0.
  const unsigned volume = (63u - (stored & 0x3Fu)) * (63u - fade) / 63u;
  return static_cast<uint8_t>(ksl | (63u - volume));
}

}  // namespace

uint8_t HscPlayer::ImageByte(size_t offset) const {
  // Before Play size_ is 0, so the null song pointer is never followed.
  return offset < size_ ? song_[offset] : 0;
}

uint8_t HscPlayer::OrderEntry(uint8_t position) const {
  return ImageByte(hsc::kOrderOffset + position);
}

// Full attenuation and the fastest release go out before the key-off, so no release tail is heard.
// The cached total levels follow, as Tick computes loudness from them.
void HscPlayer::SilenceVoices(OplWriter& chip) {
  for (size_t c = 0; c < kChannels; ++c) {
    chip.WriteRegister(static_cast<uint8_t>(kRegLevel + Modulator(c)), kSilentLevel);
    chip.WriteRegister(static_cast<uint8_t>(kRegLevel + Carrier(c)), kSilentLevel);
    chip.WriteRegister(static_cast<uint8_t>(kRegSustainRelease + Modulator(c)), kFastRelease);
    chip.WriteRegister(static_cast<uint8_t>(kRegSustainRelease + Carrier(c)), kFastRelease);
    chip.WriteRegister(ChannelReg(kRegKeyBlock, c), 0x00);
    channels_[c].carrier_tl = kSilentLevel;
    channels_[c].modulator_tl = kSilentLevel;
  }
}

// The channel keeps the stored, unfaded level, so each fade step scales from the original and
// rounding errors don't add up. The TL actually written is cached for Tick's loudness sum.
void HscPlayer::WriteCarrierLevel(size_t channel, OplWriter& chip) {
  Channel& ch = channels_[channel];
  const uint8_t value = ChipLevel(ch.carrier_level, true, fade_level_);
  chip.WriteRegister(static_cast<uint8_t>(kRegLevel + Carrier(channel)), value);
  ch.carrier_tl = value & 0x3F;
}

void HscPlayer::WriteModulatorLevel(size_t channel, OplWriter& chip) {
  Channel& ch = channels_[channel];
  // An FM modulator shapes the tone, not the loudness: it goes as stored and is never faded.
  const uint8_t value = ChipLevel(ch.modulator_level, ch.additive,
                                  ch.additive ? fade_level_ : uint8_t{0});
  chip.WriteRegister(static_cast<uint8_t>(kRegLevel + Modulator(channel)), value);
  ch.modulator_tl = value & 0x3F;
}

void HscPlayer::LoadInstrument(size_t channel, uint8_t instrument, OplWriter& chip) {
  Channel& ch = channels_[channel];
  const size_t base = hsc::kRecordSize * instrument;  // instrument <= 127: inside the records
  const auto byte = [&](size_t i) { return ImageByte(base + i); };
  const uint8_t mod = Modulator(channel);
  const uint8_t car = Carrier(channel);

  // These fields must be set before the level writes below, which read both levels and the
  // additive flag from the channel.
  ch.instrument = instrument;
  ch.carrier_level = byte(2);
  ch.modulator_level = byte(3);
  ch.additive = (byte(8) & 0x01) != 0;
  ch.fine_tune = static_cast<uint8_t>(byte(11) >> 4);

  // Keys the voice off before its operators change. The stored frequency word is untouched, so if
  // the new instrument has a fine tune, WriteFrequencies sends that word again after the row,
  // key-on bit included.
  chip.WriteRegister(ChannelReg(kRegKeyBlock, channel), 0x00);
  chip.WriteRegister(static_cast<uint8_t>(kRegCharacter + car), byte(0));
  chip.WriteRegister(static_cast<uint8_t>(kRegCharacter + mod), byte(1));
  WriteCarrierLevel(channel, chip);
  WriteModulatorLevel(channel, chip);
  chip.WriteRegister(static_cast<uint8_t>(kRegAttackDecay + car), byte(4));
  chip.WriteRegister(static_cast<uint8_t>(kRegAttackDecay + mod), byte(5));
  chip.WriteRegister(static_cast<uint8_t>(kRegSustainRelease + car), byte(6));
  chip.WriteRegister(static_cast<uint8_t>(kRegSustainRelease + mod), byte(7));
  chip.WriteRegister(ChannelReg(kRegConnection, channel), byte(8));
  chip.WriteRegister(static_cast<uint8_t>(kRegWaveform + car), byte(9));
  chip.WriteRegister(static_cast<uint8_t>(kRegWaveform + mod), byte(10));
}

void HscPlayer::Play(const uint8_t* song, size_t size, OplWriter& chip) {
  if (song == nullptr || size < kMinSongSize) {
    Stop(chip);
    return;
  }
  song_ = song;
  size_ = size;
  fading_ = false;
  // Must be cleared before the instruments load, since their level writes are scaled by it.
  fade_level_ = 0;
  speed_ = 2;
  countdown_ = 1;
  position_ = 0;
  row_ = 0;
  // Taken as a pattern number without a jump test; only MoveToNextPosition follows jumps.
  pattern_ = OrderEntry(0);
  played_position_ = 0;
  played_row_ = 0;
  played_pattern_ = pattern_;
  rows_played_ = 0;
  passes_ = 0;
  ticks_ = 0;
  channels_ = {};

  // The chip ignores waveform writes until this bit is set, so it goes out before any instrument.
  chip.WriteRegister(kRegTest, kWaveformSelectEnable);
  chip.WriteRegister(kRegNoteSelect, kNoteSelectStart);
  chip.WriteRegister(kRegRhythm, 0x00);
  SilenceVoices(chip);
  // Calls LoadInstrument directly: the reset channels all claim instrument 0, so ChangeInstrument
  // would skip channel 0.
  for (size_t c = 0; c < kChannels; ++c) {
    LoadInstrument(c, static_cast<uint8_t>(c), chip);
  }
  playing_ = true;
  UpdateStatus();
}

void HscPlayer::Tick(OplWriter& chip) {
  if (!playing_) {
    return;
  }
  ++ticks_;
  // Old levels fall before the row plays, so a note started in this tick shows its full level.
  for (Channel& ch : channels_) {
    if (ch.level != kNoLevel) {
      ch.level = ch.level == 0 ? kNoLevel : static_cast<uint8_t>(ch.level - 1);
    }
  }
  // Once the level reaches 63 the rewriting stops, but rows still play; later level writes pass
  // through the same scaling.
  if (fading_ && fade_level_ < kMaxFade) {
    ++fade_level_;
    for (size_t c = 0; c < kChannels; ++c) {
      WriteCarrierLevel(c, chip);
      if (channels_[c].additive) {
        WriteModulatorLevel(c, chip);
      }
    }
  }
  // The count is reloaded after the row, so a speed effect already governs the wait that follows
  // it. Speed is at least 1, so the count never starts from 0.
  if (--countdown_ == 0) {
    PlayRow(chip);
    countdown_ = speed_;
  }
  for (Channel& ch : channels_) {
    if (ch.note_started) {
      ch.note_started = false;
      // Read after the whole row, so a level effect in the note's own cell counts. TLs of 10 and
      // 30 give 88 / 8 = 11; two zeros give 16, hence the cap at 15.
      const int loudness = (128 - ch.carrier_tl - ch.modulator_tl) / 8;
      ch.level = static_cast<uint8_t>(std::min(loudness, 15));
    }
  }
  UpdateStatus();
}

void HscPlayer::PlayRow(OplWriter& chip) {
  played_position_ = position_;
  played_pattern_ = pattern_;
  played_row_ = row_;
  ++rows_played_;
  bool pattern_break = false;
  for (size_t c = 0; c < kChannels; ++c) {
    // A cell wholly inside the image plays; any other reads as empty.
    const size_t cell = hsc::CellOffset(pattern_, row_, c);
    const bool inside = cell + 1 < size_;
    const uint8_t note = inside ? song_[cell] : 0;
    const uint8_t effect = inside ? song_[cell + 1] : 0;
    if (note == hsc::kNoteInstrument) {
      // The mask keeps the number within the 128 records.
      ChangeInstrument(c, static_cast<uint8_t>(effect & 0x7F), chip);
      continue;  // the cell does nothing else
    }
    // The note comes before the effect, so a slide in the same cell bends the new note's word.
    PlayNote(c, note, chip);
    if (PlayEffect(c, effect, chip)) pattern_break = true;
  }
  WriteFrequencies(chip);

  if (pattern_break || row_ == kLastRow) {
    MoveToNextPosition();
  } else {
    ++row_;
  }
}

// When the instrument is unchanged the record isn't read again, so levels set by earlier effects
// stay in force.
void HscPlayer::ChangeInstrument(size_t channel, uint8_t instrument, OplWriter& chip) {
  if (instrument != channels_[channel].instrument) {
    LoadInstrument(channel, instrument, chip);
  }
}

// The chip restarts an envelope only when key-on goes from 0 to 1, hence the 0 written here ahead
// of the new word. Byte 00h and bytes above 80h change nothing.
void HscPlayer::PlayNote(size_t channel, uint8_t note, OplWriter& chip) {
  Channel& ch = channels_[channel];
  if (note >= 0x01 && note <= kNoteHighest) {
    // The old note is keyed off at once; the new word goes out after the row.
    chip.WriteRegister(ChannelReg(kRegKeyBlock, channel), 0x00);
    const unsigned n = note - 1u;
    // Note 31h: n = 48, so semitone 0 of octave 4, and the word is 16Bh + 1000h + 2000h = 316Bh.
    // A0h then gets 6Bh and B0h gets 31h.
    ch.frequency_word = static_cast<uint16_t>(kFNumbers[n % 12] + kOctaveStep * (n / 12) + kKeyOn);
    ch.marked = true;
    ch.note_started = true;
    ch.last_note = note;
  } else if (note == hsc::kNoteKeyOff) {
    // Only the key-on bit goes, so the release sounds at the same pitch.
    ch.frequency_word = static_cast<uint16_t>(ch.frequency_word & ~kKeyOn);
    ch.marked = true;
    ch.last_note = note;
  }
}

bool HscPlayer::PlayEffect(size_t channel, uint8_t effect, OplWriter& chip) {
  Channel& ch = channels_[channel];
  const uint8_t command = effect >> 4;
  const uint8_t x = effect & 0x0F;
  // Replaces the low byte and drops any carry or borrow: effect 13h on 31FEh adds 4 and gives
  // 3102h.
  const auto set_low_byte = [&ch](unsigned low) {
    ch.frequency_word = static_cast<uint16_t>((ch.frequency_word & 0xFF00u) | (low & 0xFFu));
    ch.marked = true;
  };
  if (effect == 0x00) {
    // nothing
  } else if (effect == kEffectBreak) {
    return true;
  } else if (command == 0x1) {
    set_low_byte((ch.frequency_word & 0xFFu) + x + 1u);
  } else if (command == 0x2) {
    set_low_byte((ch.frequency_word & 0xFFu) - x - 1u);
  } else if (command == 0xA) {
    // Ranges from 0 to 60, so the KSL bits are 0 and even x = 15 falls short of full attenuation.
    ch.carrier_level = static_cast<uint8_t>(4 * x);
    WriteCarrierLevel(channel, chip);
  } else if (command == 0xB) {
    ch.modulator_level = static_cast<uint8_t>(4 * x);
    WriteModulatorLevel(channel, chip);
  } else if (command == 0xC) {
    ch.carrier_level = static_cast<uint8_t>(4 * x);
    WriteCarrierLevel(channel, chip);
    if (ch.additive) {
      ch.modulator_level = static_cast<uint8_t>(4 * x);
      WriteModulatorLevel(channel, chip);
    }
  } else {
    // Also reached by 02h to 0Fh: effect 05h sets speed 6. The result is 1 to 16.
    speed_ = static_cast<uint8_t>(x + 1);  // Fxh, and every other byte in the original
  }
  return false;
}

void HscPlayer::WriteFrequencies(OplWriter& chip) {
  for (size_t c = 0; c < kChannels; ++c) {
    Channel& ch = channels_[c];
    // A fine-tuned channel is rewritten after every row, marked or not.
    if (ch.marked || ch.fine_tune != 0) {
      // Low byte first, as the B0h write may start the note. Fine tune is added only here, never
      // stored, so rewriting a channel after each row doesn't make its pitch drift.
      chip.WriteRegister(ChannelReg(kRegFrequencyLow, c),
                         static_cast<uint8_t>((ch.frequency_word & 0xFFu) + ch.fine_tune));
      chip.WriteRegister(ChannelReg(kRegKeyBlock, c), static_cast<uint8_t>(ch.frequency_word >> 8));
      ch.marked = false;
    }
  }
}

// Chooses the next pattern. A wrap and a jump each count as a pass, so wrapping onto a jump at
// position 0 counts two.
void HscPlayer::MoveToNextPosition() {
  row_ = 0;
  if (position_ >= kLastPosition) {
    position_ = 0;
    passes_ = static_cast<uint8_t>(passes_ + 1);
  } else {
    ++position_;
  }
  uint8_t entry = OrderEntry(position_);
  if ((entry & 0x80) != 0) {
    // Entry 85h goes to position 5, B1h and above to 0. The target's entry isn't tested for
    // another jump, so a list of nothing but jumps can't loop here.
    const uint8_t target = static_cast<uint8_t>(entry - 0x80);
    position_ = target >= kFirstBadJumpTarget ? uint8_t{0} : target;
    passes_ = static_cast<uint8_t>(passes_ + 1);
    entry = OrderEntry(position_);
  }
  pattern_ = entry;
}

// Needs no chip: it only raises the flag, and Tick does the level writes.
void HscPlayer::Fade() {
  fading_ = true;
  UpdateStatus();
}

void HscPlayer::Stop(OplWriter& chip) {
  SilenceVoices(chip);
  playing_ = false;
  // Tick does nothing once playing_ is false, so the levels would freeze if they weren't cleared
  // here.
  for (Channel& ch : channels_) {
    ch.level = kNoLevel;
    ch.note_started = false;
  }
  UpdateStatus();
}

}  // namespace pc
