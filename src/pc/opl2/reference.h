// The OPL2 made the plain way: one sample at a time, the 18 operator slots in
// the chip's order, one function per stage (key, phase, envelope, waveform and
// level, rhythm phases, mix, end of sample), nothing cached and nothing
// skipped. This is where to read how a sample is made. It covers everything
// the chip does here: melodic and rhythm mode, and every reference behaviour
// with its switch (Opl2Quirks) on or off.
//
// The fast engine (engine.h) makes the same samples where it can and hands
// every other sample to this one. How the two share the chip:
//   - the registers and the key-scale latches live here only: the engine
//     writes through this class and decodes from what it stores, so both
//     always see one register file;
//   - what the chip carries from one sample to the next besides its registers
//     is Opl2ChipState. This class keeps its state in exactly that form and
//     steps it; the engine keeps the same quantities laid out for its vectors
//     and turns them into this form and back when it hands work over.
// Why two layouts and not one: stepping the engine's layout (phases scaled,
// slots in vector-lane order, envelopes filed by the rate that wakes them)
// would make this class as hard to read as the engine, and stepping this
// layout would make the engine slow. A hand-over copies 18 operators and a few
// counters, loses nothing, and happens only where rhythm mode or a switch
// changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/opl2/registers.h"

namespace pc {

// Behaviours in which the reference our output is held to differs from, or is
// more specific than, a plain reading of the chip. Each one is a switch so the
// step is visible and can be turned off; the defaults reproduce the reference.
struct Opl2Quirks {
  // Channel sample delay: the output word takes the carriers of channels 7, 8
  // and 9 (slots 15-17; in rhythm mode the bass drum carrier, the snare and
  // the top cymbal) from the previous sample, because the mix is made before
  // those three slots are computed. Off: every channel from the current sample.
  bool delayed_carriers_ch7_to_9 = true;
  // A fully attenuated operator still outputs -1 (the one's complement of a
  // zero magnitude) in the negative half of a sine, and that -1 reaches the
  // mix. Off: an operator whose envelope is off (level >= 1F8h outside attack
  // and key-on) is left out of the mix, as on the YM3812; as a modulator it
  // works the same either way.
  bool silent_operator_minus_one = true;
  // Every rhythm voice counts twice in the mix. Off: once.
  bool rhythm_doubling = true;
  // The key-scale number (BLOCK and one F-number bit chosen by NTS) is worked
  // out only when the channel's A0h or B0h is written, with NTS as it is then.
  // Off: a write to 08h applies the new NTS to every channel at once.
  bool note_select_latched = true;
  // The noise generator steps 36 times a sample (the reference runs 36 slots,
  // 18 of them silent). Off: 18 steps, one per slot, as on the YM3812.
  bool noise_36_steps = true;
  // The top cymbal's phase constant is 80h. Off: 100h, as on the YM3812.
  bool cymbal_phase_80h = true;
};

// Everything the chip carries from one sample to the next besides its
// registers and key-scale latches: the state a hand-over moves. Power-on
// values as initialised.
struct Opl2ChipState {
  enum class EnvState : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

  struct Operator {
    EnvState state = EnvState::kRelease;
    uint16_t level = 0x1FF;  // envelope level: 0 = loudest, 1FFh = silent
    uint32_t phase = 0;      // 19-bit phase accumulator
    int16_t out = 0;         // output of the last sample
    int16_t prev_out = 0;    // output of the sample before (the feedback history)
    // What the last output added to the mix: the output itself, or 0 where a
    // silent operator was left out (Opl2Quirks::silent_operator_minus_one off).
    int16_t mix = 0;
  };

  std::array<Operator, Opl2Registers::kSlots> ops{};
  uint64_t sample = 0;  // index of the next sample; the LFO positions follow from it
  // Envelope counter C, its parity P, and the values latched from C at its
  // last step: Z (trailing zeros of its low 13 bits plus one, 0 if all zero)
  // and Q (its low two bits).
  uint64_t eg_counter = 0;
  uint8_t eg_parity = 0;
  uint8_t eg_zeros = 0;
  uint8_t eg_low = 0;
  uint8_t tremolo = 0;  // tremolo attenuation for the next sample
  uint32_t noise = 1;   // 23-bit noise LFSR
  // Phase bits latched by the hi-hat (slot 13: bits 2, 3, 7, 8) and by the top
  // cymbal (slot 17: bits 3, 5) for the rhythm phases.
  struct RhythmLatches {
    uint8_t hh_bit2 = 0, hh_bit3 = 0, hh_bit7 = 0, hh_bit8 = 0;
    uint8_t tc_bit3 = 0, tc_bit5 = 0;
  };
  RhythmLatches rhythm;

  // Whether every operator's last mix contribution is its output, as it is
  // after any sample made with silent operators in the mix.
  bool MixIsOutput() const;
};

class Opl2Reference {
 public:
  using EnvState = Opl2ChipState::EnvState;

  Opl2Reference();

  // Power-on state: all registers 0, every envelope fully attenuated, LFOs,
  // envelope counter and noise generator at their starting points. The
  // switches stay as set.
  void Reset();

  void SetQuirks(const Opl2Quirks& quirks) { quirks_ = quirks; }
  const Opl2Quirks& quirks() const { return quirks_; }

  // Stores `value` in register `reg`; it takes effect from the next sample.
  void Write(uint8_t reg, uint8_t value);

  // Makes the next sample: the clipped 16-bit mono mix.
  int16_t Sample();
  void Generate(int16_t* out, size_t count);

  const Opl2Registers& registers() const { return regs_; }
  // The key-scale number (0-15) a channel's envelopes use now: latched at
  // its last A0h/B0h write, or worked out from NTS as it is now (switch off).
  uint8_t KeyScaleNumber(int channel) const;

  const Opl2ChipState& state() const { return state_; }
  void SetState(const Opl2ChipState& state) { state_ = state; }

 private:
  using Operator = Opl2ChipState::Operator;

  uint8_t KeyScaleNumberFromRegisters(int channel) const;
  bool Key(int slot) const;
  uint32_t Increment(int slot) const;
  uint32_t RegisterRate(int slot, EnvState state) const;
  uint32_t StepExponent(uint32_t h, uint32_t l) const;
  uint32_t KeyScaleLevel(int slot) const;
  bool Envelope(int slot, uint32_t* att);
  int16_t Wave(int slot, uint32_t phase, uint32_t att) const;
  void StepNoise();
  uint32_t RhythmPhase(int slot, uint32_t phase);
  void RunSlot(int slot);
  int32_t Mix(const std::array<int16_t, 3>& delayed_mix) const;
  void EndOfSample();

  Opl2Quirks quirks_;
  Opl2Registers regs_;
  std::array<uint8_t, Opl2Registers::kChannels> key_scale_latch_{};
  Opl2ChipState state_;
};

}  // namespace pc
