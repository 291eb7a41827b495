/*
 * Keeps the VGA's registers and video memory and copies what they describe into a Frame. Port
 * writes and the direct setters change the same register arrays, so both routes meet in one state.
 * Most registers are reached through an index written first; the DAC instead steps through red,
 * green and blue with one counter that reads and writes share. Snapshot and TextSnapshot both go
 * through Fill, which alters none of that state.
 */
#include "pc/vga/vga_adapter.h"

#include <algorithm>

namespace pc {

namespace {
// Blink signals count vertical syncs: 16 frames on, 16 off.
constexpr int64_t kBlinkHalfPeriodFrames = 16;
}  // namespace

VgaAdapter::VgaAdapter() : timing_(kRasterText) {}

// 3DAh is left out, as the timing answers it. Ports in this range that have no case below drop
// writes and read as FFh.
bool VgaAdapter::HandlesPort(uint16_t port) const {
  return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5;
}

void VgaAdapter::PortWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C0:
      // After a flip-flop reset, writing 10h and then 0Ch stores 0Ch in attribute_[0x10], and the
      // next write is an index again. The index is kept whole and masked on use, so 31h selects
      // register 11h.
      if (!attribute_flip_flop_data_) {
        attribute_index_ = value;
      } else {
        attribute_[attribute_index_ & 0x1F] = value;
      }
      attribute_flip_flop_data_ = !attribute_flip_flop_data_;
      break;
    case 0x3C2: misc_output_ = value; break;
    case 0x3C4: sequencer_index_ = value; break;
    case 0x3C5: sequencer_[sequencer_index_ % sequencer_.size()] = value; break;
    case 0x3C6: pel_mask_ = value; break;
    case 0x3C7:
      // Reading starts at once: the entry is fetched into the holding register and the
      // address moves past it.
      std::copy_n(dac_.begin() + value * 3, 3, dac_hold_.begin());
      dac_component_ = 0;
      dac_reading_ = true;
      dac_address_ = static_cast<uint8_t>(value + 1);
      break;
    case 0x3C8:
      dac_address_ = value;
      dac_component_ = 0;
      dac_reading_ = false;
      break;
    case 0x3C9:
      // Components wait in the holding register; the entry changes at the blue write.
      dac_hold_[dac_component_] = static_cast<uint8_t>(value & 0x3F);
      if (++dac_component_ == 3) {
        // With 3C8h set to 5, three writes fill entry 5 and leave the address at 6, so a whole
        // palette needs one index. The address wraps from 255 to 0.
        std::copy(dac_hold_.begin(), dac_hold_.end(), dac_.begin() + dac_address_ * 3);
        dac_address_ = static_cast<uint8_t>(dac_address_ + 1);
        dac_component_ = 0;
      }
      break;
    case 0x3CE: graphics_index_ = value; break;
    case 0x3CF: graphics_ctrl_[graphics_index_ % graphics_ctrl_.size()] = value; break;
    case 0x3D4: crtc_index_ = value; break;
    case 0x3D5: crtc_[crtc_index_ % crtc_.size()] = value; break;
    default: break;
  }
}

uint8_t VgaAdapter::PortRead(uint16_t port) {
  switch (port) {
    case 0x3C0: return attribute_index_;
    case 0x3C1: return attribute_[attribute_index_ & 0x1F];
    case 0x3C4: return sequencer_index_;
    case 0x3C5: return sequencer_[sequencer_index_ % sequencer_.size()];
    case 0x3C6: return pel_mask_;
    case 0x3C7: return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8: return dac_address_;
    // After 3C7h is set to 5 the address is 6, so entry 5 is read, and its third read moves the
    // address to 7. At address 0 the cast turns -1 into 255, the last entry.
    case 0x3C9: {
      // Reads come from the entry before the address: the one fetched last.
      const uint8_t entry = static_cast<uint8_t>(dac_address_ - 1);
      const uint8_t value = dac_[entry * 3 + dac_component_];
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        std::copy_n(dac_.begin() + dac_address_ * 3, 3, dac_hold_.begin());
        dac_address_ = static_cast<uint8_t>(dac_address_ + 1);
      }
      return value;
    }
    case 0x3CC: return misc_output_;
    case 0x3CE: return graphics_index_;
    case 0x3CF: return graphics_ctrl_[graphics_index_ % graphics_ctrl_.size()];
    case 0x3D4: return crtc_index_;
    case 0x3D5: return crtc_[crtc_index_ % crtc_.size()];
    default: return 0xFF;
  }
}

void VgaAdapter::SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  dac_[index * 3 + 0] = static_cast<uint8_t>(red & 0x3F);
  dac_[index * 3 + 1] = static_cast<uint8_t>(green & 0x3F);
  dac_[index * 3 + 2] = static_cast<uint8_t>(blue & 0x3F);
}

std::array<uint8_t, 3> VgaAdapter::DacEntry(uint8_t index) const {
  return {dac_[index * 3], dac_[index * 3 + 1], dac_[index * 3 + 2]};
}

void VgaAdapter::SetAttributeRegister(uint8_t index, uint8_t value) { attribute_[index & 0x1F] = value; }

// Keeps just the font pointer: its 256 glyphs of char_height bytes must stay readable until it is
// replaced, as text snapshots copy from it.
void VgaAdapter::SetTextLayout(int columns, int rows, int char_height, const uint8_t* font) {
  text_columns_ = columns;
  text_rows_ = rows;
  char_height_ = char_height;
  font_ = font;
}

void VgaAdapter::Snapshot(Frame& frame, int64_t index, Nanoseconds time) const {
  Fill(frame, index, time, graphics_);
}

void VgaAdapter::TextSnapshot(Frame& frame, int64_t index, Nanoseconds time) const {
  Fill(frame, index, time, false);
}

void VgaAdapter::Fill(Frame& frame, int64_t index, Nanoseconds time, bool graphics) const {
  frame.index = index;
  frame.time_ns = time;
  frame.mode = mode_number_;
  frame.graphics = graphics;
  frame.dac = dac_;
  frame.pel_mask = pel_mask_;
  frame.overscan = attribute_[0x11];
  // A graphics frame is done after its pixels; the text fields keep whatever a reused Frame held
  // before.
  if (graphics) {
    std::copy_n(memory_.begin(), frame.pixels.size(), frame.pixels.begin());
    return;
  }
  frame.columns = text_columns_;
  frame.rows = text_rows_;
  frame.char_height = char_height_;
  // The font is copied: it lives in memory the program may change after the snapshot.
  const size_t font_bytes =
      font_ == nullptr ? 0 : static_cast<size_t>(256 * std::clamp(char_height_, 0, Frame::kMaxCharHeight));
  std::copy_n(font_, font_bytes, frame.font.begin());
  // Clearing the tail keeps glyphs of an earlier, taller font out of a reused Frame. Without a
  // font, everything is cleared.
  std::fill(frame.font.begin() + static_cast<std::ptrdiff_t>(font_bytes), frame.font.end(), uint8_t{0});
  const uint16_t start = static_cast<uint16_t>(crtc_[0x0C] << 8 | crtc_[0x0D]);
  const int cells = std::min(text_columns_ * text_rows_, Frame::kMaxTextCells);
  // The page wraps at 32 KiB: cells are read in two straight runs, up to the wrap and from
  // the page's start, so each run is a plain copy (a page has far fewer than 16 Ki cells).
  const uint8_t* page = memory_.data() + kTextOffset;
  // The start address counts cells of two bytes. Start 3FF0h gives byte 7FE0h, so 16 cells fit
  // before the wrap, and an 80 by 25 page takes its other 1984 from the page's start.
  const uint32_t first = static_cast<uint32_t>(start) * 2u & 0x7FFFu;
  const int before_wrap = std::min(cells, static_cast<int>((0x8000u - first) / 2u));
  const auto copy_cells = [&frame](int to, const uint8_t* from, int count) {
    for (int i = 0; i < count; ++i) {
      frame.cells[to + i] = static_cast<uint16_t>(from[2 * i] | from[2 * i + 1] << 8);
    }
  };
  copy_cells(0, page + first, before_wrap);
  copy_cells(before_wrap, page, cells - before_wrap);
  // The cursor address counts cells too. With start 80, cursor 245 and 80 columns, location is
  // 165: column 5, row 2. A cursor before the start gets -1 for both.
  const int location = (crtc_[0x0E] << 8 | crtc_[0x0F]) - start;
  frame.cursor_column = location >= 0 ? location % text_columns_ : -1;
  frame.cursor_row = location >= 0 ? location / text_columns_ : -1;
  frame.cursor_start = crtc_[0x0A];
  frame.cursor_end = crtc_[0x0B];
  frame.cursor_blink_on = (index / kBlinkHalfPeriodFrames) % 2 == 0;
  frame.attribute_blink_on = frame.cursor_blink_on;
  std::copy_n(attribute_.begin(), 16, frame.attribute_palette.begin());
  frame.attribute_mode = attribute_[0x10];
  frame.colour_plane_enable = attribute_[0x12];
  frame.colour_select = attribute_[0x14];
}

}  // namespace pc
