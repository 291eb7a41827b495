// The OPL2 the plain way: one sample at a time, slot by slot in the chip's order,
// one function per stage (key scale, phase, envelope, waveform, rhythm phases,
// mix, end of sample), nothing cached or skipped. It is slow and obviously
// shaped like the chip; the tests hold the engine's fast path to it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "pc/opl2/engine.h"
#include "pc/opl2/registers.h"

namespace pc {

// Turns register writes into 16-bit samples. The caller applies the writes due before a sample
// with Write and then calls Sample once for that sample. Each Sample runs the 18 slots in
// ascending order, steps the noise, mixes the channels and prepares tremolo and envelope timing
// for the next sample. Slots pass data on through shared state: a carrier reads its modulator's
// output, and the rhythm slots share latched phase bits and the noise register, so changing the
// slot order changes the sound.
class Opl2Oracle {
 public:
  explicit Opl2Oracle(const Opl2Quirks& quirks = {}) : quirks_(quirks) {
    for (int i = 0; i < 256; ++i) {
      // A quarter sine as attenuation, 256 units per halving, sampled at half steps so that the
      // logarithm never meets sin(0). Entry 0 is 2137, entry 255 is 0.
      logsin_[i] = static_cast<uint16_t>(std::lround(-std::log2(std::sin((i + 0.5) * std::numbers::pi / 512.0)) * 256.0));
      exp_[i] = static_cast<uint16_t>(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
    }
    for (Operator& op : ops_) op = Operator{};
  }

  // Applies before the next sample.
  void Write(uint8_t reg, uint8_t value) {
    // The store comes first because the latch below reads the new BLOCK and F-number back from the
    // registers.
    regs_.Store(reg, value);
    const int ch = reg & 0x0F;
    if ((reg & 0xF0) == 0xA0 || ((reg & 0xF0) == 0xB0 && reg != 0xBD)) {
      if (ch < 9) LatchKeyScale(ch);
    }
  }

  int16_t Sample() {
    const uint64_t n = sample_;
    std::array<int32_t, 18> previous_mix{};
    // RunSlot overwrites mix, so the last sample's values for slots 15 to 17 must be saved before
    // the loop.
    for (int slot = 15; slot < 18; ++slot) previous_mix[slot] = ops_[slot].mix;
    for (int slot = 0; slot < 18; ++slot) RunSlot(slot);
    // RunSlot has already stepped the noise 18 times; these further steps make 36 per sample.
    if (quirks_.noise_36_steps) {
      for (int silent_slot = 0; silent_slot < 18; ++silent_slot) StepNoise();
    }
    const int32_t full = Mix(previous_mix);
    EndOfSample(n);
    return static_cast<int16_t>(full > 32767 ? 32767 : full < -32768 ? -32768 : full);
  }

 private:
  enum State { kAttack, kDecay, kSustain, kRelease };
  struct Operator {
    State state = kRelease;
    uint32_t level = 0x1FF;
    uint32_t acc = 0;      // 19-bit phase accumulator
    int32_t out = 0;       // output of the last sample
    int32_t prev_out = 0;  // the one before
    int32_t mix = 0;       // what the last output added to the mix
  };

  static int ChannelOf(int slot) { return Opl2Registers::ChannelOfSlot(slot); }
  bool Rhythm() const { return regs_.RhythmMode(); }

  // --- Key scale: BLOCK and one F-number bit, latched at A0h/B0h writes.
  void LatchKeyScale(int ch) {
    const int fbit = regs_.NoteSelect() ? 8 : 9;
    // With BLOCK 4, F-number 200h and note select clear, bit 9 is set and the number is 4 * 2 + 1
    // = 9. A write to 08h alone does not reach this latch; the channel's next A0h or B0h write
    // does.
    ksv_[ch] = static_cast<uint32_t>((regs_.ChBlock(ch) << 1) | ((regs_.ChFnum(ch) >> fbit) & 1));
  }
  uint32_t KeyScaleNumber(int ch) const {
    if (quirks_.note_select_latched) return ksv_[ch];
    const int fbit = regs_.NoteSelect() ? 8 : 9;
    return static_cast<uint32_t>((regs_.ChBlock(ch) << 1) | ((regs_.ChFnum(ch) >> fbit) & 1));
  }

  // --- Key: the channel's KEY-ON or, in rhythm mode, the drum's bit.
  bool Key(int slot) const {
    // The drum bit is ORed in, so clearing it does not release a slot whose channel KEY-ON is
    // still set.
    bool key = regs_.ChKeyOn(ChannelOf(slot));
    if (Rhythm()) {
      const uint8_t bits = regs_.RhythmKeys();
      switch (slot) {
        case 12: case 15: key |= (bits & 0x10) != 0; break;  // bass drum
        case 13: key |= (bits & 0x01) != 0; break;           // hi-hat
        case 16: key |= (bits & 0x08) != 0; break;           // snare
        case 14: key |= (bits & 0x04) != 0; break;           // tom-tom
        case 17: key |= (bits & 0x02) != 0; break;           // top cymbal
        default: break;
      }
    }
    return key;
  }

  // --- Phase generator: F-number with vibrato, block, multiplier.
  uint32_t Increment(int slot) const {
    const int ch = ChannelOf(slot);
    int32_t f = regs_.ChFnum(ch);
    if (regs_.OpVibrato(slot)) {
      // The vibrato position moves every 1024 samples, 8192 for a full cycle. For F-number 3FFh, r
      // is 7 and the deep offsets run 0, 3, 7, 3, 0, -3, -7, -3.
      const uint32_t p = static_cast<uint32_t>(sample_ >> 10) & 7;
      const int32_t r = (f >> 7) & 7;
      static constexpr std::array<int, 8> kShift = {-1, 1, 0, 1, -1, 1, 0, 1};  // -1: no offset
      int32_t offset = kShift[p] < 0 ? 0 : r >> kShift[p];
      if (!regs_.VibratoDeep()) offset >>= 1;
      f += (p & 4) ? -offset : offset;
    }
    // Multipliers are stored doubled so that setting 0 can mean one half; the last shift takes the
    // doubling out. F-number 512, block 4, multiple 1 gives 4096, a cycle of 128 samples in the
    // 19-bit accumulator.
    static constexpr std::array<uint32_t, 16> kM2 = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
    return (((static_cast<uint32_t>(f) << regs_.ChBlock(ch)) >> 1) * kM2[regs_.OpMultiple(slot)]) >> 1;
  }

  // --- Envelope generator.
  uint32_t RegisterRate(int slot, State state) const {
    switch (state) {
      case kAttack: return regs_.OpAttackRate(slot);
      case kDecay: return regs_.OpDecayRate(slot);
      case kSustain: return regs_.OpSustained(slot) ? 0 : regs_.OpReleaseRate(slot);
      default: return regs_.OpReleaseRate(slot);
    }
  }
  // Step exponent for effective rate (h, l) with the counter as it stands.
  uint32_t StepExponent(uint32_t h, uint32_t l) const {
    static constexpr uint32_t kInc[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
    // Slow rates step only on odd-parity samples, and only when the counter's trailing zeros match
    // the rate. For h = 11, l = 0 steps on every second counter value; l = 3 adds the cases 13 and
    // 14, making 7 values in 8.
    if (h <= 11) {
      if (parity_ == 0) return 0;
      switch (h + zeros_) {
        case 12: return 1;
        case 13: return (l >> 1) & 1;
        case 14: return l & 1;
        default: return 0;
      }
    }
    uint32_t s = (h & 3) + kInc[l][low_];
    if (s > 3) s = 3;
    // Zero means no step; otherwise decay adds 1 << (s - 1), so 1, 2 or 4. At h = 12 without an
    // extra increment, the parity gives one step every other sample.
    return s == 0 ? parity_ : s;
  }
  uint32_t KeyScaleLevel(int slot) const {
    static constexpr std::array<int, 16> kRom = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
    static constexpr std::array<int, 4> kShift = {-1, 1, 2, 0};
    const int ch = ChannelOf(slot);
    const uint8_t ksl = regs_.OpKeyScaleLevel(slot);
    if (kShift[ksl] < 0) return 0;
    // F-number 200h picks entry 56, so block 4 gives 224 - 128 = 96, which the settings 1, 2 and 3
    // turn into 48, 24 and 96.
    const int raw = 4 * kRom[regs_.ChFnum(ch) >> 6] - 32 * (8 - regs_.ChBlock(ch));
    return raw < 0 ? 0 : static_cast<uint32_t>(raw >> kShift[ksl]);
  }
  // The attenuation for this sample's output, then the level and state update.
  // Returns whether this sample is a key-on event.
  bool Envelope(int slot, uint32_t* att) {
    Operator& op = ops_[slot];
    *att = op.level + 4u * regs_.OpTotalLevel(slot) + KeyScaleLevel(slot) + (regs_.OpTremolo(slot) ? trem_ : 0);
    const bool key = Key(slot);
    // Only a slot in release can start a note. The attenuation above already used the old level,
    // so the key-on shows in the output one sample later.
    const bool event = key && op.state == kRelease;
    const uint32_t ks = KeyScaleNumber(ChannelOf(slot));
    const uint32_t reg_rate = RegisterRate(slot, event ? kAttack : op.state);
    uint32_t h = 0, l = 0, s = 0;
    if (reg_rate != 0) {
      // With register rate 5 and key scale number 9, the rate is 20 + 9 = 29 (h 7, l 1) with key
      // scale rate on, and 20 + 2 = 22 (h 5, l 2) with it off.
      const uint32_t rate = 4 * reg_rate + (regs_.OpKeyScaleRate(slot) ? ks : ks >> 2);
      h = rate >> 2 > 15 ? 15 : rate >> 2;
      l = rate & 3;
      s = StepExponent(h, l);
    }
    uint32_t base = op.level;
    // The top attack rate jumps to full volume at once instead of stepping there.
    if (event && h == 15) base = 0;
    const bool off = (op.level & 0x1F8) == 0x1F8;
    const bool excluded_off = off && op.state != kAttack && !event;
    // Pinning the level here keeps the 9-bit mask below from wrapping a faded note back to loud:
    // below 1F8h, a step of at most 4 cannot pass 1FFh.
    if (excluded_off) base = 0x1FF;
    int32_t inc = 0;
    const uint8_t sl = regs_.OpSustainLevel(slot);
    const uint32_t sl_level = sl == 15 ? 31 : sl;
    switch (op.state) {
      case kAttack:
        if (op.level == 0) {
          op.state = kDecay;
        } else if (key && s > 0 && h != 15) {
          // The complement makes the step proportional to the remaining attenuation: from 511 with
          // s = 1, -512 >> 3 is -64. The arithmetic shift rounds down, so even level 1 still
          // moves, and lands on 0.
          inc = ~static_cast<int32_t>(op.level) >> (4 - s);
        }
        break;
      case kDecay:
        // Equality is enough while decaying from above, because a step of at most 4 cannot jump
        // over a band of 16 levels.
        if ((op.level >> 4) == sl_level) {
          op.state = kSustain;
        } else if (!excluded_off && !event && s > 0) {
          inc = 1 << (s - 1);
        }
        break;
      default:
        if (!excluded_off && !event && s > 0) inc = 1 << (s - 1);
        break;
    }
    op.level = static_cast<uint32_t>(static_cast<int32_t>(base) + inc) & 0x1FF;
    // The state changes last, so the switch above works on the state the sample began with.
    if (event) op.state = kAttack;
    if (!key) op.state = kRelease;
    return event;
  }

  // --- Waveform and log-to-linear.
  int32_t Wave(int slot, uint32_t phase, uint32_t att) const {
    phase &= 0x3FF;
    const bool half = (phase & 0x200) != 0;
    const bool quarter = (phase & 0x100) != 0;
    const uint32_t idx = phase & 0xFF;
    const uint32_t mirrored = logsin_[quarter ? idx ^ 0xFF : idx];
    uint32_t w = 0;
    bool negative = false;
    switch (regs_.OpWaveform(slot)) {
      case 0: w = mirrored; negative = half; break;
      // 1000h stands for silence: it shifts the magnitude right by at least 16 bits, which leaves
      // 0.
      case 1: w = half ? 0x1000 : mirrored; break;
      case 2: w = mirrored; break;
      default: w = quarter ? 0x1000 : logsin_[idx]; break;
    }
    uint32_t x = w + 8 * att;
    // The cap keeps the shift below at 31 or less, within what a 32-bit value allows.
    if (x > 0x1FFF) x = 0x1FFF;
    const int32_t magnitude = static_cast<int32_t>(((exp_[255 - (x & 0xFF)] + 1024u) * 2u) >> (x >> 8));
    // The complement, not the negation, makes a silent negative half come out as -1. With x = 0
    // the magnitude is (1018 + 1024) * 2 = 4084, and each further 256 halves it.
    return negative ? ~magnitude : magnitude;
  }

  // --- Noise: one LFSR step per slot, after the slot has read it.
  void StepNoise() { noise_ = (noise_ >> 1) | (((noise_ ^ (noise_ >> 14)) & 1) << 22); }

  // --- One slot: feedback, envelope, phase (rhythm substitution), output.
  void RunSlot(int slot) {
    Operator& op = ops_[slot];
    const int ch = ChannelOf(slot);
    const bool carrier = Opl2Registers::IsCarrierSlot(slot);
    const bool rhythm_slot = Rhythm() && slot >= 12;
    int32_t modin = 0;
    if (!carrier) {
      const int32_t fb = regs_.ChFeedback(ch);
      // The sum must be taken before prev_out is replaced. Feedback 7 shifts it by 2, so two
      // outputs of 4084 shift the phase by 2042; feedback 1 shifts by 8 and gives 31.
      const int32_t history = op.out + op.prev_out;
      op.prev_out = op.out;
      const bool uses_feedback = !rhythm_slot || slot == 12;
      if (fb != 0 && uses_feedback) modin = history >> (9 - fb);
    } else {
      const bool fm = !regs_.ChAdditive(ch);
      const bool modulated = !rhythm_slot || slot == 15;
      if (fm && modulated) modin = ops_[Opl2Registers::ModulatorSlot(ch)].out;
    }
    // This is judged before Envelope, which changes both the level and the state.
    const bool silent = (op.level & 0x1F8) == 0x1F8 && op.state != kAttack && !(Key(slot) && op.state == kRelease);
    uint32_t att = 0;
    const bool event = Envelope(slot, &att);
    const uint32_t inc = Increment(slot);
    // The phase is read before the key-on reset, so the key-on sample still plays the old phase
    // and the next one starts from one increment.
    uint32_t phase = op.acc >> 9;
    if (event) op.acc = 0;
    op.acc = (op.acc + inc) & 0x7FFFF;
    const uint32_t nz = noise_ & 1;
    // These bits are latched outside rhythm mode too, from the phase before any substitution. Slot
    // 17 uses them in the same sample, while slot 13 sees the tc bits slot 17 left earlier.
    if (slot == 13) {
      hh2_ = (phase >> 2) & 1;
      hh3_ = (phase >> 3) & 1;
      hh7_ = (phase >> 7) & 1;
      hh8_ = (phase >> 8) & 1;
    }
    if (rhythm_slot) {
      const auto x = [this] { return (hh2_ ^ hh7_) | (hh3_ ^ tc5_) | (tc3_ ^ tc5_); };
      // With x() = 1 the phase is 2D0h for noise bit 0 and 234h for 1; with x() = 0 it is 034h and
      // 0D0h.
      if (slot == 13) phase = (x() << 9) | (x() != nz ? 0xD0u : 0x34u);
      if (slot == 16) phase = (hh8_ << 9) | ((hh8_ ^ nz) << 8);
      if (slot == 17) {
        tc3_ = (phase >> 3) & 1;
        tc5_ = (phase >> 5) & 1;
        phase = (x() << 9) | (quirks_.cymbal_phase_80h ? 0x80u : 0x100u);
      }
    }
    StepNoise();
    op.out = Wave(slot, static_cast<uint32_t>(static_cast<int32_t>(phase) + modin), att);
    // Only the mix is silenced; out keeps its -1, which feedback and the carrier still read.
    op.mix = !quirks_.silent_operator_minus_one && silent ? 0 : op.out;
  }

  // --- Mix: channel outputs, rhythm voices doubled, the carriers of channels 7-9
  // from the previous sample.
  int32_t Mix(const std::array<int32_t, 18>& previous_mix) const {
    const auto mix = [&](int slot) {
      return quirks_.delayed_carriers_ch7_to_9 && slot >= 15 ? previous_mix[slot] : ops_[slot].mix;
    };
    int32_t sum = 0;
    for (int ch = 0; ch < 9; ++ch) {
      const int mod = Opl2Registers::ModulatorSlot(ch);
      const int car = Opl2Registers::CarrierSlot(ch);
      if (Rhythm() && ch >= 6) {
        const int32_t drum = quirks_.rhythm_doubling ? 2 : 1;
        // The bass drum adds its carrier alone, whatever the additive bit says; the other four
        // drums are all added directly.
        sum += ch == 6 ? drum * mix(car) : drum * (mix(mod) + mix(car));
      } else {
        sum += mix(car) + (regs_.ChAdditive(ch) ? mix(mod) : 0);
      }
    }
    return sum;
  }

  // --- End of sample: tremolo for the next sample, envelope counter, parity.
  void EndOfSample(uint64_t n) {
    // One tremolo cycle is 210 steps of 64 samples. The peak of 105 becomes 26 when deep and 6
    // when shallow.
    const uint32_t t = static_cast<uint32_t>(((n + 1) >> 6) % 210);
    const uint32_t triangle = t < 105 ? t : 210 - t;
    trem_ = triangle >> (regs_.TremoloDeep() ? 2 : 4);
    if (parity_) {
      const uint32_t low13 = static_cast<uint32_t>(counter_ & 0x1FFF);
      uint32_t z = 0;
      while (z < 13 && ((low13 >> z) & 1) == 0) ++z;
      // Counter 4 has two trailing zeros and stores 3. When all 13 bits are zero it stores 0,
      // which matches no slow rate.
      zeros_ = z <= 12 ? z + 1 : 0;
      low_ = static_cast<uint32_t>(counter_ & 3);
      ++counter_;
    }
    parity_ ^= 1;
    ++sample_;
  }

  Opl2Quirks quirks_;
  Opl2Registers regs_;
  std::array<uint16_t, 256> logsin_{};
  std::array<uint16_t, 256> exp_{};
  std::array<Operator, 18> ops_{};
  std::array<uint32_t, 9> ksv_{};
  uint64_t sample_ = 0;
  uint64_t counter_ = 0;
  uint32_t parity_ = 0, zeros_ = 0, low_ = 0;
  uint32_t trem_ = 0;
  // The seed must not be zero, or the shift register would stay at zero for good.
  uint32_t noise_ = 1;
  uint32_t hh2_ = 0, hh3_ = 0, hh7_ = 0, hh8_ = 0, tc3_ = 0, tc5_ = 0;
};

}  // namespace pc
