// The OPL2 FM chip (YM3812) on the AdLib card: the port face the machine
// sees at 388h/389h. Synthesis lives in Opl2Engine (engine.h), which hands
// what its fast path does not cover to the plain Opl2Reference (reference.h);
// the raw register file and its map are Opl2Registers (registers.h).
//
// Time. The chip has no clock of its own: everything in it, the timers
// included, advances by the samples it generates at its native 49,716 Hz.
// The machine keeps it up to date: before each port write and before each
// status read it renders the samples up to "now". A write then lands on an
// exact sample boundary:
//
//   Generate(buf, n);        // samples 0 .. n-1 are final
//   WriteAddress(reg);
//   WriteData(value);        // applies before sample n is computed
//   Generate(buf + n, ...);  // sample n is the first to see the write
//
// That is "up to sample n, then write": the write behaves exactly as one
// applied just before sample n in the reference streams (several writes
// between the same two Generate calls apply in order, all before sample n).
// From there the chip's own pipeline decides when a change becomes audible:
// levels, waveforms and connections in sample n, frequencies from n + 1, a key-on
// first sounds in n + 1, and the carriers of channels 7-9 one sample later
// than the other operators (see Opl2Quirks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/opl2/engine.h"

namespace pc {

class Opl2 {
 public:
  // The AdLib card's ports.
  static constexpr uint16_t kAddressPort = 0x388;
  static constexpr uint16_t kDataPort = 0x389;

  static constexpr uint32_t kSampleRateHz = 49716;
  static constexpr uint32_t kTimer1SamplesPerTick = 4;
  static constexpr uint32_t kTimer2SamplesPerTick = 16;

  // Status register (read 388h).
  static constexpr uint8_t kStatusIrq = 0x80;
  static constexpr uint8_t kStatusTimer1 = 0x40;
  static constexpr uint8_t kStatusTimer2 = 0x20;
  // Bits 2-1 are not driven by the chip and read as 1 through the ISA bus
  // pull-ups; programs tell an OPL2 from its successor by them.
  static constexpr uint8_t kStatusIdleBits = 0x06;

  Opl2();                                     // power-on state: all registers 0, every envelope fully attenuated
  void Reset();                               // the same as power-on (the quirk and converter settings stay)
  void WriteAddress(uint8_t value);           // port 388h write
  void WriteData(uint8_t value);              // port 389h write (applies to the register last addressed)
  uint8_t ReadStatus() const;                 // port 388h read: bit 7 IRQ, 6 timer 1 flag, 5 timer 2 flag, 06h
  uint8_t ReadData() const { return 0xFF; }   // port 389h read: nothing drives the bus, no side effect
  void Generate(int16_t* out, size_t count);  // the next `count` samples at 49,716 Hz; timers advance with them
  void SetOutputConverter(bool on);           // YM3014-style floating-point DAC stage, off by default

  // Reference behaviours as switches (defaults reproduce the reference).
  void SetQuirks(const Opl2Quirks& quirks) { engine_.SetQuirks(quirks); }
  const Opl2Quirks& quirks() const { return engine_.quirks(); }
  // Register 01h bit 5 gates writes to E0h-F5h as on the real chip: while it
  // is 0 they are ignored, so from power-on every operator plays a sine until
  // the bit is set; clearing it later keeps the waveforms already chosen.
  // (The reference accepts waveform writes regardless; its streams set the
  // bit first, so both agree there.) Off: waveform writes always apply.
  void SetWaveformSelectGate(bool on) { waveform_select_gate_ = on; }

  // The floating-point output converter: the 16-bit value with its lowest
  // (exponent - 1) bits cleared, exponent = max(1, bit length of |v| - 8).
  static int16_t ConvertOutput(int16_t value);

  const Opl2Engine& engine() const { return engine_; }

 private:
  struct Timer {
    uint8_t counter = 0;
    bool running = false;
    bool masked = false;
    bool flag = false;
  };

  void WriteTimerControl(uint8_t value);
  void AdvanceTimer(Timer& timer, uint8_t preset, uint64_t ticks);

  Opl2Engine engine_;
  uint8_t address_ = 0;
  Timer timer1_;
  Timer timer2_;
  bool output_converter_ = false;
  bool waveform_select_gate_ = true;
};

}  // namespace pc
