/*
 * Brings a kept pixel buffer up to date from a graphics frame, a text frame or an RGB image, and
 * notes which tiles changed. Each update starts with Begin, which clears the last marks and makes
 * the buffers anew when the size differs. The graphics and text paths then compare the new frame
 * with what they saved from the last one, to skip rows, tiles or cells before touching pixels.
 * These saved copies count only while source_ shows that the same kind of frame was drawn last.
 * Pixels that differ are written and reported through Mark, except when the whole picture is new.
 */
#include "host/picture/packed_picture.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace host {

namespace {

constexpr int kGraphicsWidth = pc::Picture::kGraphicsWidth;
constexpr int kGraphicsHeight = pc::Picture::kGraphicsHeight;
// UpdateGraphics loads eight bytes at each tile start, so a partial tile at the end would reach
// past the row.
static_assert(kGraphicsWidth % PackedPicture::kTileWidth == 0, "a row of mode 13h is whole tiles");
static_assert(PackedPicture::kTileWidth == sizeof(uint64_t), "a tile's row of indices is compared as one word");

// The answer tells UpdateCell whether a new foreground colour can show in the cell at all.
bool HasInk(const pc::TextLook& look, const pc::TextLook::Cell& cell, int height) {
  for (int line = 0; line < height; ++line) {
    if (look.Dots(cell, line) != 0) return true;
  }
  return false;
}

// Red ends up highest: bytes 12h, 34h, 56h give 0x00123456.
uint32_t Pack(const uint8_t* rgb) {
  return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

}  // namespace

// Returns true when the buffers were made anew. The clearing comes first because it needs
// tiles_across_ as it was when the marks were set.
bool PackedPicture::Begin(int width, int height) {
  // Clear only the tile rows the last update touched: most frames touch few.
  for (size_t ty = 0; ty < row_touched_.size(); ++ty) {
    // Mark sets this flag with every box it grows, so a row with flag 0 still holds only empty
    // boxes.
    if (row_touched_[ty] == 0) continue;
    row_touched_[ty] = 0;
    const auto row = changes_.begin() + static_cast<ptrdiff_t>(ty * static_cast<size_t>(tiles_across_));
    std::fill(row, row + tiles_across_, Change{});
  }
  all_changed_ = false;
  if (width == width_ && height == height_ && !pixels_.empty()) return false;
  width_ = width;
  height_ = height;
  // Black to begin with; the pixel comparisons rely on this when they leave a black pixel
  // unwritten.
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Rounded up, so a last partial tile counts: a height of 350 gives 88 tile rows, the last with
  // two lines.
  tiles_across_ = (width + kTileWidth - 1) / kTileWidth;
  const int tile_rows = (height + kTileHeight - 1) / kTileHeight;
  changes_.assign(static_cast<size_t>(tiles_across_) * static_cast<size_t>(tile_rows), Change{});
  row_touched_.assign(static_cast<size_t>(tile_rows), 0);
  all_changed_ = true;
  source_ = Source::kNone;
  return true;
}

// The box goes to the tile of `first`, even when `last` lies beyond it: x 15 to 17 is kept in tile
// 1, which covers 8 to 15. All three values are picture coordinates.
void PackedPicture::Mark(int first, int last, int y) {
  const int ty = y / kTileHeight;
  changes_[static_cast<size_t>(ty) * static_cast<size_t>(tiles_across_) + static_cast<size_t>(first / kTileWidth)]
      .Add(first, last, y);
  row_touched_[static_cast<size_t>(ty)] = 1;
}

// A new picture counts as changed by itself, since no tile is marked then.
bool PackedPicture::Changed() const {
  return all_changed_ || std::find(row_touched_.begin(), row_touched_.end(), 1) != row_touched_.end();
}

bool PackedPicture::Update(const pc::Frame& frame) {
  if (frame.graphics) UpdateGraphics(frame);
  else UpdateText(frame);
  return Changed();
}

void PackedPicture::UpdateGraphics(const pc::Frame& frame) {
  // Begin stands left of the || so that it runs at every update; on the right it could be skipped
  // and old marks would stay.
  const bool fresh = Begin(kGraphicsWidth, kGraphicsHeight) || source_ != Source::kGraphics;
  // With the same colours, a pixel changed exactly when its index did; new colours are
  // told by the pixels themselves.
  const bool same_colours = !fresh && frame.dac == dac_ && frame.pel_mask == pel_mask_;
  // Rebuilding the 256 packed colours is needed only when the DAC or mask differs, or when another
  // kind of picture came between.
  if (!same_colours) {
    dac_ = frame.dac;
    pel_mask_ = frame.pel_mask;
    for (int i = 0; i < 256; ++i) palette_[static_cast<size_t>(i)] = pc::PackedColour(frame, static_cast<uint8_t>(i));
  }
  source_ = Source::kGraphics;
  for (int y = 0; y < kGraphicsHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * kGraphicsWidth;
    const uint8_t* now = frame.pixels.data() + row;
    uint8_t* before = indices_.data() + row;
    // Most rows of a starfield are as they were.
    if (same_colours && std::memcmp(now, before, kGraphicsWidth) == 0) continue;
    uint32_t* out = pixels_.data() + row;
    for (int x = 0; x < kGraphicsWidth; x += kTileWidth) {
      int first = 0;
      int last = kTileWidth - 1;
      if (same_colours) {
        uint64_t a = 0;
        uint64_t b = 0;
        std::memcpy(&a, now + x, sizeof a);
        std::memcpy(&b, before + x, sizeof b);
        if (a == b) continue;
        // Byte i of the word is pixel x + i, as memory holds it on this little-endian host.
        const uint64_t diff = a ^ b;
        // The lowest and highest differing bytes bound the span: if bytes 2 and 5 differ, the
        // trailing zero bits give 2 and the leading ones 7 - 2 = 5. `diff` is not 0 here, so both
        // stay within 0 to 7.
        first = std::countr_zero(diff) / 8;
        last = kTileWidth - 1 - std::countl_zero(diff) / 8;
        for (int i = first; i <= last; ++i) out[x + i] = palette_[now[x + i]];
      } else {
        // An empty span, which the first differing pixel opens; `last` still at -1 means the tile
        // looks as before.
        first = kTileWidth;
        last = -1;
        for (int i = 0; i < kTileWidth; ++i) {
          const uint32_t v = palette_[now[x + i]];
          if (v == out[x + i]) continue;
          out[x + i] = v;
          first = std::min(first, i);
          last = i;
        }
        if (last < 0) continue;
      }
      if (!all_changed_) Mark(x + first, x + last, y);
    }
    // Only after the tiles are done, as they compare with the old row. It is saved under new
    // colours too, so that the next frame can be compared by index.
    std::memcpy(before, now, kGraphicsWidth);
  }
}

void PackedPicture::UpdateText(const pc::Frame& frame) {
  // Cells of 9 dots: 80 columns by 25 rows of 16 lines make 720 x 400.
  const bool fresh = Begin(frame.columns * pc::TextLook::kDotsPerCell, frame.rows * frame.char_height) ||
                     source_ != Source::kText;
  // Has to run before the loop: it gives cells_ and drawn_cells_ their size for this layout.
  const bool same_layout = TakeLayout(frame, fresh);
  const TextColours colours = ColoursOf(frame);
  // With the same layout and colours a cell looks as before unless its character or
  // attribute changed, or the cursor is or was in it.
  const bool same_look = same_layout && colours == colours_;
  colours_ = colours;
  source_ = Source::kText;
  // Counted along the rows: row 2, column 5 of 80 columns is cell 165. A cursor below the last row
  // gives a number past `count` and matches no cell.
  const size_t cursor = static_cast<size_t>(frame.cursor_row) * static_cast<size_t>(frame.columns) +
                        static_cast<size_t>(frame.cursor_column);
  const size_t count = static_cast<size_t>(frame.columns) * static_cast<size_t>(frame.rows);
  const pc::TextLook look(frame);
  for (size_t i = 0; i < count; ++i) {
    if (same_look && frame.cells[i] == cells_[i] && i != cursor && i != cursor_cell_) continue;
    cells_[i] = frame.cells[i];
    UpdateCell(frame, look, i, same_layout);
  }
  // Kept until now because the loop needs the old place, to take the cursor out of the cell it
  // left.
  cursor_cell_ = cursor;
}

bool PackedPicture::TakeLayout(const pc::Frame& frame, bool fresh) {
  const int height = frame.char_height;
  // Only the glyph bytes in use are compared and copied, 4096 for 16 lines, so changes further on
  // in the font redraw nothing.
  const size_t font_bytes = static_cast<size_t>(256 * height);
  const bool same = !fresh && layout_.columns == frame.columns && layout_.rows == frame.rows &&
                    layout_.char_height == height && layout_.cursor_start == (frame.cursor_start & 0x1F) &&
                    layout_.cursor_end == (frame.cursor_end & 0x1F) &&
                    std::memcmp(layout_.font.data(), frame.font.data(), font_bytes) == 0;
  if (same) return true;
  layout_.columns = frame.columns;
  layout_.rows = frame.rows;
  layout_.char_height = height;
  layout_.cursor_start = frame.cursor_start & 0x1F;
  layout_.cursor_end = frame.cursor_end & 0x1F;
  std::memcpy(layout_.font.data(), frame.font.data(), font_bytes);
  const size_t count = static_cast<size_t>(frame.columns) * static_cast<size_t>(frame.rows);
  // Resized and reset, but the blanks do not say what is on screen: it is the false returned here
  // that makes the callers ignore them and look at every cell.
  drawn_cells_.assign(count, DrawnCell{});
  cells_.assign(count, 0);
  return false;
}

// A frame field that affects colour must be copied here and compared in TextColours, or unchanged
// cells would be skipped and keep their old colours.
PackedPicture::TextColours PackedPicture::ColoursOf(const pc::Frame& frame) {
  TextColours colours;
  colours.dac = frame.dac;
  colours.pel_mask = frame.pel_mask;
  colours.attribute_palette = frame.attribute_palette;
  colours.attribute_mode = frame.attribute_mode;
  colours.colour_plane_enable = frame.colour_plane_enable;
  colours.colour_select = frame.colour_select;
  colours.attribute_blink_on = frame.attribute_blink_on;
  return colours;
}

void PackedPicture::UpdateCell(const pc::Frame& frame, const pc::TextLook& look, size_t i, bool same_layout) {
  const int row = static_cast<int>(i / static_cast<size_t>(frame.columns));
  const int column = static_cast<int>(i % static_cast<size_t>(frame.columns));
  DrawnCell drawn;
  drawn.cell = look.At(row, column);
  drawn.foreground = pc::PackedColour(frame, drawn.cell.foreground);
  drawn.background = pc::PackedColour(frame, drawn.cell.background);
  DrawnCell& last = drawn_cells_[i];
  // Compares the final packed colours, so a palette change that this cell does not use ends here.
  if (same_layout && drawn == last) return;
  // A fade recolours the ink of every cell; a cell without ink (a blank, no cursor) keeps
  // its dots as drawn while its background stays.
  const bool dots_stay = same_layout && drawn.cell == last.cell && drawn.background == last.background &&
                         !HasInk(look, drawn.cell, frame.char_height);
  // Recorded even when the dots stay, so that the next frame is compared with the current
  // foreground.
  last = drawn;
  if (!dots_stay) DrawCell(look, row, column, drawn, frame.char_height);
}

void PackedPicture::DrawCell(const pc::TextLook& look, int row, int column, const DrawnCell& drawn, int height) {
  const int x0 = column * pc::TextLook::kDotsPerCell;
  for (int line = 0; line < height; ++line) {
    const int y = row * height + line;
    const uint16_t dots = look.Dots(drawn.cell, line);
    uint32_t* out = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x0);
    int first = pc::TextLook::kDotsPerCell;
    int last = -1;
    for (int dot = 0; dot < pc::TextLook::kDotsPerCell; ++dot) {
      // The leftmost dot is the highest of the nine bits: dot 0 is bit 8, dot 8 is bit 0.
      const bool ink = (dots >> (pc::TextLook::kDotsPerCell - 1 - dot) & 1) != 0;
      const uint32_t v = ink ? drawn.foreground : drawn.background;
      if (v == out[dot]) continue;
      out[dot] = v;
      first = std::min(first, dot);
      last = dot;
    }
    if (last >= 0 && !all_changed_) Mark(x0 + first, x0 + last, y);
  }
}

bool PackedPicture::Update(const pc::RgbImage& image) {
  // The result is not needed: pixels are compared one by one in either case. Setting source_ makes
  // the next graphics or text frame distrust its saved copies.
  Begin(image.width, image.height);
  source_ = Source::kRgb;
  const uint8_t* in = image.rgb.data();
  uint32_t* out = pixels_.data();
  for (int y = 0; y < height_; ++y) {
    for (int x0 = 0; x0 < width_; x0 += kTileWidth) {
      const int x1 = std::min(x0 + kTileWidth, width_);
      int first = x1;
      int last = -1;
      // `in` and `out` run through the whole picture without being set again per row, so the image
      // must be packed without row padding, and they advance in the loop header so that `continue`
      // cannot skip a step.
      for (int x = x0; x < x1; ++x, in += 3, ++out) {
        const uint32_t v = Pack(in);
        if (v == *out) continue;
        *out = v;
        first = std::min(first, x);
        last = x;
      }
      if (last >= 0 && !all_changed_) Mark(first, last, y);
    }
  }
  return Changed();
}

}  // namespace host
