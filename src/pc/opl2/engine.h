// The OPL2's synthesis engine: 18 operators (phase, envelope, waveform), nine
// channels, rhythm mode, the LFOs and the noise generator, run one native
// sample (49,716 Hz) at a time. It knows nothing of ports or timers; the chip
// face (opl2.h) feeds it register writes between samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

class Opl2Engine {
 public:
  enum class EnvState : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

  // A copy of one operator's state, for tests and diagnostics.
  struct OperatorView {
    EnvState state;
    uint16_t level;      // 0 = loudest, 1FFh = silent
    uint8_t key;         // bit 0 channel KEY-ON, bit 1 rhythm key
    uint32_t phase;      // 19-bit accumulator
    uint32_t increment;  // phase step per sample (mod 2^19), vibrato included
    uint16_t att_base;   // 4*TL + key-scale level term
    int16_t out;         // last output
  };

  Opl2Engine();

  // Power-on state: all registers 0, every envelope fully attenuated, LFOs,
  // envelope counter and noise generator at their starting points.
  void Reset();

  void SetQuirks(const Opl2Quirks& quirks);
  const Opl2Quirks& quirks() const { return quirks_; }

  // Stores `value` in register `reg` and updates what depends on it. It takes
  // effect from the next sample generated.
  void Write(uint8_t reg, uint8_t value);

  // Renders the next `count` samples: the clipped 16-bit mono mix.
  void Generate(int16_t* out, size_t count);

  // Off, every sample takes the one-sample-at-a-time path even where the
  // block path applies (the tests hold the two to each other).
  void SetBlockPath(bool on) { block_path_ = on; }

  const Opl2Registers& registers() const { return regs_; }
  uint64_t samples_generated() const { return sample_; }
  OperatorView Operator(int slot) const;
  // One line on a channel's registers and both its operators' state.
  std::string DescribeChannel(int channel) const;

  struct Tables;
  // Eight 16-bit lanes, one per slot (at OutLane), as the block path holds
  // outputs and table indices.
  using Lanes16 = int16_t __attribute__((vector_size(16)));

 private:
  static constexpr int kSlots = Opl2Registers::kSlots;
  // The per-sample arrays are padded to a multiple of the vector width; the
  // padding lanes are idle operators that nothing reads. The 32-bit arrays
  // take 18 slots in five four-lane vectors rather than six.
  static constexpr int kLanes = 24;
  static constexpr int kWideLanes = 20;
  // The block path's 16-bit lane of a slot: the modulators of channels 1-8
  // in lanes 0-7 and their carriers in 8-15, each a vector's width above
  // its modulator; channel 9's modulator and carrier in 16 and 17; the idle
  // slots 18 and 19 in 18 and 19.
  static constexpr int OutLane(int slot) {
    if (slot >= kSlots) return slot;
    const int ch = Opl2Registers::ChannelOfSlot(slot);
    const int carrier = Opl2Registers::IsCarrierSlot(slot) ? 1 : 0;
    return ch < 8 ? 8 * carrier + ch : 16 + carrier;
  }
  // Where a slot sits in the 32-bit lane arrays: of lanes 0-7 and of 8-15
  // the even ones first, then the odd ones, so that the block path takes
  // their 16-bit phases in lane order with no shuffle (TopTenBits); lanes
  // 16-19 in order.
  static constexpr int PhaseLane(int slot) {
    const int lane = OutLane(slot);
    return lane >= 16 ? lane : (lane & 8) + ((lane & 1) ? 4 : 0) + ((lane & 7) >> 1);
  }

  // What an envelope can do in the coming sample, so that samples in which it
  // provably stays put cost nothing:
  //   kActive:  anything (key-on or key-off pending, a state change due, ...)
  //   kSettled: the level moves only in a sample with a step for its rate
  //   kFrozen:  fully off with nothing pending: not even a step moves it
  enum class EnvMode : uint8_t { kActive, kSettled, kFrozen };

  // Per-operator state that the per-sample passes read one operator at a
  // time. Phase, increment, level and attenuation live in the lane arrays.
  struct Op {
    const uint16_t* wave = nullptr;  // log-sine table of the selected waveform
    EnvState state = EnvState::kRelease;
    // Index into the step row that says whether the envelope must run this
    // sample: the current effective rate when settled, else an entry for
    // frozen (never) or active (always).
    uint8_t check = 0;
    std::array<uint8_t, 4> rate{};  // effective rate 0-63 by EnvState (0 = no movement)
    uint8_t sl = 0;                 // sustain level compared with level >> 4 (SL 15 -> 31)
    uint8_t key = 0;                // bit 0 channel KEY-ON, bit 1 rhythm key
    bool silent = true;             // envelope off at the start of this sample (exclusion quirk)
    int16_t mix = 0;                // what the last output adds to the mix (exclusion quirk)
    uint8_t vib = 0;
    uint8_t mult_x2 = 1;            // twice the frequency multiplier
    uint8_t ws = 0;
    uint16_t att_base = 0;          // 4*TL + (key-scale level term >> shift)
  };

  struct Channel {
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t ksv = 0;       // key-scale number latched at the last A0h/B0h write
    uint8_t fb = 0;
    uint8_t additive = 0;
    int32_t fm_mask = -1;  // -1 in FM connection, 0 in additive
  };

  // Register decoding into the cached fields.
  void DecodeOperator(int slot);
  void DecodeChannel(int ch, bool relatch_key_scale);
  void UpdateIncrement(int slot);
  void UpdateAllIncrements();
  void UpdateRhythmKeys();
  void SetKey(int slot, uint8_t key);

  template <bool kExcludeSilent>
  void GenerateSamples(int16_t* out, size_t count);
  template <bool kExcludeSilent>
  int32_t RenderSample();
  int32_t MixWeighted() const;
  void EndOfSample(bool deep);
  void SyncNoise();

  // The block path for melodic channels ("Block path" in the .cpp).
  void GenerateBlocks(int16_t* out, size_t count);
  template <bool kDelayed>
  void GenerateBlocks(int16_t* out, size_t count);
  struct BlockSetup {
    Lanes16 factor[3];  // fb_factor_
    Lanes16 wave[3];    // ws * 1024: the waveform's offset in the tables
    Lanes16 fm[3];      // -1 for a carrier in an FM channel, else 0
    Lanes16 mix[3];     // -1 where mix_weight_ is 1, else 0
  };
  BlockSetup StartBlock() const;
  static void LoadLanes(const std::array<int16_t, kLanes>& by_slot, Lanes16 (&lanes)[3]);
  static void StoreLanes(const Lanes16 (&lanes)[3], std::array<int16_t, kLanes>& by_slot);
  void PhaseLanes(Lanes16 (&phase)[3]);
  template <int... kSlots>
  void LaneOutputs(const Lanes16 (&index)[3], Lanes16 (&out)[3]) const;
  template <bool kDelayed>
  int32_t BlockSample(const BlockSetup& setup, const Lanes16 (&phase)[3], Lanes16 (&last)[3],
                      Lanes16 (&before)[3]) const;

  // Pipeline stages.
  template <typename Lane, int kCount>
  void AttenuationPass(Lane* att8) const;
  int16_t Attenuation8(int slot, int16_t trem) const;
  void PhasePass(uint32_t* __restrict phase_out);
  uint32_t DueEnvelopes() const;
  void EnvelopePass(uint32_t due);
  bool EnvelopeUpdate(int slot);
  void RefreshEnvelopeMode(int slot);
  void SetCheck(int slot, uint8_t check);
  template <bool kExcludeSilent>
  int16_t Output(int slot, uint32_t phase);
  template <bool kExcludeSilent>
  int16_t OutputModulated(int slot, int32_t modin);
  void FeedbackPass();

  const Tables* tables_;
  Opl2Registers regs_;
  Opl2Quirks quirks_;
  std::array<Op, kSlots> ops_{};
  std::array<Channel, Opl2Registers::kChannels> channels_{};

  // Lane arrays, one lane per slot; the 32-bit ones (phase_, inc_,
  // phase_out_) at PhaseLane(slot).
  alignas(32) std::array<uint32_t, kWideLanes> phase_{};  // accumulator, 19 bits kept in bits 31-13
  alignas(32) std::array<uint32_t, kWideLanes> inc_{};    // increment, likewise scaled by 2^13
  alignas(32) std::array<int16_t, kLanes> level_{};       // envelope level 0-1FFh
  alignas(32) std::array<int16_t, kLanes> att_base_{};    // 4*TL + key-scale level term
  alignas(32) std::array<int16_t, kLanes> am_mask_{};     // -1 where tremolo applies
  alignas(32) std::array<int16_t, kLanes> att8_{};        // this sample: 8 * attenuation
  alignas(32) std::array<uint32_t, kWideLanes> phase_out_{};  // this sample: 10-bit phase
  alignas(32) std::array<int16_t, kLanes> out_{};         // output of the last sample
  alignas(32) std::array<int16_t, kLanes> mix_weight_{};  // 1 where the output joins the melodic mix
  alignas(32) std::array<int16_t, kLanes> prev_out_{};    // output of the sample before (feedback history)
  alignas(32) std::array<int16_t, kLanes> fb_factor_{};   // 2^(FB + 7) for a modulator with FB > 0, else 0
  alignas(32) std::array<int16_t, kLanes> fb_{};          // this sample: feedback phase offset

  // Block path: 8 * attenuation of the sample being made, by slot.
  alignas(32) std::array<int32_t, kWideLanes> att_now_{};
  bool block_path_ = true;

  uint64_t sample_ = 0;       // index of the next sample
  // Envelope counter: C, parity P and the values latched from C.
  uint64_t eg_counter_ = 0;
  uint32_t eg_parity_ = 0;
  // Z (trailing zeros of C's low 13 bits, plus one; 0 if none) and Q (C & 3)
  // are kept as the step-table rows they give.
  int step_row_index_ = 0;             // step-table row for (P, Z, Q) now
  int odd_row_index_ = 0;              // the row for P = 1 with Z and Q as latched
  const uint8_t* step_row_ = nullptr;  // its step exponents, by effective rate
  // Slots by check index (bits 0-17), and the effective rates that settled
  // slots have (bit r set when check_slots_[r] is not empty).
  std::array<uint32_t, 66> check_slots_{};
  uint64_t rates_in_use_ = 0;
  // LFOs.
  uint32_t trem_pos_ = 0;     // 0-209
  int16_t trem_ = 0;          // tremolo attenuation for the current sample
  bool trem_deep_ = false;    // the depth trem_ was worked out with
  uint64_t trem_due_ = 64;    // the sample index at whose start trem_ is worked out again
  uint32_t vib_pos_ = 0;      // 0-7
  // Noise LFSR (23 bits) as it stands at the start of sample noise_sample_.
  uint32_t noise_ = 1;
  uint64_t noise_sample_ = 0;
  // Rhythm phase bits latched from the hi-hat and top-cymbal slots.
  uint32_t hh_bit2_ = 0, hh_bit3_ = 0, hh_bit7_ = 0, hh_bit8_ = 0;
  uint32_t tc_bit3_ = 0, tc_bit5_ = 0;
};

}  // namespace pc
