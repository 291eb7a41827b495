// The intro's song, "Carrier Wave": eight bars of 4/4 in A minor at four rows a beat, one
// pass of 128 rows at two ticks a row (256 ticks, about 14.1 s, 136 beats a minute), looping
// for ever. Pattern 0 is bars 1 to 4, the question; pattern 1 is bars 5 to 8, the answer.
//
//   A, bars 1-4   | Am | F  | C   | G |
//   B, bars 5-8   | Dm | Am | F G | E |   E, with D on top, turns back to Am at the loop
//
//   lead (1)  the hook, bar 1: A C E pushed across the beat (3 + 3 + 2 sixteenths), then D C E.
//             Bar 3 brings it back on C (G C E, up to G), bar 5 answers it a fourth higher on Dm
//             (D F A), and bar 7 climbs to the high point, the top C. Notes are held over the
//             bar lines 3-4 and 5-6; bars 2 and 8 end in rests, bar 4 in a rest and a pickup.
//             Range G-4 to C-6; its held notes waver with the chip's vibrato, at the shallow
//             depth the player leaves in BDh
//   bass (0)  A: the root pushed 3 + 3 + 2 sixteenths, then eighths with a step into the next
//             bar; B: octave eighths; bar 8 walks down E D B G# onto the A of the loop
//   arpeggio (2)  a chord tone every row: in A up from the root, in B down from the octave;
//             it sounds as written, in the lead's register but well behind it
//   echo (3)  the lead three rows later (round the loop too), softer and a little sharp; it
//             joins the lead's first note, so that every pass starts the channel alike. Where
//             it would hold a note a semitone from the lead's it falls silent instead
//             (bar 2 twice, the turn of bar 6, bar 7 and bar 8), so the two never rub
//   chords (4, 5)  the third and fifth over the bass (the E chord's D and G#); stabs of
//             3 + 3 + 2 eighths in A, half-bar chords in B
//   kick (6)  A: beat 1, the "and" of 2 and beat 3; B: every beat; on A-1, an octave below
//             anything the bass plays, so the two never share a note
//   snare (7) beats 2 and 4, a pickup at the end of bar 4, and the fill of bar 8: the snare on
//             D, then lower, A F D, as toms falling into the loop
//   hi-hat (8)  eighths, leaving the snare's beats to the snare, thinned out under the fill
//
// Every note lies in A minor (G# being its raised seventh); there are no passing notes outside
// the scale.
//
// It is written as the tracker shows it: one line per row, nine cells per line, one per
// channel, and channel k plays instrument k throughout. A cell is a note ("C-4", "F#2": name,
// then the tracker's octave), "off" (key off: the note is released) or "..." (nothing new).
// The note table of the format sits about a semitone above its own labels, so the song
// sounds in B flat minor; the labels are kept as the tracker would show them.
//
// Only notes 01h..60h, key-off 7Fh and empty cells are used: no effect bytes, no instrument
// changes, KSL values 0, the start speed. Record byte 11 is zero except in the echo's, whose
// detune, two steps of the frequency number, sits in the high four bits, where the player
// reads the fine tune.
//
// Every note that needs a fresh attack (bass, chords, drums) is keyed off in a row of its own
// before the next note, so its envelope restarts on any chip however closely the player's
// key-off and key-on writes follow each other. The lead and its echo play legato, and the
// arpeggio holds its level, so they sound the same whether or not a new note restarts the
// envelope.
#include "intro/assets/song_image.h"

#include <cstddef>
#include <string_view>

#include "pc/music/hsc_format.h"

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
  uint8_t fine_tune = 0;  // added to the low byte of every note's frequency number, 0..15
};

// Channel k's instrument is record k.
constexpr std::array<Instrument, 9> kInstruments = {{
    {.role = "bass: plucked FM bass, bright at the attack",
     .carrier = {.multiplier = 1, .total_level = 2, .attack = 15, .decay = 4, .sustain_level = 3,
                 .release = 7},
     .modulator = {.multiplier = 1, .total_level = 20, .attack = 15, .decay = 5,
                   .sustain_level = 6, .release = 7},
     .feedback = 4},
    {.role = "lead: reedy FM lead",
     .carrier = {.vibrato = true, .multiplier = 1, .total_level = 0, .attack = 13, .decay = 2,
                 .sustain_level = 1, .release = 5},
     .modulator = {.vibrato = true, .multiplier = 1, .total_level = 26, .attack = 15, .decay = 2,
                   .sustain_level = 2, .release = 5},
     .feedback = 5},
    {.role = "arpeggio: soft organ with a faint glassy edge eight times above it, held level "
             "so that a new note sounds the same whether or not the chip restarts its envelope",
     .carrier = {.multiplier = 1, .total_level = 14, .attack = 15, .decay = 0,
                 .sustain_level = 0, .release = 6},
     .modulator = {.multiplier = 8, .total_level = 38, .attack = 15,
                   .decay = 0, .sustain_level = 0, .release = 6}},
    {.role = "echo: the lead's voice, softer and a little sharp",
     .carrier = {.multiplier = 1, .total_level = 10, .attack = 13, .decay = 2,
                 .sustain_level = 1, .release = 5},
     .modulator = {.multiplier = 1, .total_level = 30, .attack = 15, .decay = 2,
                   .sustain_level = 2, .release = 5},
     .feedback = 5,
     .fine_tune = 2},
    {.role = "chord, lower voice: FM electric piano",
     .carrier = {.multiplier = 1, .total_level = 1, .attack = 15, .decay = 4, .sustain_level = 4,
                 .release = 6},
     .modulator = {.multiplier = 1, .total_level = 22, .attack = 15, .decay = 5,
                   .sustain_level = 6, .release = 6},
     .feedback = 4},
    {.role = "chord, upper voice: FM electric piano with an octave in it",
     .carrier = {.multiplier = 1, .total_level = 1, .attack = 15, .decay = 4, .sustain_level = 4,
                 .release = 6},
     .modulator = {.multiplier = 2, .total_level = 24, .attack = 15, .decay = 5,
                   .sustain_level = 6, .release = 6},
     .feedback = 3},
    {.role = "kick: a low body whose modulator, strong at the attack and dying fast, bends it "
             "from a bright knock that small speakers carry down to a thud",
     .carrier = {.sustained = false, .multiplier = 1, .total_level = 0, .attack = 15, .decay = 6,
                 .sustain_level = 15, .release = 8},
     .modulator = {.sustained = false, .multiplier = 1, .total_level = 4, .attack = 15,
                   .decay = 8, .sustain_level = 15, .release = 12},
     .feedback = 2},
    {.role = "snare: a body (309 Hz on D-4) under a burst of noise from a feedback modulator "
             "twelve times above it, which dies well before the body",
     .carrier = {.sustained = false, .multiplier = 1, .total_level = 0, .attack = 15, .decay = 5,
                 .sustain_level = 15, .release = 7},
     .modulator = {.sustained = false, .multiplier = 12, .total_level = 16, .attack = 15,
                   .decay = 8, .sustain_level = 15, .release = 7},
     .feedback = 7},
    {.role = "hi-hat: a carrier eight times above its note smeared into noise by a low feedback "
             "modulator, short and below the snare; the modulator outlasts the carrier so no "
             "bare tone is left",
     .carrier = {.sustained = false, .multiplier = 8, .total_level = 0, .attack = 15,
                 .decay = 7, .sustain_level = 15, .release = 9},
     .modulator = {.sustained = false, .multiplier = 0, .total_level = 5, .attack = 15,
                   .decay = 6, .sustain_level = 15, .release = 9},
     .feedback = 7},
}};

//                bass lead arp  echo chd  chd  kick snr  hat
constexpr std::array<std::string_view, 128> kRows = {
    // pattern 0
    "A-2 A-4 A-4 A-4 C-4 E-4 A-1 ... C-6",  // bar 1: Am
    "... ... C-5 ... ... ... off ... off",
    "off ... E-5 ... ... ... ... ... C-6",
    "A-2 C-5 A-5 A-4 ... ... ... ... off",
    "... ... A-4 ... off off ... D-4 ...",
    "off ... C-5 ... ... ... ... off ...",
    "A-3 E-5 E-5 C-5 C-4 E-4 A-1 ... C-6",
    "off ... A-5 ... ... ... off ... off",
    "A-2 D-5 A-4 ... ... ... A-1 ... C-6",
    "off ... C-5 E-5 ... ... off ... off",
    "A-3 C-5 E-5 ... off off ... ... C-6",
    "off ... A-5 D-5 ... ... ... ... off",
    "A-2 E-5 A-4 ... C-4 E-4 ... D-4 ...",
    "off ... C-5 C-5 ... ... ... off ...",
    "G-2 ... E-5 ... ... ... ... ... C-6",
    "off ... A-5 E-5 off off ... ... off",
    "F-2 F-5 F-4 off C-4 F-4 A-1 ... C-6",  // bar 2: F
    "... ... A-4 ... ... ... off ... off",
    "off ... C-5 ... ... ... ... ... C-6",
    "F-2 ... F-5 F-5 ... ... ... ... off",
    "... ... F-4 ... off off ... D-4 ...",
    "off ... A-4 ... ... ... ... off ...",
    "F-3 E-5 C-5 off C-4 F-4 A-1 ... C-6",
    "off ... F-5 ... ... ... off ... off",
    "F-2 C-5 F-4 ... ... ... A-1 ... C-6",
    "off ... A-4 E-5 ... ... off ... off",
    "F-3 ... C-5 ... off off ... ... C-6",
    "off ... F-5 C-5 ... ... ... ... off",
    "F-2 A-4 F-4 ... C-4 F-4 ... D-4 ...",
    "off ... A-4 ... ... ... ... off ...",
    "E-2 off C-5 ... ... ... ... ... C-6",
    "off ... F-5 A-4 off off ... ... off",
    "C-2 G-4 C-5 ... E-4 G-4 A-1 ... C-6",  // bar 3: C
    "... ... E-5 off ... ... off ... off",
    "off ... G-5 ... ... ... ... ... C-6",
    "C-2 C-5 C-6 G-4 ... ... ... ... off",
    "... ... C-5 ... off off ... D-4 ...",
    "off ... E-5 ... ... ... ... off ...",
    "C-3 E-5 G-5 C-5 E-4 G-4 A-1 ... C-6",
    "off ... C-6 ... ... ... off ... off",
    "C-2 G-5 C-5 ... ... ... A-1 ... C-6",
    "off ... E-5 E-5 ... ... off ... off",
    "C-3 E-5 G-5 ... off off ... ... C-6",
    "off ... C-6 G-5 ... ... ... ... off",
    "C-2 D-5 C-5 ... E-4 G-4 ... D-4 ...",
    "off ... E-5 E-5 ... ... ... off ...",
    "A-2 ... G-5 ... ... ... ... ... C-6",
    "off ... C-6 D-5 off off ... ... off",
    "G-2 ... G-4 ... D-4 G-4 A-1 ... C-6",  // bar 4: G
    "... ... B-4 ... ... ... off ... off",
    "off ... D-5 ... ... ... ... ... C-6",
    "G-2 ... G-5 ... ... ... ... ... off",
    "... C-5 G-4 ... off off ... D-4 ...",
    "off ... B-4 ... ... ... ... off ...",
    "G-3 B-4 D-5 ... D-4 G-4 A-1 ... C-6",
    "off ... G-5 C-5 ... ... off ... off",
    "G-2 G-4 G-4 ... ... ... A-1 ... C-6",
    "off ... B-4 B-4 ... ... off ... off",
    "G-3 ... D-5 ... off off ... ... C-6",
    "off ... G-5 G-4 ... ... ... ... off",
    "G-2 off G-4 ... D-4 G-4 ... D-4 ...",
    "off ... B-4 ... ... ... ... off ...",
    "E-2 C-5 D-5 ... ... ... ... D-4 C-6",
    "off ... G-5 off off off ... off off",
    // pattern 1
    "D-2 D-5 D-6 ... D-4 F-4 A-1 ... C-6",  // bar 5: Dm
    "off ... A-5 C-5 ... ... off ... off",
    "D-3 ... F-5 ... ... ... ... ... C-6",
    "off F-5 A-5 D-5 ... ... ... ... off",
    "D-2 ... D-6 ... ... ... A-1 D-4 ...",
    "off ... A-5 ... ... ... off off ...",
    "D-3 A-5 F-5 F-5 off off ... ... C-6",
    "off ... A-5 ... ... ... ... ... off",
    "D-2 G-5 D-6 ... D-4 F-4 A-1 ... C-6",
    "off ... A-5 A-5 ... ... off ... off",
    "D-3 F-5 F-5 ... ... ... ... ... C-6",
    "off ... A-5 G-5 ... ... ... ... off",
    "D-2 A-5 D-6 ... ... ... A-1 D-4 ...",
    "off ... A-5 F-5 ... ... off off ...",
    "D-3 ... F-5 ... off off ... ... C-6",
    "off ... A-5 A-5 ... ... ... ... off",
    "A-2 ... A-5 ... C-4 E-4 A-1 ... C-6",  // bar 6: Am
    "off ... E-5 ... ... ... off ... off",
    "A-3 ... C-5 ... ... ... ... ... C-6",
    "off ... E-5 ... ... ... ... ... off",
    "A-2 E-5 A-5 ... ... ... A-1 D-4 ...",
    "off ... E-5 ... ... ... off off ...",
    "A-3 D-5 C-5 ... off off ... ... C-6",
    "off ... E-5 E-5 ... ... ... ... off",
    "A-2 C-5 A-5 ... C-4 E-4 A-1 ... C-6",
    "off ... E-5 D-5 ... ... off ... off",
    "A-3 B-4 C-5 ... ... ... ... ... C-6",
    "off ... E-5 off ... ... ... ... off",
    "A-2 C-5 A-5 ... ... ... A-1 D-4 ...",
    "off ... E-5 ... ... ... off off ...",
    "A-3 E-5 C-5 ... off off ... ... C-6",
    "off ... E-5 C-5 ... ... ... ... off",
    "F-2 F-5 F-5 ... C-4 F-4 A-1 ... C-6",  // bar 7: F G
    "off ... C-5 E-5 ... ... off ... off",
    "F-3 A-5 A-4 ... ... ... ... ... C-6",
    "off ... C-5 F-5 ... ... ... ... off",
    "F-2 C-6 F-5 ... ... ... A-1 D-4 ...",
    "off ... C-5 A-5 ... ... off off ...",
    "F-3 ... A-4 ... off off ... ... C-6",
    "off ... C-5 C-6 ... ... ... ... off",
    "G-2 B-5 G-5 off B-3 D-4 A-1 ... C-6",
    "off ... D-5 ... ... ... off ... off",
    "G-3 G-5 B-4 ... ... ... ... ... C-6",
    "off ... D-5 B-5 ... ... ... ... off",
    "G-2 D-5 G-5 ... ... ... A-1 D-4 ...",
    "off ... D-5 G-5 ... ... off off ...",
    "G-3 F-5 B-4 ... off off ... ... C-6",
    "off ... D-5 D-5 ... ... ... ... off",
    "E-2 E-5 E-5 ... D-4 G#4 A-1 ... C-6",  // bar 8: E
    "off ... B-4 off ... ... off ... off",
    "E-3 ... G#4 ... ... ... ... ... C-6",
    "off ... B-4 E-5 ... ... ... ... off",
    "E-2 ... E-5 ... ... ... A-1 D-4 ...",
    "off ... B-4 ... ... ... off off ...",
    "E-3 D-5 G#4 ... off off ... ... C-6",
    "off ... B-4 ... ... ... ... ... off",
    "E-3 B-4 E-5 ... D-4 G#4 ... D-4 ...",
    "off ... B-4 D-5 ... ... ... off ...",
    "D-3 G#4 G#4 ... ... ... ... A-3 ...",
    "off ... B-4 B-4 ... ... ... off ...",
    "B-2 off E-5 ... ... ... ... F-3 ...",
    "off ... B-4 G#4 ... ... ... off ...",
    "G#2 ... G#4 ... off off A-1 D-3 ...",
    "off ... B-4 off ... ... off off ...",
};

using pc::hsc::kCellSize;
using pc::hsc::kChannels;
using pc::hsc::kOrderLength;
using pc::hsc::kOrderOffset;
using pc::hsc::kPatternOffset;
using pc::hsc::kRecordSize;
using pc::hsc::kRowSize;
using pc::hsc::kRowsPerPattern;

constexpr size_t kImageSize = 3891;

// A fault in the tables above: not constexpr, so a constant evaluation that reaches it
// stops the compile here, with `why` in the message. Nothing calls it at run time.
void Fault(const char* why) { (void)why; }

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
  if (op.multiplier > 15) Fault("multiplier out of range");
  return static_cast<uint8_t>((op.tremolo ? 0x80 : 0) | (op.vibrato ? 0x40 : 0) |
                              (op.sustained ? 0x20 : 0) | (op.key_scale_rate ? 0x10 : 0) |
                              op.multiplier);
}
consteval uint8_t Level(const Operator& op) {
  if (op.key_scale_level != 0 || op.total_level > 63) Fault("level out of range");
  return op.total_level;
}
consteval uint8_t Nibbles(uint8_t high, uint8_t low) {
  if (high > 15 || low > 15) Fault("rate out of range");
  return static_cast<uint8_t>(high << 4 | low);
}
consteval uint8_t Waveform(const Operator& op) {
  if (op.waveform > 3) Fault("waveform out of range");
  return op.waveform;
}

// Record byte 11 holds the fine tune in its high four bits; the low four are not read.
consteval uint8_t FineTune(uint8_t steps) {
  if (steps > 15) Fault("fine tune out of range");
  return static_cast<uint8_t>(steps << 4);
}

consteval std::array<uint8_t, kRecordSize> Record(const Instrument& in) {
  if (in.feedback > 7) Fault("feedback out of range");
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
          FineTune(in.fine_tune)};
}

// "C-4" -> 1 + 12 x octave + semitone; "off" -> 7Fh; "..." -> 0.
consteval uint8_t Note(std::string_view cell) {
  if (cell == "...") return 0;
  if (cell == "off") return pc::hsc::kNoteKeyOff;
  constexpr std::array<std::string_view, 12> kNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                       "F#", "G-", "G#", "A-", "A#", "B-"};
  size_t semitone = 0;
  while (semitone < kNames.size() && kNames[semitone] != cell.substr(0, 2)) ++semitone;
  if (semitone == kNames.size()) Fault("bad note name");
  if (cell[2] < '0' || cell[2] > '7') Fault("bad octave");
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
    if (row.size() != kChannels * 4 - 1) Fault("a row holds nine cells of three characters");
    const size_t base = kPatternOffset + kRowSize * r;  // pattern 1 follows pattern 0
    for (size_t c = 0; c < kChannels; ++c) {
      if (c > 0 && row[4 * c - 1] != ' ') Fault("cells are separated by one space");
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
