#include "pc/opl2/reference.h"

#include <cmath>
#include <numbers>

namespace pc {

namespace {

using EnvState = Opl2ChipState::EnvState;

// The chip's two ROMs: a quarter sine as -log2 in 1/256 units, and the
// fractional part of 2^x in 1/1024 units (1024 being the hidden leading bit).
struct Roms {
  std::array<uint16_t, 256> logsin{};
  std::array<uint16_t, 256> exp{};
};

Roms BuildRoms() {
  Roms roms;
  for (int i = 0; i < 256; ++i) {
    const double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
    roms.logsin[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    roms.exp[i] = static_cast<uint16_t>(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
  }
  return roms;
}

const Roms& GetRoms() {
  static const Roms roms = BuildRoms();
  return roms;
}

// Multiplier register value -> twice the multiplier (MULT 0 is one half).
constexpr std::array<uint32_t, 16> kMultX2 = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key-scale level ROM, by F-number bits 9-6 (0.75 dB units).
constexpr std::array<int, 16> kKslRom = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Right shift of the raw key-scale level by KSL; -1: KSL 0 gives no term.
constexpr std::array<int, 4> kKslShift = {-1, 1, 2, 0};
// Extra envelope step of rates 48-63, by the rate's low two bits and Q.
constexpr uint32_t kEgIncStep[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

constexpr uint32_t kLevelOff = 0x1FF;
constexpr uint32_t kSilentWave = 0x1000;  // log value of a waveform's silent part: magnitude 0

}  // namespace

bool Opl2ChipState::MixIsOutput() const {
  for (const Operator& op : ops) {
    if (op.mix != op.out) return false;
  }
  return true;
}

Opl2Reference::Opl2Reference() { Reset(); }

void Opl2Reference::Reset() {
  regs_.Clear();
  key_scale_latch_ = {};
  state_ = {};
}

void Opl2Reference::Write(uint8_t reg, uint8_t value) {
  regs_.Store(reg, value);
  const int ch = reg & 0x0F;
  const bool frequency = (reg & 0xF0) == 0xA0 || ((reg & 0xF0) == 0xB0 && reg != 0xBD);
  if (frequency && ch < Opl2Registers::kChannels) key_scale_latch_[ch] = KeyScaleNumberFromRegisters(ch);
}

// --- Key scale: BLOCK and one F-number bit, bit 9 or (NTS) bit 8.

uint8_t Opl2Reference::KeyScaleNumberFromRegisters(int channel) const {
  const int fbit = regs_.NoteSelect() ? 8 : 9;
  return static_cast<uint8_t>((regs_.ChBlock(channel) << 1) | ((regs_.ChFnum(channel) >> fbit) & 1));
}

uint8_t Opl2Reference::KeyScaleNumber(int channel) const {
  return quirks_.note_select_latched ? key_scale_latch_[channel] : KeyScaleNumberFromRegisters(channel);
}

// --- Key: the channel's KEY-ON or, in rhythm mode, the drum's bit.

bool Opl2Reference::Key(int slot) const {
  bool key = regs_.ChKeyOn(Opl2Registers::ChannelOfSlot(slot));
  if (regs_.RhythmMode()) {
    const uint8_t bits = regs_.RhythmKeys();
    switch (slot) {
      case 12: case 15: key |= (bits & 0x10) != 0; break;  // bass drum: both operators of channel 7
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

uint32_t Opl2Reference::Increment(int slot) const {
  const int ch = Opl2Registers::ChannelOfSlot(slot);
  int32_t f = regs_.ChFnum(ch);
  if (regs_.OpVibrato(slot)) {
    // Eight positions of 1024 samples; the offset comes from F-number bits 9-7
    // and F is not masked afterwards (it can reach 1030).
    const uint32_t p = static_cast<uint32_t>(state_.sample >> 10) & 7;
    const int32_t r = (f >> 7) & 7;
    static constexpr std::array<int, 8> kShift = {-1, 1, 0, 1, -1, 1, 0, 1};  // -1: no offset
    int32_t offset = kShift[p] < 0 ? 0 : r >> kShift[p];
    if (!regs_.VibratoDeep()) offset >>= 1;
    f += (p & 4) ? -offset : offset;
  }
  // Both right shifts drop a bit: F-number bit 0 at block 0, one more at MULT 0.
  return (((static_cast<uint32_t>(f) << regs_.ChBlock(ch)) >> 1) * kMultX2[regs_.OpMultiple(slot)]) >> 1;
}

// --- Envelope generator.

uint32_t Opl2Reference::RegisterRate(int slot, EnvState state) const {
  switch (state) {
    case EnvState::kAttack: return regs_.OpAttackRate(slot);
    case EnvState::kDecay: return regs_.OpDecayRate(slot);
    case EnvState::kSustain: return regs_.OpSustained(slot) ? 0 : regs_.OpReleaseRate(slot);  // percussive: RR
    default: return regs_.OpReleaseRate(slot);
  }
}

// Step exponent (0 = no step) of the effective rate 4h + l with the envelope
// counter as it stands.
uint32_t Opl2Reference::StepExponent(uint32_t h, uint32_t l) const {
  if (h <= 11) {
    // Rates 4-47 step only in odd samples, when the counter shows the right
    // number of trailing zeros.
    if (state_.eg_parity == 0) return 0;
    switch (h + state_.eg_zeros) {
      case 12: return 1;
      case 13: return (l >> 1) & 1;
      case 14: return l & 1;
      default: return 0;
    }
  }
  uint32_t s = (h & 3) + kEgIncStep[l][state_.eg_low];
  if (s > 3) s = 3;
  return s == 0 ? state_.eg_parity : s;
}

// 6 dB per octave below block 8, floored at 0 before the shift.
uint32_t Opl2Reference::KeyScaleLevel(int slot) const {
  const int ch = Opl2Registers::ChannelOfSlot(slot);
  const int shift = kKslShift[regs_.OpKeyScaleLevel(slot)];
  if (shift < 0) return 0;
  const int raw = 4 * kKslRom[regs_.ChFnum(ch) >> 6] - 32 * (8 - regs_.ChBlock(ch));
  return raw < 0 ? 0 : static_cast<uint32_t>(raw >> shift);
}

// The attenuation for this sample's output, from the level as it stands; then
// the level and state update. Returns whether this sample is a key-on event.
bool Opl2Reference::Envelope(int slot, uint32_t* att) {
  Operator& op = state_.ops[slot];
  *att = op.level + 4u * regs_.OpTotalLevel(slot) + KeyScaleLevel(slot) + (regs_.OpTremolo(slot) ? state_.tremolo : 0u);
  const bool key = Key(slot);
  const bool event = key && op.state == EnvState::kRelease;
  const uint32_t ks = KeyScaleNumber(Opl2Registers::ChannelOfSlot(slot));
  const uint32_t reg_rate = RegisterRate(slot, event ? EnvState::kAttack : op.state);
  uint32_t h = 0, l = 0, s = 0;
  if (reg_rate != 0) {  // register rate 0: the level does not move, whatever the key scaling
    const uint32_t rate = 4 * reg_rate + (regs_.OpKeyScaleRate(slot) ? ks : ks >> 2);
    h = rate >> 2 > 15 ? 15 : rate >> 2;
    l = rate & 3;
    s = StepExponent(h, l);
  }
  uint32_t base = op.level;
  if (event && h == 15) base = 0;  // rates 60-63 attack at once
  const bool off = (op.level & 0x1F8) == 0x1F8 && op.state != EnvState::kAttack && !event;
  if (off) base = kLevelOff;  // nearly silent outside attack: straight to silent
  int32_t inc = 0;
  const uint8_t sl = regs_.OpSustainLevel(slot);
  const uint32_t sustain_level = sl == 15 ? 31 : sl;  // SL 15 is 93 dB, not 45
  switch (op.state) {
    case EnvState::kAttack:
      if (op.level == 0) {
        op.state = EnvState::kDecay;
      } else if (key && s > 0 && h != 15) {
        inc = ~static_cast<int32_t>(op.level) >> (4 - s);  // exponential approach to 0
      }
      break;
    case EnvState::kDecay:
      if ((op.level >> 4) == sustain_level) {
        op.state = EnvState::kSustain;
      } else if (!off && !event && s > 0) {
        inc = 1 << (s - 1);
      }
      break;
    default:  // sustain and release
      if (!off && !event && s > 0) inc = 1 << (s - 1);
      break;
  }
  op.level = static_cast<uint16_t>((static_cast<int32_t>(base) + inc) & 0x1FF);
  if (event) op.state = EnvState::kAttack;
  if (!key) op.state = EnvState::kRelease;
  return event;
}

// --- Waveform, then gain in the log domain, then back to linear.

int16_t Opl2Reference::Wave(int slot, uint32_t phase, uint32_t att) const {
  const Roms& roms = GetRoms();
  phase &= 0x3FF;
  const bool half = (phase & 0x200) != 0;
  const bool quarter = (phase & 0x100) != 0;
  const uint32_t idx = phase & 0xFF;
  const uint32_t mirrored = roms.logsin[quarter ? idx ^ 0xFF : idx];
  uint32_t w = 0;
  bool negative = false;
  switch (regs_.OpWaveform(slot)) {
    case 0: w = mirrored; negative = half; break;               // sine
    case 1: w = half ? kSilentWave : mirrored; break;           // half-sine
    case 2: w = mirrored; break;                                // abs-sine
    default: w = quarter ? kSilentWave : roms.logsin[idx]; break;  // quarter-sine
  }
  uint32_t x = w + 8 * att;
  if (x > 0x1FFF) x = 0x1FFF;
  const int32_t magnitude = static_cast<int32_t>(((roms.exp[255 - (x & 0xFF)] + 1024u) * 2u) >> (x >> 8));
  // The negative half is the one's complement: a zero magnitude gives -1.
  return static_cast<int16_t>(negative ? ~magnitude : magnitude);
}

// --- Noise: one LFSR step per slot, after the slot has read it.

void Opl2Reference::StepNoise() {
  state_.noise = (state_.noise >> 1) | (((state_.noise ^ (state_.noise >> 14)) & 1) << 22);
}

// --- Rhythm phases. The hi-hat slot latches its phase bits in every sample;
// in rhythm mode the hi-hat, snare and top cymbal play a phase made of those
// bits, the cymbal's own (latched as it runs, so the hi-hat has the previous
// sample's) and the noise bit.

uint32_t Opl2Reference::RhythmPhase(int slot, uint32_t phase) {
  Opl2ChipState::RhythmLatches& s = state_.rhythm;
  if (slot == 13) {
    s.hh_bit2 = static_cast<uint8_t>((phase >> 2) & 1);
    s.hh_bit3 = static_cast<uint8_t>((phase >> 3) & 1);
    s.hh_bit7 = static_cast<uint8_t>((phase >> 7) & 1);
    s.hh_bit8 = static_cast<uint8_t>((phase >> 8) & 1);
  }
  if (!regs_.RhythmMode()) return phase;
  const uint32_t noise = state_.noise & 1;
  if (slot == 17) {
    s.tc_bit3 = static_cast<uint8_t>((phase >> 3) & 1);
    s.tc_bit5 = static_cast<uint8_t>((phase >> 5) & 1);
  }
  const uint32_t x = static_cast<uint32_t>((s.hh_bit2 ^ s.hh_bit7) | (s.hh_bit3 ^ s.tc_bit5) | (s.tc_bit3 ^ s.tc_bit5));
  switch (slot) {
    case 13: return (x << 9) | (x != noise ? 0xD0u : 0x34u);                    // hi-hat
    case 16: return (uint32_t{s.hh_bit8} << 9) | ((s.hh_bit8 ^ noise) << 8);   // snare
    case 17: return (x << 9) | (quirks_.cymbal_phase_80h ? 0x80u : 0x100u);     // top cymbal
    default: return phase;
  }
}

// --- One slot: feedback, envelope, phase, output.

void Opl2Reference::RunSlot(int slot) {
  Operator& op = state_.ops[slot];
  const int ch = Opl2Registers::ChannelOfSlot(slot);
  const bool rhythm_slot = regs_.RhythmMode() && slot >= 12;
  // Modulation: a modulator's own last two outputs (the history moves on every
  // sample, whatever FB is); a carrier in FM takes its modulator's output of
  // this sample. Of the rhythm voices only the bass drum is modulated.
  int32_t modin = 0;
  const int32_t history = op.out + op.prev_out;
  op.prev_out = op.out;
  if (!Opl2Registers::IsCarrierSlot(slot)) {
    const int32_t fb = regs_.ChFeedback(ch);
    if (fb != 0 && (!rhythm_slot || slot == 12)) modin = history >> (9 - fb);
  } else if (!regs_.ChAdditive(ch) && (!rhythm_slot || slot == 15)) {
    modin = state_.ops[Opl2Registers::ModulatorSlot(ch)].out;
  }
  // Silent for the mix: envelope off at the start of the sample, outside
  // attack and key-on.
  const bool silent = (op.level & 0x1F8) == 0x1F8 && op.state != EnvState::kAttack &&
                      !(Key(slot) && op.state == EnvState::kRelease);
  uint32_t att = 0;
  const bool event = Envelope(slot, &att);
  // The output phase is taken before the increment; a key-on event restarts
  // the accumulator after that.
  uint32_t phase = op.phase >> 9;
  if (event) op.phase = 0;
  op.phase = (op.phase + Increment(slot)) & 0x7FFFF;
  phase = RhythmPhase(slot, phase);
  StepNoise();
  op.out = Wave(slot, static_cast<uint32_t>(static_cast<int32_t>(phase) + modin), att);
  op.mix = !quirks_.silent_operator_minus_one && silent ? int16_t{0} : op.out;
}

// --- Mix: channel outputs, rhythm voices doubled, the carriers of channels
// 7-9 from the previous sample where the switch says so.

int32_t Opl2Reference::Mix(const std::array<int16_t, 3>& delayed_mix) const {
  const auto mix = [&](int slot) -> int32_t {
    return quirks_.delayed_carriers_ch7_to_9 && slot >= 15 ? delayed_mix[slot - 15] : state_.ops[slot].mix;
  };
  int32_t sum = 0;
  for (int ch = 0; ch < Opl2Registers::kChannels; ++ch) {
    const int mod = Opl2Registers::ModulatorSlot(ch);
    const int car = Opl2Registers::CarrierSlot(ch);
    if (regs_.RhythmMode() && ch >= 6) {
      const int32_t drum = quirks_.rhythm_doubling ? 2 : 1;
      sum += ch == 6 ? drum * mix(car) : drum * (mix(mod) + mix(car));  // the bass drum's modulator is not heard
    } else {
      sum += mix(car) + (regs_.ChAdditive(ch) ? mix(mod) : 0);
    }
  }
  return sum;
}

// --- End of sample: tremolo for the next sample, envelope counter, parity.

void Opl2Reference::EndOfSample() {
  Opl2ChipState& s = state_;
  // A 210-step triangle, one step per 64 samples.
  const uint32_t t = static_cast<uint32_t>(((s.sample + 1) >> 6) % 210);
  const uint32_t triangle = t < 105 ? t : 210 - t;
  s.tremolo = static_cast<uint8_t>(triangle >> (regs_.TremoloDeep() ? 2 : 4));
  // The counter moves every second sample, latching Z and Q first.
  if (s.eg_parity) {
    const uint32_t low13 = static_cast<uint32_t>(s.eg_counter & 0x1FFF);
    uint32_t z = 0;
    while (z < 13 && ((low13 >> z) & 1) == 0) ++z;
    s.eg_zeros = static_cast<uint8_t>(z <= 12 ? z + 1 : 0);
    s.eg_low = static_cast<uint8_t>(s.eg_counter & 3);
    ++s.eg_counter;
  }
  s.eg_parity ^= 1;
  ++s.sample;
}

int16_t Opl2Reference::Sample() {
  // What the carriers of channels 7-9 added in the last sample, before they run again.
  const std::array<int16_t, 3> delayed_mix = {state_.ops[15].mix, state_.ops[16].mix, state_.ops[17].mix};
  for (int slot = 0; slot < Opl2Registers::kSlots; ++slot) RunSlot(slot);
  if (quirks_.noise_36_steps) {
    for (int silent_slot = 0; silent_slot < 18; ++silent_slot) StepNoise();
  }
  const int32_t full = Mix(delayed_mix);
  EndOfSample();
  return static_cast<int16_t>(full > 32767 ? 32767 : full < -32768 ? -32768 : full);
}

void Opl2Reference::Generate(int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = Sample();
}

}  // namespace pc
