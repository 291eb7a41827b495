#include "pc/opl2/opl2.h"

namespace pc {

Opl2::Opl2() { Reset(); }

void Opl2::Reset() {
  engine_.Reset();
  address_ = 0;
  timer1_ = {};
  timer2_ = {};
}

void Opl2::WriteAddress(uint8_t value) { address_ = value; }

void Opl2::WriteData(uint8_t value) {
  const uint8_t reg = address_;
  if (waveform_select_gate_ && Opl2Registers::IsWaveformRegister(reg) &&
      !engine_.registers().WaveformSelectEnable()) {
    return;  // waveform select disabled: the chip ignores the write
  }
  engine_.Write(reg, value);
  if (reg == 0x04) WriteTimerControl(value);
}

// 04h: bit 7 clears both flags and ignores the rest of the write; otherwise
// bits 6/5 mask (and so clear) a timer's flag and bits 0/1 run the timers,
// each loading its preset when it starts.
void Opl2::WriteTimerControl(uint8_t value) {
  if (value & 0x80) {
    timer1_.flag = false;
    timer2_.flag = false;
    return;
  }
  timer1_.masked = (value & 0x40) != 0;
  timer2_.masked = (value & 0x20) != 0;
  if (timer1_.masked) timer1_.flag = false;
  if (timer2_.masked) timer2_.flag = false;
  const bool run1 = (value & 0x01) != 0;
  const bool run2 = (value & 0x02) != 0;
  if (run1 && !timer1_.running) timer1_.counter = engine_.registers().Timer1Preset();
  if (run2 && !timer2_.running) timer2_.counter = engine_.registers().Timer2Preset();
  timer1_.running = run1;
  timer2_.running = run2;
}

uint8_t Opl2::ReadStatus() const {
  uint8_t status = kStatusIdleBits;
  if (timer1_.flag) status |= kStatusTimer1;
  if (timer2_.flag) status |= kStatusTimer2;
  if (timer1_.flag || timer2_.flag) status |= kStatusIrq;
  return status;
}

// The counter counts up once per tick; the tick that would take it past FFh
// reloads the preset and raises the flag (unless masked).
void Opl2::AdvanceTimer(Timer& timer, uint8_t preset, uint64_t ticks) {
  if (!timer.running || ticks == 0) return;
  const uint64_t to_overflow = 0x100u - timer.counter;
  if (ticks < to_overflow) {
    timer.counter = static_cast<uint8_t>(timer.counter + ticks);
    return;
  }
  if (!timer.masked) timer.flag = true;
  const uint64_t period = 0x100u - preset;
  timer.counter = static_cast<uint8_t>(preset + (ticks - to_overflow) % period);
}

void Opl2::Generate(int16_t* out, size_t count) {
  const uint64_t start = engine_.samples_generated();
  engine_.Generate(out, count);
  if (output_converter_) {
    for (size_t i = 0; i < count; ++i) out[i] = ConvertOutput(out[i]);
  }
  // The timer ticks come from a free-running divider of the sample clock:
  // timer 1 ticks at the end of every 4th sample, timer 2 of every 16th.
  const uint64_t end = start + count;
  AdvanceTimer(timer1_, engine_.registers().Timer1Preset(),
               end / kTimer1SamplesPerTick - start / kTimer1SamplesPerTick);
  AdvanceTimer(timer2_, engine_.registers().Timer2Preset(),
               end / kTimer2SamplesPerTick - start / kTimer2SamplesPerTick);
}

void Opl2::SetOutputConverter(bool on) { output_converter_ = on; }

int16_t Opl2::ConvertOutput(int16_t value) {
  // Exponent from the bit length of the magnitude (one's complement for
  // negative values), mantissa 10 bits: the low exponent - 1 bits are lost.
  const int32_t v = value;
  const uint32_t u = static_cast<uint32_t>(v < 0 ? ~v : v);
  int bits = 0;
  while ((u >> bits) != 0) ++bits;
  const int exponent = bits > 9 ? bits - 8 : 1;
  const int32_t mask = ~((int32_t{1} << (exponent - 1)) - 1);
  return static_cast<int16_t>(v & mask);
}

}  // namespace pc
