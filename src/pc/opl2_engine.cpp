#include "pc/opl2_engine.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace pc {

namespace {

using EnvState = Opl2Engine::EnvState;

constexpr uint32_t kPhaseMask = 0x7FFFF;      // 19-bit accumulator
constexpr uint16_t kLevelOff = 0x1FF;         // envelope fully attenuated
constexpr uint16_t kSilentLog = 0x1000;       // log value whose magnitude is 0
constexpr uint16_t kNegative = 0x8000;        // sign flag in the waveform table
constexpr uint32_t kTremoloSteps = 210;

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

struct Tables {
  // 2^(-x/256) mantissa, indexed by the low 8 bits of the log value x:
  // EXP[255 - i] + 1024 (the hidden leading bit included).
  std::array<uint16_t, 256> exp{};
  // Log-sine value per waveform and 10-bit phase; bit 15 marks a negative half.
  std::array<std::array<uint16_t, 1024>, 4> wave{};
};

Tables BuildTables() {
  Tables t;
  std::array<uint16_t, 256> logsin{};
  for (int i = 0; i < 256; ++i) {
    const double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
    logsin[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    const double e = (std::exp2(i / 256.0) - 1.0) * 1024.0;
    t.exp[255 - i] = static_cast<uint16_t>(std::lround(e) + 1024);
  }
  for (uint32_t p = 0; p < 1024; ++p) {
    const uint32_t idx = p & 0xFF;
    const bool quarter = (p & 0x100) != 0;
    const bool half = (p & 0x200) != 0;
    const uint16_t mirrored = logsin[quarter ? (idx ^ 0xFF) : idx];
    t.wave[0][p] = static_cast<uint16_t>(mirrored | (half ? kNegative : 0));  // sine
    t.wave[1][p] = half ? kSilentLog : mirrored;                              // half-sine
    t.wave[2][p] = mirrored;                                                  // abs-sine
    t.wave[3][p] = quarter ? kSilentLog : logsin[idx];                        // quarter-sine
  }
  return t;
}

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

// Nine steps of the noise LFSR at once (new bit = s0 ^ s14 entering at bit 22):
// none of the nine new bits depends on another, so they can be made together.
constexpr uint32_t NoiseStep9(uint32_t s) {
  return ((s >> 9) & 0x3FFF) | (((s ^ (s >> 14)) & 0x1FF) << 14);
}

}  // namespace

Opl2Engine::Opl2Engine() { Reset(); }

void Opl2Engine::Reset() {
  regs_.Clear();
  ops_ = {};
  channels_ = {};
  sample_ = 0;
  eg_counter_ = 0;
  eg_parity_ = 0;
  eg_zeros_ = 0;
  eg_low_ = 0;
  trem_pos_ = 0;
  trem_ = 0;
  vib_pos_ = 0;
  noise_ = 1;
  hh_bit2_ = hh_bit3_ = hh_bit7_ = hh_bit8_ = 0;
  tc_bit3_ = tc_bit5_ = 0;
  for (int slot = 0; slot < Opl2Registers::kSlots; ++slot) DecodeOperator(slot);
  for (int ch = 0; ch < Opl2Registers::kChannels; ++ch) DecodeChannelFrequency(ch, true);
}

void Opl2Engine::SetQuirks(const Opl2Quirks& quirks) { quirks_ = quirks; }

// ---------------------------------------------------------------------------
// Register decoding

void Opl2Engine::DecodeOperator(int slot) {
  Op& op = ops_[slot];
  const Channel& ch = channels_[Opl2Registers::ChannelOfSlot(slot)];
  op.am = regs_.OpTremolo(slot) ? 1 : 0;
  op.vib = regs_.OpVibrato(slot) ? 1 : 0;
  op.sustained = regs_.OpSustained(slot) ? 1 : 0;
  op.ksr = regs_.OpKeyScaleRate(slot) ? 1 : 0;
  op.mult_x2 = kMultX2[regs_.OpMultiple(slot)];
  op.ks = static_cast<uint8_t>(op.ksr ? ch.ksv : ch.ksv >> 2);
  // Key-scale level: 6 dB per octave below block 8, floored at 0 before the shift.
  const int ksl_raw = 4 * kKslRom[ch.fnum >> 6] - 32 * (8 - ch.block);
  const int ksl = ksl_raw < 0 ? 0 : ksl_raw >> kKslShift[regs_.OpKeyScaleLevel(slot)];
  op.att_base = static_cast<uint16_t>(4 * regs_.OpTotalLevel(slot) + ksl);
  op.ar = regs_.OpAttackRate(slot);
  op.dr = regs_.OpDecayRate(slot);
  const uint8_t sl = regs_.OpSustainLevel(slot);
  op.sl = sl == 15 ? 31 : sl;
  op.rr = regs_.OpReleaseRate(slot);
  op.ws = regs_.OpWaveform(slot);
  UpdateIncrement(slot);
}

void Opl2Engine::DecodeChannelFrequency(int ch, bool relatch_key_scale) {
  Channel& c = channels_[ch];
  c.fnum = regs_.ChFnum(ch);
  c.block = regs_.ChBlock(ch);
  if (relatch_key_scale) {
    const int fbit = regs_.NoteSelect() ? 8 : 9;
    c.ksv = static_cast<uint8_t>((c.block << 1) | ((c.fnum >> fbit) & 1));
  }
  c.fb = regs_.ChFeedback(ch);
  c.additive = regs_.ChAdditive(ch) ? 1 : 0;
  DecodeOperator(Opl2Registers::ModulatorSlot(ch));
  DecodeOperator(Opl2Registers::CarrierSlot(ch));
}

void Opl2Engine::UpdateIncrement(int slot) {
  Op& op = ops_[slot];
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
    if (!regs_.VibratoDeep()) range >>= 1;
    f = (vib_pos_ & 4) ? f - range : f + range;
  }
  const uint32_t base = (f << ch.block) >> 1;
  op.inc = (base * op.mult_x2) >> 1;
}

void Opl2Engine::UpdateAllIncrements() {
  for (int slot = 0; slot < Opl2Registers::kSlots; ++slot) UpdateIncrement(slot);
}

void Opl2Engine::UpdateRhythmKeys() {
  // Drum key bits, by slot: BD keys both operators of channel 7.
  constexpr std::array<std::pair<int, uint8_t>, 6> kDrumKeys = {{
      {12, 0x10}, {15, 0x10}, {13, 0x01}, {16, 0x08}, {14, 0x04}, {17, 0x02}}};
  const bool rhythm = regs_.RhythmMode();
  const uint8_t keys = regs_.RhythmKeys();
  for (const auto& [slot, bit] : kDrumKeys) {
    Op& op = ops_[slot];
    const bool on = rhythm && (keys & bit) != 0;
    op.key = static_cast<uint8_t>((op.key & 1) | (on ? 2 : 0));
  }
}

void Opl2Engine::Write(uint8_t reg, uint8_t value) {
  regs_.Store(reg, value);
  const int low = reg & 0x0F;
  switch (reg & 0xF0) {
    case 0x00:
      if (reg == 0x08 && !quirks_.note_select_latched) {
        for (int ch = 0; ch < Opl2Registers::kChannels; ++ch) DecodeChannelFrequency(ch, true);
      }
      break;  // 01h-04h concern the chip face only
    case 0x20: case 0x30: case 0x40: case 0x50:
    case 0x60: case 0x70: case 0x80: case 0x90:
    case 0xE0: case 0xF0: {
      const int slot = Opl2Registers::SlotOfOffset(static_cast<uint8_t>(reg & 0x1F));
      if (slot >= 0) DecodeOperator(slot);
      break;
    }
    case 0xA0:
      if (low < 9) DecodeChannelFrequency(low, true);
      break;
    case 0xB0:
      if (reg == 0xBD) {
        UpdateRhythmKeys();
        UpdateAllIncrements();  // vibrato depth
      } else if (low < 9) {
        DecodeChannelFrequency(low, true);
        const uint8_t key = regs_.ChKeyOn(low) ? 1 : 0;
        for (int slot : {Opl2Registers::ModulatorSlot(low), Opl2Registers::CarrierSlot(low)}) {
          ops_[slot].key = static_cast<uint8_t>((ops_[slot].key & 2) | key);
        }
      }
      break;
    case 0xC0:
      if (low < 9) {
        channels_[low].fb = regs_.ChFeedback(low);
        channels_[low].additive = regs_.ChAdditive(low) ? 1 : 0;
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Operator pipeline

// Step exponent for this sample (0 = no step), from the effective rate's
// high part h (0-15) and low part l (0-3) and the envelope counter.
uint32_t Opl2Engine::StepShift(uint32_t h, uint32_t l) const {
  if (h < 12) {
    // Rates 4-47 step only in odd samples, when the counter has the right
    // number of trailing zeros.
    if (!eg_parity_) return 0;
    switch (h + eg_zeros_) {
      case 12: return 1;
      case 13: return (l >> 1) & 1;
      case 14: return l & 1;
      default: return 0;
    }
  }
  uint32_t s = (h & 3) + kEgIncStep[l][eg_low_];
  if (s > 3) s = 3;
  if (s == 0) s = eg_parity_;
  return s;
}

// Returns the attenuation for this sample's output (taken from the level as it
// stands before the update), then moves the level and state on.
uint32_t Opl2Engine::EnvelopeStep(Op& op, bool& reset) {
  uint32_t att = op.level + op.att_base + (op.am ? trem_ : 0);
  if (att > kLevelOff) att = kLevelOff;

  // Key-on event: the key is on while the operator is in release.
  reset = op.key != 0 && op.state == EnvState::kRelease;
  uint32_t reg_rate;
  if (reset) {
    reg_rate = op.ar;
  } else {
    switch (op.state) {
      case EnvState::kAttack: reg_rate = op.ar; break;
      case EnvState::kDecay: reg_rate = op.dr; break;
      case EnvState::kSustain: reg_rate = op.sustained ? 0 : op.rr; break;
      default: reg_rate = op.rr; break;
    }
  }
  uint32_t h = 0;
  uint32_t s = 0;
  if (reg_rate != 0) {
    const uint32_t rate = reg_rate * 4 + op.ks;
    h = rate >> 2;
    if (h > 15) h = 15;
    s = StepShift(h, rate & 3);
  }

  const uint32_t level = op.level;
  uint32_t base = level;
  if (reset && h == 15) base = 0;  // rates 60-63 attack instantly
  const bool off = (level & 0x1F8) == 0x1F8;
  if (off && op.state != EnvState::kAttack && !reset) base = kLevelOff;

  int32_t inc = 0;
  switch (op.state) {
    case EnvState::kAttack:
      if (level == 0) {
        op.state = EnvState::kDecay;
      } else if (op.key && s > 0 && h != 15) {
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
  op.level = static_cast<uint16_t>((static_cast<int32_t>(base) + inc) & 0x1FF);
  op.silent = off && op.state != EnvState::kAttack && !reset;
  if (reset) op.state = EnvState::kAttack;
  if (!op.key) op.state = EnvState::kRelease;
  return att;
}

// Returns the 10-bit phase for this sample's output, taken before the
// accumulator moves; a key-on event restarts the accumulator from 0.
uint32_t Opl2Engine::PhaseStep(Op& op, bool reset) {
  const uint32_t phase_out = (op.phase >> 9) & 0x3FF;
  if (reset) op.phase = 0;
  op.phase = (op.phase + op.inc) & kPhaseMask;
  return phase_out;
}

int16_t Opl2Engine::WaveOutput(Op& op, uint32_t phase, uint32_t att) {
  const Tables& t = GetTables();
  const uint32_t entry = t.wave[op.ws][phase & 0x3FF];
  const uint32_t x = (entry & 0x1FFF) + (att << 3);
  const int32_t magnitude = static_cast<int32_t>((t.exp[x & 0xFF] << 1) >> (x >> 8));
  // A negative half is the one's complement: a zero magnitude gives -1.
  const int32_t value = (entry & kNegative) ? ~magnitude : magnitude;
  op.out = static_cast<int16_t>(value);
  return op.out;
}

int16_t Opl2Engine::RunOperator(Op& op, int32_t modin) {
  bool reset = false;
  const uint32_t att = EnvelopeStep(op, reset);
  const uint32_t phase = PhaseStep(op, reset);
  return WaveOutput(op, static_cast<uint32_t>(static_cast<int32_t>(phase) + modin), att);
}

// Self-feedback of a modulator from its last two outputs; the history moves on
// every sample whatever FB is.
int32_t Opl2Engine::Feedback(Op& modulator, int ch) const {
  const uint32_t fb = channels_[ch].fb;
  const int32_t sum = modulator.out + modulator.prev_out;
  modulator.prev_out = modulator.out;
  return fb ? sum >> (9 - fb) : 0;
}

int32_t Opl2Engine::MixValue(const Op& op) const {
  if (!quirks_.silent_operator_minus_one && op.silent) return 0;
  return op.out;
}

// ---------------------------------------------------------------------------
// One sample

int32_t Opl2Engine::RenderSample() {
  int32_t sum = 0;
  // Channels 1-6: modulator, then carrier.
  for (int ch = 0; ch < 6; ++ch) {
    Op& mod = ops_[Opl2Registers::ModulatorSlot(ch)];
    Op& car = ops_[Opl2Registers::CarrierSlot(ch)];
    const int32_t fb = Feedback(mod, ch);
    const int16_t mod_out = RunOperator(mod, fb);
    RunOperator(car, channels_[ch].additive ? 0 : mod_out);
    sum += MixValue(car);
    if (channels_[ch].additive) sum += MixValue(mod);
  }

  // Channels 7-9: slots 12-14 (modulators) first, then slots 15-17 (carriers).
  Op& m6 = ops_[12];
  Op& m7 = ops_[13];
  Op& m8 = ops_[14];
  Op& c6 = ops_[15];
  Op& c7 = ops_[16];
  Op& c8 = ops_[17];
  const bool rhythm = regs_.RhythmMode();
  // The noise bit each slot sees is bit `slot` of the LFSR at the start of
  // the sample (it steps once after each slot).
  const uint32_t noise_hh = (noise_ >> 13) & 1;
  const uint32_t noise_sd = (noise_ >> 16) & 1;

  const int32_t fb6 = Feedback(m6, 6);
  const int32_t fb7 = Feedback(m7, 7);
  const int32_t fb8 = Feedback(m8, 8);
  const int16_t m6_out = RunOperator(m6, fb6);

  // Slot 13: in rhythm mode the hi-hat. Its own phase bits are latched either way.
  {
    bool reset = false;
    const uint32_t att = EnvelopeStep(m7, reset);
    const uint32_t phase = PhaseStep(m7, reset);
    hh_bit2_ = (phase >> 2) & 1;
    hh_bit3_ = (phase >> 3) & 1;
    hh_bit7_ = (phase >> 7) & 1;
    hh_bit8_ = (phase >> 8) & 1;
    if (rhythm) {
      // Uses the top-cymbal bits latched in the previous sample.
      const uint32_t x = (hh_bit2_ ^ hh_bit7_) | (hh_bit3_ ^ tc_bit5_) | (tc_bit3_ ^ tc_bit5_);
      WaveOutput(m7, (x << 9) | (x != noise_hh ? 0xD0 : 0x34), att);
    } else {
      WaveOutput(m7, static_cast<uint32_t>(static_cast<int32_t>(phase) + fb7), att);
    }
  }
  RunOperator(m8, rhythm ? 0 : fb8);  // slot 14: in rhythm mode the tom-tom, unmodulated

  // Mix of channels 7-9 with the carriers taken before or after they run.
  const int32_t drum = quirks_.rhythm_doubling ? 2 : 1;
  auto carrier_part = [&]() -> int32_t {
    if (rhythm) return drum * (MixValue(c6) + MixValue(c7) + MixValue(c8));
    return MixValue(c6) + MixValue(c7) + MixValue(c8);
  };
  if (rhythm) {
    sum += drum * (MixValue(m7) + MixValue(m8));
  } else {
    if (channels_[6].additive) sum += MixValue(m6);
    if (channels_[7].additive) sum += MixValue(m7);
    if (channels_[8].additive) sum += MixValue(m8);
  }
  if (quirks_.delayed_carriers_ch7_to_9) sum += carrier_part();

  // Slot 15: in rhythm mode the bass drum carrier, modulated as a normal channel.
  RunOperator(c6, channels_[6].additive ? 0 : m6_out);
  if (rhythm) {
    // Slot 16: snare drum, phase from the hi-hat's bit 8 and the noise.
    {
      bool reset = false;
      const uint32_t att = EnvelopeStep(c7, reset);
      PhaseStep(c7, reset);
      WaveOutput(c7, (hh_bit8_ << 9) | ((hh_bit8_ ^ noise_sd) << 8), att);
    }
    // Slot 17: top cymbal, latching its own phase bits first.
    {
      bool reset = false;
      const uint32_t att = EnvelopeStep(c8, reset);
      const uint32_t phase = PhaseStep(c8, reset);
      tc_bit3_ = (phase >> 3) & 1;
      tc_bit5_ = (phase >> 5) & 1;
      const uint32_t x = (hh_bit2_ ^ hh_bit7_) | (hh_bit3_ ^ tc_bit5_) | (tc_bit3_ ^ tc_bit5_);
      WaveOutput(c8, (x << 9) | (quirks_.cymbal_phase_80h ? 0x80u : 0x100u), att);
    }
  } else {
    RunOperator(c7, channels_[7].additive ? 0 : m7.out);
    RunOperator(c8, channels_[8].additive ? 0 : m8.out);
  }
  if (!quirks_.delayed_carriers_ch7_to_9) sum += carrier_part();
  return sum;
}

void Opl2Engine::EndOfSample() {
  ++sample_;
  // Tremolo value for the next sample, with the depth bit as it is now.
  if ((sample_ & 63) == 0) trem_pos_ = (trem_pos_ + 1) % kTremoloSteps;
  const uint32_t triangle = trem_pos_ < kTremoloSteps / 2 ? trem_pos_ : kTremoloSteps - trem_pos_;
  trem_ = triangle >> (regs_.TremoloDeep() ? 2 : 4);
  // Vibrato position, one step per 1024 samples.
  if ((sample_ & 1023) == 0) {
    vib_pos_ = (vib_pos_ + 1) & 7;
    UpdateAllIncrements();
  }
  // Envelope counter: moves every second sample, latching Z and Q first.
  if (eg_parity_) {
    uint32_t zeros = 0;
    while (zeros < 13 && ((eg_counter_ >> zeros) & 1) == 0) ++zeros;
    eg_zeros_ = zeros <= 12 ? zeros + 1 : 0;
    eg_low_ = static_cast<uint32_t>(eg_counter_ & 3);
    ++eg_counter_;
  }
  eg_parity_ ^= 1;
  // Noise: 36 (or 18) LFSR steps per sample.
  noise_ = NoiseStep9(NoiseStep9(noise_));
  if (quirks_.noise_36_steps) noise_ = NoiseStep9(NoiseStep9(noise_));
}

void Opl2Engine::Generate(int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int32_t v = RenderSample();
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    out[i] = static_cast<int16_t>(v);
    EndOfSample();
  }
}

// ---------------------------------------------------------------------------
// Diagnostics

Opl2Engine::OperatorView Opl2Engine::Operator(int slot) const {
  const Op& op = ops_[slot];
  return OperatorView{op.state, op.level, op.key, op.phase, op.inc, op.att_base, op.out};
}

std::string Opl2Engine::DescribeChannel(int channel) const {
  static constexpr const char* kStateName[] = {"attack", "decay", "sustain", "release"};
  const Channel& c = channels_[channel];
  std::string text;
  char buf[160];
  std::snprintf(buf, sizeof buf, "channel %d: fnum %03Xh block %u ksv %u fb %u %s%s", channel + 1,
                c.fnum, c.block, c.ksv, c.fb, c.additive ? "additive" : "FM",
                regs_.RhythmMode() && channel >= 6 ? " (rhythm)" : "");
  text += buf;
  for (int slot : {Opl2Registers::ModulatorSlot(channel), Opl2Registers::CarrierSlot(channel)}) {
    const Op& op = ops_[slot];
    std::snprintf(buf, sizeof buf,
                  "; %s slot %d: %s level %03Xh key %u phase %05Xh inc %u att_base %u ws %u out %d",
                  Opl2Registers::IsCarrierSlot(slot) ? "carrier" : "modulator", slot,
                  kStateName[static_cast<int>(op.state)], op.level, op.key, op.phase, op.inc,
                  op.att_base, op.ws, op.out);
    text += buf;
  }
  return text;
}

}  // namespace pc
