#include "pc/opl2/engine.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pc {

namespace {

using EnvState = Opl2Engine::EnvState;

constexpr uint32_t kPhaseShift = 13;          // the 19-bit accumulator sits in bits 31-13
constexpr uint32_t kWaveLength = 1024;        // one waveform's log-sine values, by 10-bit phase
constexpr int16_t kLevelOff = 0x1FF;         // envelope fully attenuated
// From a log value of 3072 on every magnitude is 0. So the "silent" log value
// and the attenuation can stop there without changing any output; it keeps
// the output table small.
constexpr uint32_t kMagnitudeZero = 3072;
constexpr uint16_t kSilentLog = kMagnitudeZero;  // log value whose magnitude is 0
constexpr int16_t kAttMax = kMagnitudeZero / 8;  // attenuations from 384 on are all silent
// Table offset of the negative outputs: past the largest positive-half index,
// kSilentLog + 8 * kAttMax.
constexpr uint32_t kNegativeHalf = kSilentLog + 8 * kAttMax + 8;
constexpr uint32_t kTremoloSteps = 210;
constexpr uint32_t kInstantRate = 60;         // effective rates 60-63 attack at once

constexpr int kAttack = static_cast<int>(EnvState::kAttack);

constexpr int16_t Clip(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Multiplier register value -> twice the multiplier.
constexpr std::array<uint8_t, 16> kMultX2 = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key-scale level ROM, by F-number bits 9-6 (0.75 dB units).
constexpr std::array<uint8_t, 16> kKslRom = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Right shift applied to the raw key-scale level, by KSL (0 gives 0).
constexpr std::array<uint8_t, 4> kKslShift = {8, 1, 2, 0};
// Extra envelope step for rates 48-63, by the rate's low two bits and Q.
constexpr std::array<std::array<uint8_t, 4>, 4> kEgIncStep = {{
    {0, 0, 0, 0},
    {1, 0, 0, 0},
    {1, 0, 1, 0},
    {1, 1, 1, 0},
}};

// Step-table rows: one per (P, Z, Q) the envelope counter can show. With
// P = 0 only Q matters (rows 0-3); with P = 1 row 4 + 4*Z + Q, Z = 0-13.
// Each row holds the step exponent of the effective rates 0-63 and two
// columns for envelopes that are not settled, which an envelope's due rate
// names instead of a rate: never run (0), always run (1).
constexpr int kStepRows = 4 + 14 * 4;
constexpr uint8_t kDueNever = 64;
constexpr uint8_t kDueAlways = 65;
constexpr int kStepColumns = 66;
constexpr int StepRow(uint32_t parity, uint32_t zeros, uint32_t low) {
  return static_cast<int>(parity ? 4 + 4 * zeros + low : low);
}

// Step exponent (0 = no step) of effective rate `rate` for counter values P, Z, Q.
constexpr uint8_t StepShift(uint32_t rate, uint32_t parity, uint32_t zeros, uint32_t low) {
  if (rate < 4) return 0;  // register rate 0: the level does not move
  const uint32_t h = rate >> 2;
  const uint32_t l = rate & 3;
  if (h < 12) {
    // Rates 4-47 step only in odd samples, when the counter has the right
    // number of trailing zeros.
    if (!parity) return 0;
    switch (h + zeros) {
      case 12: return 1;
      case 13: return static_cast<uint8_t>((l >> 1) & 1);
      case 14: return static_cast<uint8_t>(l & 1);
      default: return 0;
    }
  }
  uint32_t s = (h & 3) + kEgIncStep[l][low];
  if (s > 3) s = 3;
  if (s == 0) s = parity;
  return static_cast<uint8_t>(s);
}

// Register rate 0-15 plus key-scale contribution -> effective rate 0-63
// (0 for register rate 0; 60-63 all behave alike, so the sum is capped there).
constexpr uint8_t EffectiveRate(uint32_t reg_rate, uint32_t ks) {
  if (reg_rate == 0) return 0;
  const uint32_t rate = reg_rate * 4 + ks;
  return static_cast<uint8_t>(rate > 63 ? 63 : rate);
}

// Nine steps of the noise LFSR at once (new bit = s0 ^ s14 entering at bit 22):
// none of the nine new bits depends on another, so they can be made together.
constexpr uint32_t NoiseStep9(uint32_t s) {
  return ((s >> 9) & 0x3FFF) | (((s ^ (s >> 14)) & 0x1FF) << 14);
}

// One sample's worth of LFSR steps: 36 (the reference's slot count) or 18.
constexpr uint32_t NoiseSample(uint32_t s, bool steps_36) {
  s = NoiseStep9(NoiseStep9(s));
  return steps_36 ? NoiseStep9(NoiseStep9(s)) : s;
}

// A linear map of LFSR states: the image of each single-bit state.
using NoiseJump = std::array<uint32_t, 23>;

constexpr uint32_t ApplyNoiseJump(const NoiseJump& jump, uint32_t s) {
  uint32_t result = 0;
  for (int bit = 0; bit < 23; ++bit) {
    if ((s >> bit) & 1) result ^= jump[bit];
  }
  return result;
}

}  // namespace

struct Opl2Engine::Tables {
  // Operator output for every log value x = W + 8*att (W <= kSilentLog, att
  // <= kAttMax): the magnitude 2^(-x/256), as 2 * (EXP[255 - (x & 255)] + 1024)
  // >> (x >> 8); and from kNegativeHalf on the same for the negative half,
  // where the output is the one's complement (a zero magnitude gives -1).
  std::array<int16_t, 2 * kNegativeHalf> output{};
  // Log-sine value W per waveform and 10-bit phase, plus kNegativeHalf in the
  // negative half of a sine: the four waveforms one after the other, so that
  // ws * kWaveLength + phase indexes them all.
  std::array<uint16_t, 4 * kWaveLength> wave{};
  // Step exponent per step-table row and due rate.
  std::array<std::array<uint8_t, kStepColumns>, kStepRows> step{};
  // Per step-table row, the effective rates (bits 0-63) that step.
  std::array<uint64_t, kStepRows> step_mask{};
  // Noise LFSR jump-ahead: [18 or 36 steps a sample][j] advances the state by
  // 2^j samples, as the images of the 23 single-bit states (the LFSR is linear).
  std::array<std::array<NoiseJump, 64>, 2> noise_jump{};
};

namespace {

Opl2Engine::Tables BuildTables() {
  Opl2Engine::Tables t;
  // The two ROMs: a quarter sine as -log2 in 1/256 units, and the fractional
  // part of 2^x in 1/1024 units.
  std::array<uint16_t, 256> logsin{};
  std::array<uint16_t, 256> exp{};
  for (int i = 0; i < 256; ++i) {
    const double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
    logsin[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    exp[i] = static_cast<uint16_t>(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
  }
  for (uint32_t x = 0; x < kNegativeHalf; ++x) {
    const int32_t magnitude = static_cast<int32_t>(((exp[255 - (x & 0xFF)] + 1024u) * 2u) >> (x >> 8));
    t.output[x] = static_cast<int16_t>(magnitude);
    t.output[kNegativeHalf + x] = static_cast<int16_t>(~magnitude);
  }
  for (uint32_t p = 0; p < 1024; ++p) {
    const uint32_t idx = p & 0xFF;
    const bool quarter = (p & 0x100) != 0;
    const bool half = (p & 0x200) != 0;
    const uint16_t mirrored = logsin[quarter ? (idx ^ 0xFF) : idx];
    t.wave[0 * kWaveLength + p] = static_cast<uint16_t>(mirrored + (half ? kNegativeHalf : 0));  // sine
    t.wave[1 * kWaveLength + p] = half ? kSilentLog : mirrored;                                 // half-sine
    t.wave[2 * kWaveLength + p] = mirrored;                                                     // abs-sine
    t.wave[3 * kWaveLength + p] = quarter ? kSilentLog : logsin[idx];                           // quarter-sine
  }
  for (int steps_36 = 0; steps_36 < 2; ++steps_36) {
    auto& jumps = t.noise_jump[steps_36];
    for (int bit = 0; bit < 23; ++bit) jumps[0][bit] = NoiseSample(1u << bit, steps_36 != 0);
    for (size_t j = 1; j < jumps.size(); ++j) {
      for (int bit = 0; bit < 23; ++bit) jumps[j][bit] = ApplyNoiseJump(jumps[j - 1], jumps[j - 1][bit]);
    }
  }
  for (uint32_t parity = 0; parity < 2; ++parity) {
    for (uint32_t zeros = 0; zeros < (parity ? 14u : 1u); ++zeros) {
      for (uint32_t low = 0; low < 4; ++low) {
        auto& row = t.step[StepRow(parity, zeros, low)];
        for (uint32_t rate = 0; rate < 64; ++rate) {
          row[rate] = StepShift(rate, parity, zeros, low);
          if (row[rate] != 0) t.step_mask[StepRow(parity, zeros, low)] |= uint64_t{1} << rate;
        }
        row[kDueNever] = 0;
        row[kDueAlways] = 1;
      }
    }
  }
  return t;
}

const Opl2Engine::Tables& GetTables() {
  static const Opl2Engine::Tables tables = BuildTables();
  return tables;
}

}  // namespace

Opl2Engine::Opl2Engine() : tables_(&GetTables()) { Reset(); }

void Opl2Engine::Reset() {
  reference_.Reset();
  on_reference_ = false;
  ops_ = {};
  channels_ = {};
  phase_ = {};
  inc_ = {};
  level_ = {};
  att_base_ = {};
  am_mask_ = {};
  out_ = {};
  prev_out_ = {};
  fb_factor_ = {};
  mix_weight_ = {};
  att_now_ = {};
  for (int slot = 0; slot < kSlots; ++slot) level_[slot] = kLevelOff;
  sample_ = 0;
  eg_counter_ = 0;
  eg_parity_ = 0;
  step_row_index_ = StepRow(0, 0, 0);
  odd_row_index_ = StepRow(1, 0, 0);
  step_row_ = tables_->step[step_row_index_].data();
  slots_by_due_rate_ = {};
  rates_in_use_ = 0;
  for (int slot = 0; slot < kSlots; ++slot) {
    ops_[slot].due_rate = kDueNever;
    slots_by_due_rate_[kDueNever] |= 1u << slot;
  }
  trem_pos_ = 0;
  trem_ = 0;
  trem_deep_ = false;
  trem_due_ = 64;
  vib_pos_ = 0;
  noise_ = 1;
  noise_sample_ = 0;
  rhythm_latches_ = {};
  DecodeAllChannels();
}

void Opl2Engine::SetQuirks(const Opl2Quirks& quirks) {
  if (!on_reference_) SyncNoise();  // the steps taken so far were at the old rate
  reference_.SetQuirks(quirks);
  DecodeAllChannels();  // the key-scale numbers, latched or not
}

// The noise generator runs from reset whether or not anything listens; only
// rhythm mode reads it, and rhythm mode runs on the reference. So here it is
// only brought up to date, by jumping ahead, when the reference takes over.
void Opl2Engine::SyncNoise() {
  uint64_t behind = sample_ - noise_sample_;
  const auto& jumps = tables_->noise_jump[quirks().noise_36_steps ? 1 : 0];
  for (size_t j = 0; behind != 0; ++j, behind >>= 1) {
    if (behind & 1) noise_ = ApplyNoiseJump(jumps[j], noise_);
  }
  noise_sample_ = sample_;
}

// ---------------------------------------------------------------------------
// Register decoding

void Opl2Engine::DecodeOperator(int slot) {
  const Opl2Registers& regs = registers();
  Op& op = ops_[slot];
  const Channel& ch = channels_[Opl2Registers::ChannelOfSlot(slot)];
  am_mask_[slot] = regs.OpTremolo(slot) ? int16_t{-1} : int16_t{0};
  op.vib = regs.OpVibrato(slot) ? 1 : 0;
  op.mult_x2 = kMultX2[regs.OpMultiple(slot)];
  const uint32_t ks = regs.OpKeyScaleRate(slot) ? ch.ksv : ch.ksv >> 2u;
  // Key-scale level: 6 dB per octave below block 8, floored at 0 before the shift.
  const int ksl_raw = 4 * kKslRom[ch.fnum >> 6] - 32 * (8 - ch.block);
  const int ksl = ksl_raw < 0 ? 0 : ksl_raw >> kKslShift[regs.OpKeyScaleLevel(slot)];
  att_base_[slot] = static_cast<int16_t>(4 * regs.OpTotalLevel(slot) + ksl);
  const uint8_t release = EffectiveRate(regs.OpReleaseRate(slot), ks);
  op.rate[static_cast<int>(EnvState::kAttack)] = EffectiveRate(regs.OpAttackRate(slot), ks);
  op.rate[static_cast<int>(EnvState::kDecay)] = EffectiveRate(regs.OpDecayRate(slot), ks);
  // A sustained envelope holds; a percussive one goes on at the release rate.
  op.rate[static_cast<int>(EnvState::kSustain)] = regs.OpSustained(slot) ? 0 : release;
  op.rate[static_cast<int>(EnvState::kRelease)] = release;
  const uint8_t sl = regs.OpSustainLevel(slot);
  op.sl = sl == 15 ? 31 : sl;
  op.ws = regs.OpWaveform(slot);
  UpdateIncrement(slot);
  RefreshEnvelopeMode(slot);
}

void Opl2Engine::DecodeChannel(int ch) {
  const Opl2Registers& regs = registers();
  Channel& c = channels_[ch];
  c.fnum = regs.ChFnum(ch);
  c.block = regs.ChBlock(ch);
  // The reference holds the key-scale latch, so the rule of when NTS applies
  // is written there only.
  c.ksv = reference_.KeyScaleNumber(ch);
  const uint8_t fb = regs.ChFeedback(ch);
  const bool additive = regs.ChAdditive(ch);
  // (sum >> (9 - FB)) as the high half of sum * 2^(FB + 7): see BlockSample.
  fb_factor_[Opl2Registers::ModulatorSlot(ch)] = fb ? static_cast<int16_t>(1 << (fb + 7)) : int16_t{0};
  c.fm_mask = additive ? 0 : -1;
  mix_weight_[Opl2Registers::ModulatorSlot(ch)] = additive ? int16_t{1} : int16_t{0};
  mix_weight_[Opl2Registers::CarrierSlot(ch)] = 1;
  DecodeOperator(Opl2Registers::ModulatorSlot(ch));
  DecodeOperator(Opl2Registers::CarrierSlot(ch));
}

void Opl2Engine::DecodeAllChannels() {
  for (int ch = 0; ch < Opl2Registers::kChannels; ++ch) DecodeChannel(ch);
}

void Opl2Engine::UpdateIncrement(int slot) {
  const Op& op = ops_[slot];
  const Channel& ch = channels_[Opl2Registers::ChannelOfSlot(slot)];
  uint32_t f = ch.fnum;
  if (op.vib) {
    // The offset comes from F-number bits 9-7; F is not masked afterwards.
    uint32_t range = (f >> 7) & 7;
    if ((vib_pos_ & 3) == 0) {
      range = 0;
    } else if (vib_pos_ & 1) {
      range >>= 1;
    }
    if (!registers().VibratoDeep()) range >>= 1;
    f = (vib_pos_ & 4) ? f - range : f + range;
  }
  const uint32_t base = (f << ch.block) >> 1;
  const uint32_t inc = (base * op.mult_x2) >> 1;
  // Kept in the top 19 bits so the accumulator wraps by itself.
  inc_[PhaseLane(slot)] = inc << kPhaseShift;
}

[[gnu::noinline]] void Opl2Engine::UpdateAllIncrements() {
  for (int slot = 0; slot < kSlots; ++slot) UpdateIncrement(slot);
}

void Opl2Engine::SetKey(int slot, uint8_t key) {
  Op& op = ops_[slot];
  if (op.key == key) return;
  op.key = key;
  RefreshEnvelopeMode(slot);
}

void Opl2Engine::UpdateRhythmKeys() {
  // Drum key bits, by slot: BD keys both operators of channel 7.
  constexpr std::array<std::pair<int, uint8_t>, 6> kDrumKeys = {{
      {12, 0x10}, {15, 0x10}, {13, 0x01}, {16, 0x08}, {14, 0x04}, {17, 0x02}}};
  const bool rhythm = registers().RhythmMode();
  const uint8_t keys = registers().RhythmKeys();
  for (const auto& [slot, bit] : kDrumKeys) {
    const bool on = rhythm && (keys & bit) != 0;
    SetKey(slot, static_cast<uint8_t>((ops_[slot].key & 1) | (on ? 2 : 0)));
  }
}

void Opl2Engine::Write(uint8_t reg, uint8_t value) {
  reference_.Write(reg, value);  // first: the engine decodes from what it stores
  const int low = reg & 0x0F;
  switch (reg & 0xF0) {
    case 0x00:
      if (reg == 0x08 && !quirks().note_select_latched) DecodeAllChannels();
      break;  // 01h-04h concern the chip face only
    case 0x20: case 0x30: case 0x40: case 0x50:
    case 0x60: case 0x70: case 0x80: case 0x90:
    case 0xE0: case 0xF0: {
      const int slot = Opl2Registers::SlotOfOffset(static_cast<uint8_t>(reg & 0x1F));
      if (slot >= 0) DecodeOperator(slot);
      break;
    }
    case 0xA0:
      if (low < 9) DecodeChannel(low);
      break;
    case 0xB0:
      if (reg == 0xBD) {
        UpdateRhythmKeys();
        UpdateAllIncrements();  // vibrato depth
      } else if (low < 9) {
        DecodeChannel(low);
        const uint8_t key = registers().ChKeyOn(low) ? 1 : 0;
        for (int slot : {Opl2Registers::ModulatorSlot(low), Opl2Registers::CarrierSlot(low)}) {
          SetKey(slot, static_cast<uint8_t>((ops_[slot].key & 2) | key));
        }
      }
      break;
    case 0xC0:
      if (low < 9) DecodeChannel(low);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Envelopes and attenuation
//
// Per slot and sample the chip runs: feedback, envelope (attenuation from the
// level as it stands, then the level update), phase (the output phase taken
// before the increment; a key-on event restarts it), output. The envelope and
// phase stages of a slot depend on nothing another slot computes in that
// sample, so the block path runs them for all slots around the outputs: the
// phases first (PhaseLanes), the envelopes after the outputs, where their
// levels set the attenuation of the next sample.

// 8 * attenuation of every slot for the coming sample, from the levels before
// its envelope update.
inline void Opl2Engine::AttenuationPass() {
  const int16_t trem = trem_;
  for (int i = 0; i < kWideLanes; ++i) att_now_[i] = Attenuation8(i, trem);
}

// 8 * attenuation of one slot. 16-bit arithmetic throughout (at most 1FFh +
// 1DCh + 1Ah), so that the pass runs eight lanes to a vector. The chip limits
// the attenuation to 1FFh; from kAttMax on the output is silent anyway.
inline int16_t Opl2Engine::Attenuation8(int slot, int16_t trem) const {
  int16_t att = static_cast<int16_t>(level_[slot] + att_base_[slot]);
  att = static_cast<int16_t>(att + static_cast<int16_t>(trem & am_mask_[slot]));
  att = att > kAttMax ? kAttMax : att;
  return static_cast<int16_t>(att << 3);
}

// The slots whose envelope can move in this sample: the active ones, and the
// settled ones whose rate steps now. No other slot's level changes.
inline uint32_t Opl2Engine::DueEnvelopes() const {
  uint32_t due = slots_by_due_rate_[kDueAlways];
  for (uint64_t rates = tables_->step_mask[step_row_index_] & rates_in_use_; rates != 0; rates &= rates - 1) {
    due |= slots_by_due_rate_[std::countr_zero(rates)];
  }
  return due;
}

// Envelope updates of the slots in `due`, after this sample's phase step: a
// key-on event restarts the phase from 0.
inline void Opl2Engine::EnvelopePass(uint32_t due) {
  for (; due != 0; due &= due - 1) {
    const int slot = std::countr_zero(due);
    if (EnvelopeUpdate(slot)) phase_[PhaseLane(slot)] = inc_[PhaseLane(slot)];
  }
}

void Opl2Engine::SetDueRate(int slot, uint8_t due_rate) {
  Op& op = ops_[slot];
  if (op.due_rate == due_rate) return;  // mostly: a settled envelope stepped and stays settled
  const uint32_t bit = 1u << slot;
  slots_by_due_rate_[op.due_rate] &= ~bit;
  if (op.due_rate < 64 && slots_by_due_rate_[op.due_rate] == 0) rates_in_use_ &= ~(uint64_t{1} << op.due_rate);
  op.due_rate = due_rate;
  slots_by_due_rate_[due_rate] |= bit;
  if (due_rate < 64) rates_in_use_ |= uint64_t{1} << due_rate;
}

// Decides what the envelope might do next, with the key and level as they are,
// and files the slot under the matching due rate.
void Opl2Engine::RefreshEnvelopeMode(int slot) {
  const Op& op = ops_[slot];
  const uint32_t level = static_cast<uint32_t>(level_[slot]);
  const bool key = op.key != 0;
  const bool off = (level & 0x1F8) == 0x1F8;
  EnvMode mode;
  if (key != (op.state != EnvState::kRelease)) {
    mode = EnvMode::kActive;  // key-on event or key-off due
  } else if (op.state == EnvState::kAttack) {
    mode = level == 0 ? EnvMode::kActive : EnvMode::kSettled;  // attack ends
  } else if (op.state == EnvState::kDecay && (level >> 4) == op.sl) {
    mode = EnvMode::kActive;  // sustain starts
  } else if (off) {
    mode = level == kLevelOff ? EnvMode::kFrozen : EnvMode::kActive;  // jumps to 1FFh
  } else {
    mode = EnvMode::kSettled;
  }
  switch (mode) {
    case EnvMode::kActive: SetDueRate(slot, kDueAlways); break;
    case EnvMode::kFrozen: SetDueRate(slot, kDueNever); break;
    default: SetDueRate(slot, op.rate[static_cast<int>(op.state)]); break;
  }
}

// One envelope update (level and state) for this sample. Returns whether it
// was a key-on event, which restarts the phase.
bool Opl2Engine::EnvelopeUpdate(int slot) {
  Op& op = ops_[slot];
  const EnvState state = op.state;
  const bool reset = op.key != 0 && state == EnvState::kRelease;
  const uint32_t rate = op.rate[reset ? kAttack : static_cast<int>(state)];
  const uint32_t s = step_row_[rate];

  const uint32_t level = static_cast<uint32_t>(level_[slot]);
  uint32_t base = level;
  if (reset && rate >= kInstantRate) base = 0;
  const bool off = (level & 0x1F8) == 0x1F8;
  if (off && state != EnvState::kAttack && !reset) base = kLevelOff;

  int32_t inc = 0;
  switch (state) {
    case EnvState::kAttack:
      if (level == 0) {
        op.state = EnvState::kDecay;
      } else if (op.key && s > 0 && rate < kInstantRate) {
        inc = ~static_cast<int32_t>(level) >> (4 - s);  // exponential approach to 0
      }
      break;
    case EnvState::kDecay:
      if ((level >> 4) == op.sl) {
        op.state = EnvState::kSustain;
      } else if (!off && !reset && s > 0) {
        inc = 1 << (s - 1);
      }
      break;
    default:  // sustain and release
      if (!off && !reset && s > 0) inc = 1 << (s - 1);
      break;
  }
  level_[slot] = static_cast<int16_t>((static_cast<int32_t>(base) + inc) & 0x1FF);
  if (reset) op.state = EnvState::kAttack;
  if (!op.key) op.state = EnvState::kRelease;
  RefreshEnvelopeMode(slot);
  return reset;
}

// Moves the sample index, the LFOs and the envelope counter on to the next
// sample. `deep` is the tremolo depth bit as it is now (read once by the
// callers: no register changes while samples are made).
inline void Opl2Engine::EndOfSample(bool deep) {
  ++sample_;
  // Tremolo value for the next sample, with the depth bit as it is now:
  // worked out again at each step and after a change of depth.
  if (sample_ == trem_due_) {
    if ((sample_ & 63) == 0) trem_pos_ = (trem_pos_ + 1) % kTremoloSteps;
    const uint32_t triangle = trem_pos_ < kTremoloSteps / 2 ? trem_pos_ : kTremoloSteps - trem_pos_;
    trem_ = static_cast<int16_t>(triangle >> (deep ? 2 : 4));
    trem_deep_ = deep;
    trem_due_ = (sample_ | 63) + 1;
  }
  // Vibrato position, one step per 1024 samples.
  if ((sample_ & 1023) == 0) {
    vib_pos_ = (vib_pos_ + 1) & 7;
    UpdateAllIncrements();
  }
  // Envelope counter: moves every second sample, latching Z and Q first;
  // they give the rows of both the coming even sample and the odd one after.
  if (eg_parity_) {
    const uint32_t low13 = static_cast<uint32_t>(eg_counter_ & 0x1FFF);
    const uint32_t zeros = static_cast<uint32_t>(std::countr_zero(low13 | 0x2000u));
    const uint32_t z = zeros <= 12 ? zeros + 1 : 0;
    const uint32_t q = static_cast<uint32_t>(eg_counter_ & 3);
    ++eg_counter_;
    eg_parity_ = 0;
    step_row_index_ = StepRow(0, z, q);
    odd_row_index_ = StepRow(1, z, q);
  } else {
    eg_parity_ = 1;
    step_row_index_ = odd_row_index_;
  }
  step_row_ = tables_->step[step_row_index_].data();
}

// ---------------------------------------------------------------------------
// Generate and the hand-over

// The block path covers the melodic channels with every operator in the mix
// as it is. The rest (rhythm mode, silent operators left out) is the
// reference's.
inline bool Opl2Engine::BlockPathCovers() const {
  return quirks().silent_operator_minus_one && !registers().RhythmMode();
}

void Opl2Engine::Generate(int16_t* out, size_t count) {
  if (!BlockPathCovers()) {
    if (!on_reference_) {
      reference_.SetState(ExportState());
      on_reference_ = true;
    }
    reference_.Generate(out, count);
    return;
  }
  if (on_reference_) {
    // The block path mixes the delayed carriers of channels 7-9 from their
    // last outputs; the reference, from what they added to the mix. The two
    // are the same once a sample has been made with every operator in the
    // mix, so the reference makes one more where they are not yet.
    if (!reference_.state().MixIsOutput()) {
      if (count == 0) return;
      *out++ = reference_.Sample();
      --count;
    }
    ImportState(reference_.state());
    on_reference_ = false;
  }
  // A new depth is taken up at the end of the coming sample.
  if (registers().TremoloDeep() != trem_deep_) trem_due_ = sample_ + 1;
  if (quirks().delayed_carriers_ch7_to_9) {
    GenerateBlocks<true>(out, count);
  } else {
    GenerateBlocks<false>(out, count);
  }
}

// The lanes, counters and LFOs in the reference's plain form.
Opl2ChipState Opl2Engine::ExportState() {
  SyncNoise();
  Opl2ChipState state;
  for (int slot = 0; slot < kSlots; ++slot) {
    Opl2ChipState::Operator& op = state.ops[slot];
    op.state = ops_[slot].state;
    op.level = static_cast<uint16_t>(level_[slot]);
    op.phase = phase_[PhaseLane(slot)] >> kPhaseShift;
    op.out = out_[slot];
    op.prev_out = prev_out_[slot];
    op.mix = out_[slot];  // in the block path every output is in the mix as it is
  }
  state.sample = sample_;
  state.eg_counter = eg_counter_;
  state.eg_parity = static_cast<uint8_t>(eg_parity_);
  // The odd samples' row is 4 + 4 * Z + Q.
  const int latched = odd_row_index_ - StepRow(1, 0, 0);
  state.eg_zeros = static_cast<uint8_t>(latched / 4);
  state.eg_low = static_cast<uint8_t>(latched % 4);
  state.tremolo = static_cast<uint8_t>(trem_);
  state.noise = noise_;
  state.rhythm = rhythm_latches_;
  return state;
}

// The reference's state back into the lanes; the decoded registers are
// current already (every write reaches both).
void Opl2Engine::ImportState(const Opl2ChipState& state) {
  for (int slot = 0; slot < kSlots; ++slot) {
    const Opl2ChipState::Operator& op = state.ops[slot];
    ops_[slot].state = op.state;
    level_[slot] = static_cast<int16_t>(op.level);
    phase_[PhaseLane(slot)] = op.phase << kPhaseShift;
    out_[slot] = op.out;
    prev_out_[slot] = op.prev_out;
  }
  sample_ = state.sample;
  eg_counter_ = state.eg_counter;
  eg_parity_ = state.eg_parity;
  odd_row_index_ = StepRow(1, state.eg_zeros, state.eg_low);
  step_row_index_ = state.eg_parity ? odd_row_index_ : StepRow(0, state.eg_zeros, state.eg_low);
  step_row_ = tables_->step[step_row_index_].data();
  // The LFO positions follow from the sample index. The tremolo value stands
  // for the coming sample; it is worked out again at its end, with the depth
  // as it is then.
  trem_ = state.tremolo;
  trem_pos_ = static_cast<uint32_t>((sample_ >> 6) % kTremoloSteps);
  trem_deep_ = registers().TremoloDeep();
  trem_due_ = sample_ + 1;
  vib_pos_ = static_cast<uint32_t>(sample_ >> 10) & 7;
  UpdateAllIncrements();
  noise_ = state.noise;
  noise_sample_ = sample_;
  rhythm_latches_ = state.rhythm;
  for (int slot = 0; slot < kSlots; ++slot) RefreshEnvelopeMode(slot);
}

// ---------------------------------------------------------------------------
// Block path
//
// What it covers: the melodic channels (rhythm mode off) with every
// operator's output in the mix as it is (silent_operator_minus_one on); the
// other switches either way. Generate hands every other sample to the
// reference. Between two register writes the samples are made one by one
// with the operators' outputs kept in three vectors of eight 16-bit lanes, a
// lane per slot (OutLane), carried from sample to sample in registers:
//   1. the phase pass yields this sample's 10-bit phases as such vectors;
//   2. the feedback and the modulators' table indices for their lanes at
//      once (a carrier's factor is 0, so a carrier's lane there gets its own
//      phase, unused); then the nine modulators' lookups, lane by lane;
//   3. a carrier's lane is its modulator's one vector up (channel 9: one
//      lane up), so the modulators' outputs are the carriers' modulation as
//      they stand: their table indices at once, then the nine lookups;
//   4. the mix as a sum over the lanes that mix_weight_ marks: every carrier
//      and every modulator of an additive channel.
// The waveform is folded into the index (the four tables are one run), so
// every lookup reads one table base. Outputs never go through memory between
// the stages: a lane is read out of and written into a register, so no wide
// load waits on narrow stores still in flight.
//
// What it relies on: no output feeds the envelopes, phases or counters
// (outputs reach only the feedback and the mix), so those run as passes
// outside the output stage; an envelope that DueEnvelopes leaves out cannot
// move in that sample; an attenuation changes only where an envelope moved
// or the tremolo did; with rhythm mode off nothing reads the noise or the
// rhythm latches. The tests that hold it to the reference, sample for
// sample: Opl2Engine.BlockPathAgreesWithTheReferenceOnRandomStreams (1,000
// random register streams within what it covers) and
// Opl2Engine.BlockPathReproducesEveryVectorItCovers.

namespace {

using Lanes16 = Opl2Engine::Lanes16;
using Lanes32 = uint32_t __attribute__((vector_size(16)));  // four 32-bit lanes
using Lanes16u = uint16_t __attribute__((vector_size(16)));
using Lanes32s = int32_t __attribute__((vector_size(16)));

constexpr Lanes16 Splat16(int16_t v) { return Lanes16{v, v, v, v, v, v, v, v}; }

// (a * b) >> 16 lane by lane: the high half of the product, one instruction
// where the target has it. (Kept a loop: the compiler finds that instruction
// for a loop, not for eight unrolled lanes.)
inline Lanes16 MulHigh(Lanes16 a, Lanes16 b) {
  Lanes16 r;
#pragma GCC unroll 1
  for (int i = 0; i < 8; ++i) r[i] = static_cast<int16_t>((static_cast<int32_t>(a[i]) * b[i]) >> 16);
  return r;
}

inline Lanes32 Load32(const uint32_t* p) {
  Lanes32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The top 10 bits of eight 32-bit accumulators (19 bits in bits 31-13) as
// 16-bit lanes in slot order, from the two four-lane vectors that PhaseLane
// fills with the even and the odd slots: an accumulator's high half already
// sits in the 16-bit lane its slot needs, once the even slots' are moved down.
inline Lanes16 TopTenBits(Lanes32 even, Lanes32 odd) {
  const Lanes32 high_halves = (even >> 16) | (odd & 0xFFFF0000u);
  return reinterpret_cast<Lanes16>(reinterpret_cast<Lanes16u>(high_halves) >> 6);
}

// The same for slots 16 and 17 (lanes 0 and 1), from slots 16-19 in order;
// the other lanes are left holding what no slot reads.
inline Lanes16 TopTenBitsTail(Lanes32 acc) {
  const Lanes32 high_halves = (acc >> 16) | (__builtin_shufflevector(acc, acc, 1, 1, 1, 1) & 0xFFFF0000u);
  return reinterpret_cast<Lanes16>(reinterpret_cast<Lanes16u>(high_halves) >> 6);
}

// Sum over the lanes of the lanes that `mask` keeps. Three outputs (at most
// 4095 each way) still fit a 16-bit lane, so the lanes are summed before
// they are widened.
inline int32_t MaskedSum(const Lanes16 (&a)[3], const Lanes16 (&mask)[3]) {
  const Lanes16 s = (a[0] & mask[0]) + (a[1] & mask[1]) + (a[2] & mask[2]);
  const Lanes32s pairs = reinterpret_cast<Lanes32s>(s);
  Lanes32s t = ((pairs << 16) >> 16) + (pairs >> 16);
  t += __builtin_shufflevector(t, t, 2, 3, 0, 1);
  t += __builtin_shufflevector(t, t, 1, 0, 3, 2);
  return t[0];
}

}  // namespace

// What a block reads that stays fixed between writes, by lane.
Opl2Engine::BlockSetup Opl2Engine::StartBlock() const {
  BlockSetup setup{};
  for (int slot = 0; slot < kSlots; ++slot) {
    const int v = OutLane(slot) / 8;
    const int l = OutLane(slot) % 8;
    setup.wave[v][l] = static_cast<int16_t>(ops_[slot].ws * kWaveLength);
    setup.mix[v][l] = static_cast<int16_t>(-mix_weight_[slot]);
    setup.factor[v][l] = fb_factor_[slot];
    if (Opl2Registers::IsCarrierSlot(slot)) {
      setup.fm[v][l] = static_cast<int16_t>(channels_[Opl2Registers::ChannelOfSlot(slot)].fm_mask);
    }
  }
  return setup;
}

// Slot-ordered outputs (out_, prev_out_) to and from the block path's lanes.
void Opl2Engine::LoadLanes(const std::array<int16_t, kLanes>& by_slot, Lanes16 (&lanes)[3]) {
  std::array<int16_t, kLanes> by_lane{};
  for (int slot = 0; slot < kSlots; ++slot) by_lane[OutLane(slot)] = by_slot[slot];
  std::memcpy(lanes, by_lane.data(), sizeof lanes);
}

void Opl2Engine::StoreLanes(const Lanes16 (&lanes)[3], std::array<int16_t, kLanes>& by_slot) {
  std::array<int16_t, kLanes> by_lane;
  std::memcpy(by_lane.data(), lanes, sizeof lanes);
  for (int slot = 0; slot < kSlots; ++slot) by_slot[slot] = by_lane[OutLane(slot)];
}

// This sample's output phases by lane; then every accumulator moves on.
inline void Opl2Engine::PhaseLanes(Lanes16 (&phase)[3]) {
  phase[0] = TopTenBits(Load32(&phase_[0]), Load32(&phase_[4]));
  phase[1] = TopTenBits(Load32(&phase_[8]), Load32(&phase_[12]));
  phase[2] = TopTenBitsTail(Load32(&phase_[16]));
  for (int i = 0; i < kWideLanes; ++i) phase_[i] += inc_[i];
}

// Each slot's output from its lane of `index` (waveform offset and phase)
// and its attenuation, into its lane of `out`. The lanes are constants, so
// each is read and written in place in its register.
template <int... kSlots>
inline void Opl2Engine::LaneOutputs(const Lanes16 (&index)[3], Lanes16 (&out)[3]) const {
  const uint16_t* wave = tables_->wave.data();
  const int16_t* output = tables_->output.data();
  ((out[OutLane(kSlots) / 8][OutLane(kSlots) % 8] =
        output[uint32_t{wave[static_cast<uint16_t>(index[OutLane(kSlots) / 8][OutLane(kSlots) % 8])]} +
               static_cast<uint32_t>(att_now_[kSlots])]),
   ...);
}

// One sample of the melodic channels from `phase`; `last` and `before` are
// every lane's last two outputs and move on by one. Returns the mix. With
// kDelayed the carriers of channels 7-9 enter it one sample late.
template <bool kDelayed>
inline int32_t Opl2Engine::BlockSample(const BlockSetup& setup, const Lanes16 (&phase)[3], Lanes16 (&last)[3],
                                       Lanes16 (&before)[3]) const {
  const Lanes16 mask = Splat16(0x3FF);
  Lanes16 index[3];
  Lanes16 now[3] = {last[0], last[1], last[2]};
  // Modulators (vector 0 and lane 16): the feedback from the last two
  // outputs. (sum >> (9 - FB)) is worked out as (sum * 2^(FB + 7)) >> 16, the
  // high half of a 16-bit product: the same for an arithmetic shift, as the
  // sum of two outputs (at most 2 * 4085) fits 16 bits, and 0 for FB = 0 from
  // a factor of 0 (carriers have 0 too).
  for (int v : {0, 2}) {
    const Lanes16 fb = MulHigh(last[v] + before[v], setup.factor[v]);
    index[v] = ((phase[v] + fb) & mask) | setup.wave[v];
  }
  LaneOutputs<0, 1, 2, 6, 7, 8, 12, 13, 14>(index, now);
  // Carriers: each one's lane is its modulator's plus eight (channel 9's,
  // plus one).
  const Lanes16 z{};
  index[1] = ((phase[1] + (now[0] & setup.fm[1])) & mask) | setup.wave[1];
  index[2] = ((phase[2] + (__builtin_shufflevector(z, now[2], 0, 8, 9, 10, 11, 12, 13, 14) & setup.fm[2])) & mask) |
             setup.wave[2];
  LaneOutputs<3, 4, 5, 9, 10, 11>(index, now);
  int32_t mix = 0;
  if constexpr (kDelayed) mix = MaskedSum(now, setup.mix);  // slots 15-17 as they were
  LaneOutputs<15, 16, 17>(index, now);
  if constexpr (!kDelayed) mix = MaskedSum(now, setup.mix);
  for (int v = 0; v < 3; ++v) {
    before[v] = last[v];
    last[v] = now[v];
  }
  return mix;
}

template <bool kDelayed>
void Opl2Engine::GenerateBlocks(int16_t* out, size_t count) {
  const BlockSetup setup = StartBlock();
  Lanes16 last[3], before[3];
  LoadLanes(out_, last);
  LoadLanes(prev_out_, before);
  // The attenuations change only where an envelope moved or the tremolo did,
  // rarely in a sample: worked out again only then.
  AttenuationPass();
  const bool deep = registers().TremoloDeep();
  for (size_t i = 0; i < count; ++i) {
    Lanes16 phase[3];
    PhaseLanes(phase);
    out[i] = Clip(BlockSample<kDelayed>(setup, phase, last, before));
    const uint32_t due = DueEnvelopes();
    EnvelopePass(due);
    const int16_t trem = trem_;
    EndOfSample(deep);
    if (trem_ != trem) {
      AttenuationPass();
    } else {
      for (uint32_t moved = due; moved != 0; moved &= moved - 1) {
        const int slot = std::countr_zero(moved);
        att_now_[slot] = Attenuation8(slot, trem);
      }
    }
  }
  StoreLanes(last, out_);
  StoreLanes(before, prev_out_);
}

}  // namespace pc
