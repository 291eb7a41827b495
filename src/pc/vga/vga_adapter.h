// The VGA adapter as a program reaches it: the A000h-BFFFh memory windows, the DAC with
// its index state machines, the attribute controller, the CRTC, the input status
// register, and a snapshot of what the monitor shows.
//
//   3C0h    w   attribute controller index / data (flip-flop reset by reading 3DAh)
//   3C1h    r   attribute controller data
//   3C2h    w   miscellaneous output            3CCh r   miscellaneous output
//   3C4/5h  rw  sequencer index / data           3CE/Fh rw graphics controller index / data
//   3C6h    rw  pixel mask
//   3C7h    w   DAC read index                  3C7h r   DAC state (3: reading, 0: writing)
//   3C8h    w   DAC write index                 3C8h r   DAC address
//   3C9h    rw  DAC data, red, green, blue in turn
//   3D4/5h  rw  CRTC index / data (0Ah/0Bh cursor shape, 0Ch/0Dh start, 0Eh/0Fh cursor)
//   3DAh    r   input status 1: bit 0 display disabled, bit 3 vertical retrace; the raster
//               timing answers it (the machine's status poller walks it), and each read
//               resets the attribute flip-flop here
#pragma once

#include <array>
#include <cstdint>

#include "pc/vga/frame.h"
#include "pc/vga/vga_timing.h"

namespace pc {

class VgaAdapter {
 public:
  static constexpr uint32_t kWindowBase = 0xA0000;  // linear address of the memory below
  static constexpr uint32_t kWindowEnd = 0xC0000;   // segments from here on are the video ROM's
  // A000:0000 up to the end of the last segment's window below the ROM, BFFF:FFFF, so that
  // every window into the adapter has its 64 KiB.
  static constexpr uint32_t kMemorySize = 0x30000;
  static constexpr uint32_t kTextOffset = 0x18000;  // B800:0000
  static_assert(kWindowBase + kMemorySize >= kWindowEnd - 16 + 0x10000);

  VgaAdapter();

  // The registers' ports, 3C0h-3CFh and 3D4h/3D5h.
  void PortWrite(uint16_t port, uint8_t value);
  uint8_t PortRead(uint16_t port);
  bool HandlesPort(uint16_t port) const;
  // What a read of 3DAh does to the adapter besides being answered by the timing: the
  // next write to 3C0h is an index.
  void ResetAttributeFlipFlop() { attribute_flip_flop_data_ = false; }

  uint8_t* Memory() { return memory_.data(); }
  const uint8_t* Memory() const { return memory_.data(); }
  uint8_t* TextMemory() { return memory_.data() + kTextOffset; }
  const uint8_t* TextMemory() const { return memory_.data() + kTextOffset; }

  VgaTiming& Timing() { return timing_; }
  const VgaTiming& Timing() const { return timing_; }

  // Register state the BIOS programs directly.
  void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
  std::array<uint8_t, 3> DacEntry(uint8_t index) const;
  void SetAttributeRegister(uint8_t index, uint8_t value);
  uint8_t AttributeRegister(uint8_t index) const { return attribute_[index & 0x1F]; }
  void SetCrtc(uint8_t index, uint8_t value) { crtc_[index % crtc_.size()] = value; }
  uint8_t Crtc(uint8_t index) const { return crtc_[index % crtc_.size()]; }
  void SetPelMask(uint8_t mask) { pel_mask_ = mask; }

  // The display layout the BIOS chose: graphics or text, text geometry and font.
  void SetGraphics(bool graphics) { graphics_ = graphics; }
  bool Graphics() const { return graphics_; }
  void SetTextLayout(int columns, int rows, int char_height, const uint8_t* font);
  void SetModeNumber(uint8_t mode) { mode_number_ = mode; }

  void Snapshot(Frame& frame, int64_t index, Nanoseconds time) const;
  // The text page read as text whatever the mode, as a text-screen dump wants it.
  void TextSnapshot(Frame& frame, int64_t index, Nanoseconds time) const;

 private:
  void Fill(Frame& frame, int64_t index, Nanoseconds time, bool graphics) const;

  alignas(64) std::array<uint8_t, kMemorySize> memory_{};  // aligned as the frames copied from it
  VgaTiming timing_;

  // DAC: one address register shared by reads and writes, one component counter, and a
  // holding register that collects a written triplet until its blue component.
  std::array<uint8_t, 256 * 3> dac_{};
  uint8_t dac_address_ = 0;
  uint8_t dac_component_ = 0;
  bool dac_reading_ = false;
  std::array<uint8_t, 3> dac_hold_{};
  uint8_t pel_mask_ = 0xFF;

  std::array<uint8_t, 0x20> attribute_{};
  uint8_t attribute_index_ = 0;
  bool attribute_flip_flop_data_ = false;
  std::array<uint8_t, 0x19> crtc_{};
  uint8_t crtc_index_ = 0;
  std::array<uint8_t, 8> sequencer_{};
  uint8_t sequencer_index_ = 0;
  std::array<uint8_t, 9> graphics_ctrl_{};
  uint8_t graphics_index_ = 0;
  uint8_t misc_output_ = 0x67;

  bool graphics_ = false;
  uint8_t mode_number_ = 3;
  int text_columns_ = 80;
  int text_rows_ = 25;
  int char_height_ = 16;
  const uint8_t* font_ = nullptr;
};

}  // namespace pc
