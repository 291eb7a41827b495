// The intro's song, "Carrier Wave": eight bars of 4/4 in A minor at four rows a beat, one
// pass of 128 rows at two ticks a row (256 ticks, about 14.1 s, 136 beats a minute), looping
// for ever. Pattern 0 is bars 1 to 4, pattern 1 bars 5 to 8.
//
//   chords   | Am | F | C | G | Am | F | G | E |   (E leads back to Am at the loop)
//   channel 0  bass: octave-bouncing eighths on the chord root
//   channel 1  lead: the melody; bars 5 to 8 repeat the hook of bars 1 to 4 and answer it higher
//   channel 2  arpeggio: eighths up and down the chord, as a bell an octave above
//   channels 3-5  chord stabs, three voices, in a 3 + 3 + 2 eighths rhythm
//   channel 6  kick on every beat, channel 7 snare on beats 2 and 4 (a fill in bar 8),
//   channel 8  hi-hat on the off-beats
//
// It is written as the tracker shows it: one line per row, nine cells per line, one per
// channel, and channel k plays instrument k throughout. A cell is a note ("C-4", "F#2": name,
// then the tracker's octave), "off" (key off: the note is released) or "..." (nothing new).
// The note table of the format sits about a semitone above its own labels, so the song
// sounds in B flat minor; the labels are kept as the tracker would show them.
//
// Only the behaviour that every reading of the format agrees on is used: notes 01h..60h and
// key-off 7Fh, no effect bytes, no instrument changes, KSL values 0 only, record byte 11 = 0,
// the start speed.
//
// Every note that needs a fresh attack (bass, arpeggio, chord stabs, drums) is keyed off in a
// row of its own before the next note, so its envelope restarts on any chip however closely
// the player's key-off and key-on writes follow each other. The lead plays legato.
#include "assets/song_image.h"

#include <cstddef>
#include <string_view>

namespace {

// One FM operator, in the chip's own fields.
struct Operator {
  bool tremolo = false;
  bool vibrato = false;
  bool sustained = true;   // holds its sustain level while keyed on (else decays on)
  bool key_scale_rate = false;
  uint8_t multiplier = 1;  // 0 = x0.5, 1..15
  uint8_t key_scale_level = 0;
  uint8_t total_level = 0;  // attenuation in 0.75 dB steps, 0 = loudest
  uint8_t attack = 15;
  uint8_t decay = 0;
  uint8_t sustain_level = 0;  // 3 dB steps below the peak, 0 = none
  uint8_t release = 0;
  uint8_t waveform = 0;  // 0 sine, 1 half sine, 2 absolute sine, 3 quarter sine
};

struct Instrument {
  std::string_view role;
  Operator carrier;
  Operator modulator;
  uint8_t feedback = 0;  // modulator self-modulation, 0..7
  bool additive = false;  // both operators heard (else the modulator modulates the carrier)
};

// Channel k's instrument is record k.
constexpr std::array<Instrument, 9> kInstruments = {{
    {.role = "bass: round plucked FM bass",
     .carrier = {.multiplier = 1, .total_level = 0, .attack = 15, .decay = 4, .sustain_level = 3,
                 .release = 7},
     .modulator = {.multiplier = 1, .total_level = 24, .attack = 15, .decay = 5,
                   .sustain_level = 5, .release = 7},
     .feedback = 3},
    {.role = "lead: bright FM lead with vibrato",
     .carrier = {.vibrato = true, .multiplier = 1, .total_level = 0, .attack = 13, .decay = 2,
                 .sustain_level = 1, .release = 5},
     .modulator = {.vibrato = true, .multiplier = 1, .total_level = 26, .attack = 15, .decay = 2,
                   .sustain_level = 2, .release = 5},
     .feedback = 4},
    {.role = "arpeggio: glassy bell, an octave above the written notes",
     .carrier = {.sustained = false, .multiplier = 2, .total_level = 10, .attack = 15, .decay = 5,
                 .sustain_level = 15, .release = 6},
     .modulator = {.sustained = false, .multiplier = 7, .total_level = 34, .attack = 15,
                   .decay = 6, .sustain_level = 15, .release = 6}},
    {.role = "chord stab, low voice: soft FM electric piano, warmer",
     .carrier = {.multiplier = 1, .total_level = 10, .attack = 14, .decay = 5, .sustain_level = 5,
                 .release = 6},
     .modulator = {.multiplier = 1, .total_level = 35, .attack = 15, .decay = 6,
                   .sustain_level = 8, .release = 6},
     .feedback = 2},
    {.role = "chord stab, middle voice: soft FM electric piano",
     .carrier = {.multiplier = 1, .total_level = 10, .attack = 14, .decay = 5, .sustain_level = 5,
                 .release = 6},
     .modulator = {.multiplier = 1, .total_level = 32, .attack = 15, .decay = 6,
                   .sustain_level = 8, .release = 6},
     .feedback = 2},
    {.role = "chord stab, high voice: electric piano with an octave shimmer",
     .carrier = {.multiplier = 1, .total_level = 11, .attack = 14, .decay = 5, .sustain_level = 5,
                 .release = 6},
     .modulator = {.multiplier = 2, .total_level = 36, .attack = 15, .decay = 6,
                   .sustain_level = 8, .release = 6},
     .feedback = 1},
    {.role = "kick: low sine thump whose modulation dies at once",
     .carrier = {.sustained = false, .multiplier = 1, .total_level = 0, .attack = 15, .decay = 7,
                 .sustain_level = 15, .release = 8},
     .modulator = {.sustained = false, .multiplier = 1, .total_level = 10, .attack = 15,
                   .decay = 10, .sustain_level = 15, .release = 10}},
    {.role = "snare: feedback noise on a short tone",
     .carrier = {.sustained = false, .multiplier = 1, .total_level = 0, .attack = 15, .decay = 7,
                 .sustain_level = 15, .release = 7},
     .modulator = {.sustained = false, .multiplier = 3, .total_level = 0, .attack = 15,
                   .decay = 7, .sustain_level = 15, .release = 7},
     .feedback = 7},
    {.role = "hi-hat: short high noise",
     .carrier = {.sustained = false, .multiplier = 15, .total_level = 3, .attack = 15,
                 .decay = 8, .sustain_level = 15, .release = 8},
     .modulator = {.sustained = false, .multiplier = 15, .total_level = 0, .attack = 15,
                   .decay = 8, .sustain_level = 15, .release = 8},
     .feedback = 7},
}};

//                bass lead arp  pad  pad  pad  kick snr  hat
constexpr std::array<std::string_view, 128> kRows = {
    // pattern 0
    "A-2 A-4 A-4 A-3 C-4 E-4 C-2 ... ...",  // bar 1: Am
    "off ... off ... ... ... off ... ...",
    "A-3 C-5 C-5 ... ... ... ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "A-2 E-5 E-5 ... ... ... C-2 D-4 ...",
    "off ... off off off off off off ...",
    "A-3 ... C-5 A-3 C-4 E-4 ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "A-2 D-5 A-4 ... ... ... C-2 ... ...",
    "off ... off ... ... ... off ... ...",
    "A-3 C-5 C-5 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "A-2 D-5 E-5 A-3 C-4 E-4 C-2 D-4 ...",
    "off ... off ... ... ... off off ...",
    "A-3 E-5 C-5 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "F-2 F-5 F-4 A-3 C-4 F-4 C-2 ... ...",  // bar 2: F
    "off ... off ... ... ... off ... ...",
    "F-3 ... A-4 ... ... ... ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "F-2 ... C-5 ... ... ... C-2 D-4 ...",
    "off ... off off off off off off ...",
    "F-3 E-5 A-4 A-3 C-4 F-4 ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "F-2 C-5 F-4 ... ... ... C-2 ... ...",
    "off ... off ... ... ... off ... ...",
    "F-3 ... A-4 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "F-2 A-4 C-5 A-3 C-4 F-4 C-2 D-4 ...",
    "off ... off ... ... ... off off ...",
    "F-3 ... A-4 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "C-2 G-4 C-5 G-3 C-4 E-4 C-2 ... ...",  // bar 3: C
    "off ... off ... ... ... off ... ...",
    "C-3 C-5 E-5 ... ... ... ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "C-2 E-5 G-5 ... ... ... C-2 D-4 ...",
    "off ... off off off off off off ...",
    "C-3 ... E-5 G-3 C-4 E-4 ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "C-2 G-5 C-5 ... ... ... C-2 ... ...",
    "off ... off ... ... ... off ... ...",
    "C-3 ... E-5 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "C-2 E-5 G-5 G-3 C-4 E-4 C-2 D-4 ...",
    "off ... off ... ... ... off off ...",
    "C-3 C-5 E-5 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "G-2 D-5 G-4 G-3 B-3 D-4 C-2 ... ...",  // bar 4: G
    "off ... off ... ... ... off ... ...",
    "G-3 ... B-4 ... ... ... ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "G-2 ... D-5 ... ... ... C-2 D-4 ...",
    "off ... off off off off off off ...",
    "G-3 B-4 B-4 G-3 B-3 D-4 ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "G-2 G-4 G-4 ... ... ... C-2 ... ...",
    "off ... off ... ... ... off ... ...",
    "G-3 ... B-4 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "G-2 ... D-5 G-3 B-3 D-4 C-2 D-4 ...",
    "off ... off ... ... ... off off ...",
    "G-3 off B-4 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    // pattern 1
    "A-2 A-4 A-4 A-3 C-4 E-4 C-2 ... ...",  // bar 5: Am
    "off ... off ... ... ... off ... ...",
    "A-3 C-5 C-5 ... ... ... ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "A-2 E-5 E-5 ... ... ... C-2 D-4 ...",
    "off ... off off off off off off ...",
    "A-3 ... C-5 A-3 C-4 E-4 ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "A-2 D-5 A-4 ... ... ... C-2 ... ...",
    "off ... off ... ... ... off ... ...",
    "A-3 C-5 C-5 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "A-2 D-5 E-5 A-3 C-4 E-4 C-2 D-4 ...",
    "off ... off ... ... ... off off ...",
    "A-3 E-5 C-5 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "F-2 A-5 F-4 A-3 C-4 F-4 C-2 ... ...",  // bar 6: F
    "off ... off ... ... ... off ... ...",
    "F-3 ... A-4 ... ... ... ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "F-2 ... C-5 ... ... ... C-2 D-4 ...",
    "off ... off off off off off off ...",
    "F-3 G-5 A-4 A-3 C-4 F-4 ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "F-2 F-5 F-4 ... ... ... C-2 ... ...",
    "off ... off ... ... ... off ... ...",
    "F-3 ... A-4 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "F-2 C-5 C-5 A-3 C-4 F-4 C-2 D-4 ...",
    "off ... off ... ... ... off off ...",
    "F-3 ... A-4 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "G-2 B-4 G-4 G-3 B-3 D-4 C-2 ... ...",  // bar 7: G
    "off ... off ... ... ... off ... ...",
    "G-3 D-5 B-4 ... ... ... ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "G-2 G-5 D-5 ... ... ... C-2 D-4 ...",
    "off ... off off off off off off ...",
    "G-3 ... B-4 G-3 B-3 D-4 ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "G-2 F-5 G-4 ... ... ... C-2 ... ...",
    "off ... off ... ... ... off ... ...",
    "G-3 E-5 B-4 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "G-2 D-5 D-5 G-3 B-3 D-4 C-2 D-4 ...",
    "off ... off ... ... ... off off ...",
    "G-3 B-4 B-4 ... ... ... ... ... C-5",
    "off ... off off off off ... ... off",
    "E-2 G#4 E-4 G#3 B-3 E-4 C-2 ... ...",  // bar 8: E
    "off ... off ... ... ... off ... ...",
    "E-3 ... G#4 ... ... ... ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "E-2 B-4 B-4 ... ... ... C-2 D-4 ...",
    "off ... off off off off off off ...",
    "E-3 ... G#4 G#3 B-3 E-4 ... ... C-5",
    "off ... off ... ... ... ... ... off",
    "E-2 E-5 E-4 ... ... ... C-2 ... ...",
    "off ... off ... ... ... off ... ...",
    "E-3 ... G#4 ... ... ... ... D-4 C-5",
    "off ... off off off off ... off off",
    "E-2 ... B-4 G#3 B-3 E-4 C-2 D-4 ...",
    "off ... off ... ... ... off off ...",
    "G#2 off G#4 ... ... ... ... D-4 C-5",
    "off ... off off off off ... off off",
};

constexpr size_t kImageSize = 3891;
constexpr size_t kRecordSize = 12;
constexpr size_t kOrderOffset = 1536;
constexpr size_t kOrderLength = 51;
constexpr size_t kPatternOffset = 1587;
constexpr size_t kRowsPerPattern = 64;
constexpr size_t kChannels = 9;
constexpr size_t kCellSize = 2;
constexpr size_t kRowSize = kChannels * kCellSize;
constexpr uint8_t kNoteOff = 0x7F;

// The order list: positions 0 and 1 play the two patterns, FFh starts the song again. The
// entries after it name patterns 2 to 7, which the image does not hold; they are never reached.
consteval std::array<uint8_t, kOrderLength> MakeOrder() {
  std::array<uint8_t, kOrderLength> order{};
  order.fill(0xFF);
  order[0] = 0;
  order[1] = 1;
  order[2] = 0xFF;
  for (uint8_t p = 2; p <= 7; ++p) order[p + 1] = p;
  return order;
}

// The chip's operator register bytes: 20h, 40h, 60h, 80h, E0h.
consteval uint8_t Character(const Operator& op) {
  if (op.multiplier > 15) throw "multiplier out of range";
  return static_cast<uint8_t>((op.tremolo ? 0x80 : 0) | (op.vibrato ? 0x40 : 0) |
                              (op.sustained ? 0x20 : 0) | (op.key_scale_rate ? 0x10 : 0) |
                              op.multiplier);
}
consteval uint8_t Level(const Operator& op) {
  if (op.key_scale_level != 0 || op.total_level > 63) throw "level out of range";
  return op.total_level;
}
consteval uint8_t Nibbles(uint8_t high, uint8_t low) {
  if (high > 15 || low > 15) throw "rate out of range";
  return static_cast<uint8_t>(high << 4 | low);
}
consteval uint8_t Waveform(const Operator& op) {
  if (op.waveform > 3) throw "waveform out of range";
  return op.waveform;
}

consteval std::array<uint8_t, kRecordSize> Record(const Instrument& in) {
  if (in.feedback > 7) throw "feedback out of range";
  const Operator& c = in.carrier;
  const Operator& m = in.modulator;
  return {Character(c),
          Character(m),
          Level(c),
          Level(m),
          Nibbles(c.attack, c.decay),
          Nibbles(m.attack, m.decay),
          Nibbles(c.sustain_level, c.release),
          Nibbles(m.sustain_level, m.release),
          static_cast<uint8_t>(in.feedback << 1 | (in.additive ? 1 : 0)),
          Waveform(c),
          Waveform(m),
          0};
}

// "C-4" -> 1 + 12 x octave + semitone; "off" -> 7Fh; "..." -> 0.
consteval uint8_t Note(std::string_view cell) {
  if (cell == "...") return 0;
  if (cell == "off") return kNoteOff;
  constexpr std::array<std::string_view, 12> kNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                       "F#", "G-", "G#", "A-", "A#", "B-"};
  size_t semitone = 0;
  while (semitone < kNames.size() && kNames[semitone] != cell.substr(0, 2)) ++semitone;
  if (semitone == kNames.size()) throw "bad note name";
  if (cell[2] < '0' || cell[2] > '7') throw "bad octave";
  return static_cast<uint8_t>(1 + 12 * (cell[2] - '0') + semitone);
}

consteval std::array<uint8_t, kImageSize> BuildSongImage() {
  std::array<uint8_t, kImageSize> image{};
  for (size_t n = 0; n < kInstruments.size(); ++n) {
    const auto record = Record(kInstruments[n]);
    for (size_t i = 0; i < kRecordSize; ++i) image[kRecordSize * n + i] = record[i];
  }
  const auto order = MakeOrder();
  for (size_t i = 0; i < kOrderLength; ++i) image[kOrderOffset + i] = order[i];
  for (size_t r = 0; r < kRows.size(); ++r) {
    const std::string_view row = kRows[r];
    if (row.size() != kChannels * 4 - 1) throw "a row holds nine cells of three characters";
    const size_t base = kPatternOffset + kRowSize * r;  // pattern 1 follows pattern 0
    for (size_t c = 0; c < kChannels; ++c) {
      if (c > 0 && row[4 * c - 1] != ' ') throw "cells are separated by one space";
      image[base + kCellSize * c] = Note(row.substr(4 * c, 3));
      image[base + kCellSize * c + 1] = 0;  // no effects
    }
  }
  return image;
}

static_assert(kRows.size() == 2 * kRowsPerPattern);
static_assert(kPatternOffset + kRowSize * kRows.size() == kImageSize);

}  // namespace

constinit const std::array<uint8_t, 3891> SongImage = BuildSongImage();
