// The OPL2's register file: the raw bytes written through port 389h, and named
// accessors that decode them. No synthesis here; the engine reads these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// Register map (index written to port 388h, value to port 389h).
//
//   01       --x-----  WSE: waveform select enable (other bits: test, ignored)
//   02       xxxxxxxx  timer 1 preset, one count per 4 samples
//   03       xxxxxxxx  timer 2 preset, one count per 16 samples
//   04       x-------  RST: clear both timer flags (bits 6-0 ignored in this write)
//            -x------  MASK1: hold the timer 1 flag clear
//            --x-----  MASK2: hold the timer 2 flag clear
//            ------x-  ST2: timer 2 runs
//            -------x  ST1: timer 1 runs
//   08       x-------  CSM: composite sine mode (not modelled)
//            -x------  NTS: note select, which F-number bit feeds key scaling
//   20-35    x-------  AM: tremolo on                                  (operator)
//            -x------  VIB: vibrato on
//            --x-----  EGT: 1 = sustained envelope, 0 = percussive
//            ---x----  KSR: key scale rate
//            ----xxxx  MULT: frequency multiplier index
//   40-55    xx------  KSL: key scale level (bit 7 is the high bit)    (operator)
//            --xxxxxx  TL: total level, 0.75 dB steps
//   60-75    xxxx----  AR: attack rate                                 (operator)
//            ----xxxx  DR: decay rate
//   80-95    xxxx----  SL: sustain level, 3 dB steps                   (operator)
//            ----xxxx  RR: release rate
//   A0-A8    xxxxxxxx  F-number bits 7-0                               (channel)
//   B0-B8    --x-----  KEY-ON                                          (channel)
//            ---xxx--  BLOCK (octave)
//            ------xx  F-number bits 9-8
//   BD       x-------  DA: tremolo depth (0 = 1 dB, 1 = 4.8 dB)
//            -x------  DV: vibrato depth (0 = 7 cents, 1 = 14 cents)
//            --x-----  RHY: rhythm mode for channels 7-9
//            ---x----  BD  bass drum key       ----x---  SD  snare drum key
//            -----x--  TOM tom-tom key         ------x-  TC  top cymbal key
//            -------x  HH  hi-hat key
//   C0-C8    ----xxx-  FB: modulator feedback                          (channel)
//            -------x  CNT: 0 = FM, 1 = additive
//   E0-F5    ------xx  WS: waveform                                    (operator)
//
// Operator groups use the offsets 00-05, 08-0D and 10-15 within each 20h-wide
// block; channel c has its modulator at offset 8*(c/3) + c%3 and its carrier
// three above. Operators are numbered here by "slot", the order in which the
// chip processes them (the order of their offsets): slot = 6*(c/3) + c%3 for a
// modulator, +3 for its carrier.
class Opl2Registers {
 public:
  static constexpr int kChannels = 9;
  static constexpr int kSlots = 18;

  // Slot for an operator offset 00h-1Fh, or -1 where no operator sits.
  static constexpr int SlotOfOffset(uint8_t offset) {
    constexpr std::array<int8_t, 32> kSlotOfOffset = {
        0,  1,  2,  3,  4,  5,  -1, -1, 6,  7,  8,  9,  10, 11, -1, -1,
        12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    return kSlotOfOffset[offset & 0x1F];
  }
  static constexpr uint8_t OffsetOfSlot(int slot) {
    return static_cast<uint8_t>(8 * (slot / 6) + slot % 6);
  }
  static constexpr int ChannelOfSlot(int slot) { return 3 * (slot / 6) + slot % 3; }
  static constexpr bool IsCarrierSlot(int slot) { return slot % 6 >= 3; }
  static constexpr int ModulatorSlot(int channel) { return 6 * (channel / 3) + channel % 3; }
  static constexpr int CarrierSlot(int channel) { return ModulatorSlot(channel) + 3; }

  // Is `reg` one of the waveform registers E0h-F5h (of an existing operator)?
  static constexpr bool IsWaveformRegister(uint8_t reg) {
    return reg >= 0xE0 && SlotOfOffset(static_cast<uint8_t>(reg - 0xE0)) >= 0;
  }

  void Clear() { bytes_.fill(0); }
  void Store(uint8_t reg, uint8_t value) { bytes_[reg] = value; }
  uint8_t Raw(uint8_t reg) const { return bytes_[reg]; }

  // Global registers.
  bool WaveformSelectEnable() const { return (bytes_[0x01] & 0x20) != 0; }
  uint8_t Timer1Preset() const { return bytes_[0x02]; }
  uint8_t Timer2Preset() const { return bytes_[0x03]; }
  bool NoteSelect() const { return (bytes_[0x08] & 0x40) != 0; }
  bool TremoloDeep() const { return (bytes_[0xBD] & 0x80) != 0; }
  bool VibratoDeep() const { return (bytes_[0xBD] & 0x40) != 0; }
  bool RhythmMode() const { return (bytes_[0xBD] & 0x20) != 0; }
  uint8_t RhythmKeys() const { return bytes_[0xBD] & 0x1F; }

  // Operator registers, by slot 0-17.
  bool OpTremolo(int slot) const { return (OpByte(0x20, slot) & 0x80) != 0; }
  bool OpVibrato(int slot) const { return (OpByte(0x20, slot) & 0x40) != 0; }
  bool OpSustained(int slot) const { return (OpByte(0x20, slot) & 0x20) != 0; }
  bool OpKeyScaleRate(int slot) const { return (OpByte(0x20, slot) & 0x10) != 0; }
  uint8_t OpMultiple(int slot) const { return OpByte(0x20, slot) & 0x0F; }
  uint8_t OpKeyScaleLevel(int slot) const { return static_cast<uint8_t>(OpByte(0x40, slot) >> 6); }
  uint8_t OpTotalLevel(int slot) const { return OpByte(0x40, slot) & 0x3F; }
  uint8_t OpAttackRate(int slot) const { return static_cast<uint8_t>(OpByte(0x60, slot) >> 4); }
  uint8_t OpDecayRate(int slot) const { return OpByte(0x60, slot) & 0x0F; }
  uint8_t OpSustainLevel(int slot) const { return static_cast<uint8_t>(OpByte(0x80, slot) >> 4); }
  uint8_t OpReleaseRate(int slot) const { return OpByte(0x80, slot) & 0x0F; }
  uint8_t OpWaveform(int slot) const { return OpByte(0xE0, slot) & 0x03; }

  // Channel registers, by channel 0-8.
  uint16_t ChFnum(int ch) const {
    return static_cast<uint16_t>(bytes_[0xA0 + ch] | ((bytes_[0xB0 + ch] & 0x03) << 8));
  }
  uint8_t ChBlock(int ch) const { return (bytes_[0xB0 + ch] >> 2) & 0x07; }
  bool ChKeyOn(int ch) const { return (bytes_[0xB0 + ch] & 0x20) != 0; }
  uint8_t ChFeedback(int ch) const { return (bytes_[0xC0 + ch] >> 1) & 0x07; }
  bool ChAdditive(int ch) const { return (bytes_[0xC0 + ch] & 0x01) != 0; }

 private:
  uint8_t OpByte(uint8_t base, int slot) const {
    return bytes_[static_cast<uint8_t>(base + OffsetOfSlot(slot))];
  }

  std::array<uint8_t, 256> bytes_{};
};

}  // namespace pc
