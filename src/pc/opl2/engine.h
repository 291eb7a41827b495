// The OPL2's fast synthesis engine: the melodic channels made a block of
// samples at a time between register writes, with the operators in vector
// lanes and every envelope that provably stays put skipped. What it does not
// cover (rhythm mode, silent operators left out of the mix) it hands to the
// plain reference (reference.h), sample for sample the same chip. It knows
// nothing of ports or timers; the chip face (opl2.h) feeds it register writes
// between samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/opl2/reference.h"
#include "pc/opl2/registers.h"

namespace pc {

class Opl2Engine {
 public:
  using EnvState = Opl2ChipState::EnvState;

  Opl2Engine();

  // Power-on state: all registers 0, every envelope fully attenuated, LFOs,
  // envelope counter and noise generator at their starting points. The
  // switches stay as set.
  void Reset();

  // Takes effect from the next sample generated.
  void SetQuirks(const Opl2Quirks& quirks);
  const Opl2Quirks& quirks() const { return reference_.quirks(); }

  // Stores `value` in register `reg` and updates what depends on it. It takes
  // effect from the next sample generated.
  void Write(uint8_t reg, uint8_t value);

  // Renders the next `count` samples: the clipped 16-bit mono mix.
  void Generate(int16_t* out, size_t count);

  const Opl2Registers& registers() const { return reference_.registers(); }
  uint64_t samples_generated() const { return on_reference_ ? reference_.state().sample : sample_; }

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
    EnvState state = EnvState::kRelease;
    // When the envelope runs: in the samples in which this effective rate
    // (0-63) steps, while settled; or kDueNever (frozen) or kDueAlways
    // (active). It picks the column of the step table that is read.
    uint8_t due_rate = 0;
    std::array<uint8_t, 4> rate{};  // effective rate 0-63 by EnvState (0 = no movement)
    uint8_t sl = 0;                 // sustain level compared with level >> 4 (SL 15 -> 31)
    uint8_t key = 0;                // bit 0 channel KEY-ON, bit 1 rhythm key
    uint8_t vib = 0;
    uint8_t mult_x2 = 1;            // twice the frequency multiplier
    uint8_t ws = 0;
  };

  struct Channel {
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t ksv = 0;       // key-scale number as the reference has it (latched or not)
    int32_t fm_mask = -1;  // -1 in FM connection, 0 in additive
  };

  // Register decoding into the cached fields.
  void DecodeOperator(int slot);
  void DecodeChannel(int ch);
  void DecodeAllChannels();
  void UpdateIncrement(int slot);
  void UpdateAllIncrements();
  void UpdateRhythmKeys();
  void SetKey(int slot, uint8_t key);

  // The hand-over to and from the reference.
  bool BlockPathCovers() const;
  Opl2ChipState ExportState();
  void ImportState(const Opl2ChipState& state);

  void EndOfSample(bool deep);
  void SyncNoise();

  // The block path ("Block path" in the .cpp).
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

  // Attenuation and envelope stages.
  void AttenuationPass();
  int16_t Attenuation8(int slot, int16_t trem) const;
  uint32_t DueEnvelopes() const;
  void EnvelopePass(uint32_t due);
  bool EnvelopeUpdate(int slot);
  void RefreshEnvelopeMode(int slot);
  void SetDueRate(int slot, uint8_t due_rate);

  const Tables* tables_;
  // The plain chip: it holds the registers, the key-scale latches and the
  // switches, and makes the samples the block path does not cover.
  Opl2Reference reference_;
  bool on_reference_ = false;  // the reference holds the chip's state now, not the lanes below
  std::array<Op, kSlots> ops_{};
  std::array<Channel, Opl2Registers::kChannels> channels_{};

  // Lane arrays, one lane per slot: phase_ and inc_ at PhaseLane(slot), the
  // others at the slot's own index.
  alignas(32) std::array<uint32_t, kWideLanes> phase_{};  // accumulator, 19 bits kept in bits 31-13
  alignas(32) std::array<uint32_t, kWideLanes> inc_{};    // increment, likewise scaled by 2^13
  alignas(32) std::array<int16_t, kLanes> level_{};       // envelope level 0-1FFh
  alignas(32) std::array<int16_t, kLanes> att_base_{};    // 4*TL + key-scale level term
  alignas(32) std::array<int16_t, kLanes> am_mask_{};     // -1 where tremolo applies
  alignas(32) std::array<int16_t, kLanes> out_{};         // output of the last sample
  alignas(32) std::array<int16_t, kLanes> mix_weight_{};  // 1 where the output joins the mix
  alignas(32) std::array<int16_t, kLanes> prev_out_{};    // output of the sample before (feedback history)
  alignas(32) std::array<int16_t, kLanes> fb_factor_{};   // 2^(FB + 7) for a modulator with FB > 0, else 0
  // 8 * attenuation of the sample being made, by slot.
  alignas(32) std::array<int32_t, kWideLanes> att_now_{};

  uint64_t sample_ = 0;       // index of the next sample
  // Envelope counter: C, parity P and the values latched from C.
  uint64_t eg_counter_ = 0;
  uint32_t eg_parity_ = 0;
  // Z (trailing zeros of C's low 13 bits, plus one; 0 if none) and Q (C & 3)
  // are kept as the step-table rows they give.
  int step_row_index_ = 0;             // step-table row for (P, Z, Q) now
  int odd_row_index_ = 0;              // the row for P = 1 with Z and Q as latched
  const uint8_t* step_row_ = nullptr;  // its step exponents, by effective rate
  // Slots by due rate (bits 0-17), and the effective rates that settled
  // slots have (bit r set when slots_by_due_rate_[r] is not empty).
  std::array<uint32_t, 66> slots_by_due_rate_{};
  uint64_t rates_in_use_ = 0;
  // LFOs.
  uint32_t trem_pos_ = 0;     // 0-209
  int16_t trem_ = 0;          // tremolo attenuation for the current sample
  bool trem_deep_ = false;    // the depth trem_ was worked out with
  uint64_t trem_due_ = 64;    // the sample index at whose start trem_ is worked out again
  uint32_t vib_pos_ = 0;      // 0-7
  // Noise LFSR (23 bits) as it stands at the start of sample noise_sample_.
  // Only rhythm mode reads it, on the reference; it is kept here so that a
  // hand-over finds it where the chip's would be.
  uint32_t noise_ = 1;
  uint64_t noise_sample_ = 0;
  // The rhythm voices' latched phase bits, likewise only passed along.
  Opl2ChipState::RhythmLatches rhythm_latches_{};
};

}  // namespace pc
