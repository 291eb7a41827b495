// The monitor's picture as 32-bit pixels (0x00RRGGBB), kept from one frame to the next
// with the places where it changed: the window and the video scale only those again,
// and a frame that changes nothing costs a comparison. Colours and text dots come from
// pc/monitor.h, so the pixels are exactly those of RenderFrame.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "pc/vga/frame.h"
#include "pc/vga/monitor.h"

namespace host {

class PackedPicture {
 public:
  // Changes are collected per tile of this many pixels.
  static constexpr int kTileWidth = 8;
  static constexpr int kTileHeight = 4;

  // A box of changed pixels. The box of a tile starts in that tile's columns and rows but
  // may reach into the tiles after it (a text cell is 9 dots wide).
  struct Change {
    int x0 = std::numeric_limits<int>::max();
    int x1 = -1;
    int y0 = std::numeric_limits<int>::max();
    int y1 = -1;
    bool Any() const { return x1 >= 0; }
    void Add(int first, int last, int y) {
      x0 = std::min(x0, first);
      x1 = std::max(x1, last);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
    void Add(const Change& c) {
      if (!c.Any()) return;
      Add(c.x0, c.x1, c.y0);
      y1 = std::max(y1, c.y1);
    }
  };

  // Brings the picture up to `frame`; false when not one pixel changed.
  bool Update(const pc::Frame& frame);
  // The same for a picture already in RGB.
  bool Update(const pc::RgbImage& image);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const uint32_t* Pixels() const { return pixels_.data(); }
  // The last update changed the size (or was the first): every pixel is new, and the
  // tiles say nothing.
  bool AllChanged() const { return all_changed_; }
  int TilesAcross() const { return tiles_across_; }
  int TileRows() const { return static_cast<int>(row_touched_.size()); }
  // Whether any tile in tile row `ty` changed at the last update.
  bool RowChanged(int ty) const { return row_touched_[static_cast<size_t>(ty)] != 0; }
  const Change& TileChange(int tx, int ty) const {
    return changes_[static_cast<size_t>(ty) * static_cast<size_t>(tiles_across_) + static_cast<size_t>(tx)];
  }

 private:
  // What a text cell was drawn with.
  struct DrawnCell {
    pc::TextLook::Cell cell;
    uint32_t foreground = 0;
    uint32_t background = 0;
    friend bool operator==(const DrawnCell&, const DrawnCell&) = default;
  };
  // Geometry and font of the text last drawn: any difference draws every cell again.
  struct TextLayout {
    int columns = 0;
    int rows = 0;
    int char_height = 0;
    int cursor_start = 0;
    int cursor_end = 0;
    std::array<uint8_t, pc::Picture::kFontBytes> font{};  // the glyphs of char_height lines
  };

  // Everything else that colours a text cell.
  struct TextColours {
    std::array<uint8_t, 256 * 3> dac{};
    uint8_t pel_mask = 0;
    std::array<uint8_t, 16> attribute_palette{};
    uint8_t attribute_mode = 0;
    uint8_t colour_plane_enable = 0;
    uint8_t colour_select = 0;
    bool attribute_blink_on = false;
    friend bool operator==(const TextColours&, const TextColours&) = default;
  };

  // Starts an update at this size; false when the size is the same as before.
  bool Begin(int width, int height);
  void Mark(int first, int last, int y);
  void UpdateGraphics(const pc::Frame& frame);
  void UpdateText(const pc::Frame& frame);
  // Takes the frame's text layout; true when it is the one drawn last, false when every
  // cell must be drawn again (`fresh`: the picture was just made or held something else).
  bool TakeLayout(const pc::Frame& frame, bool fresh);
  static TextColours ColoursOf(const pc::Frame& frame);
  // Draws cell `i` again where it looks different from how it was drawn.
  void UpdateCell(const pc::Frame& frame, const pc::TextLook& look, size_t i, bool same_layout);
  void DrawCell(const pc::TextLook& look, int row, int column, const DrawnCell& drawn, int height);
  bool Changed() const;

  int width_ = 0;
  int height_ = 0;
  bool all_changed_ = false;
  std::vector<uint32_t> pixels_;
  int tiles_across_ = 0;
  std::vector<Change> changes_;
  std::vector<uint8_t> row_touched_;
  // What the pixels were made from, to tell the next frame's changes.
  enum class Source { kNone, kGraphics, kText, kRgb };
  Source source_ = Source::kNone;
  std::array<uint8_t, 256 * 3> dac_{};  // and the pixel mask: the colours of palette_
  uint8_t pel_mask_ = 0;
  std::array<uint32_t, 256> palette_{};
  std::array<uint8_t, pc::Picture::kGraphicsWidth * pc::Picture::kGraphicsHeight> indices_{};
  TextLayout layout_;
  TextColours colours_;
  std::vector<uint16_t> cells_;  // as the frame held them
  std::vector<DrawnCell> drawn_cells_;
  size_t cursor_cell_ = 0;
};

}  // namespace host
