// SCRDUMP FILE: the text screen a program left behind, as the hardware shows it. The file:
// "SCRD", the BIOS's video mode, columns and rows (0040:0049, 004Ah, 0084h + 1), the
// character height, the keys waiting in the BIOS buffer, the cursor type the program last
// asked for (0040:0060, end line then start line), the CRT controller's registers 0..18h,
// then the page's cells (character, attribute) from the display start on.
#include "tool.h"

namespace {

constexpr uint16_t kTextSegment = 0xB800;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint8_t kCrtcRegisters = 0x19;
constexpr size_t kHeader = 12 + kCrtcRegisters;
constexpr size_t kMostCells = 132 * 60;

uint8_t image[kHeader + 2 * kMostCells];

}  // namespace

int dos::Main() {
  char name[64];
  tool::FileNameArgument(name, sizeof name, "SCREEN.BIN");
  const uint8_t mode = tool::Peek(0x0040, 0x0049);
  const uint16_t columns = tool::Peek16(0x0040, 0x004A);
  const uint16_t rows = static_cast<uint16_t>(tool::Peek(0x0040, 0x0084) + 1);
  const uint16_t head = tool::Peek16(0x0040, 0x001A);
  const uint16_t tail = tool::Peek16(0x0040, 0x001C);
  const uint16_t start = tool::Peek16(0x0040, 0x0080);
  const uint16_t end = tool::Peek16(0x0040, 0x0082);
  // Keys waiting: the words from head to tail round the buffer's ring.
  const uint16_t keys = static_cast<uint16_t>(((tail >= head ? tail - head : end - start - (head - tail))) / 2);
  image[0] = 'S';
  image[1] = 'C';
  image[2] = 'R';
  image[3] = 'D';
  image[4] = mode;
  image[5] = static_cast<uint8_t>(columns);
  image[6] = static_cast<uint8_t>(rows);
  image[7] = static_cast<uint8_t>(tool::Peek(0x0040, 0x0085));
  image[8] = static_cast<uint8_t>(keys);
  image[9] = tool::Peek(0x0040, 0x0060);
  image[10] = tool::Peek(0x0040, 0x0061);
  image[11] = kCrtcRegisters;
  for (uint8_t r = 0; r < kCrtcRegisters; ++r) {
    tool::Out(kCrtcIndex, r);
    image[12 + r] = tool::In(kCrtcData);
  }
  size_t cells = static_cast<size_t>(columns) * rows;
  if (cells > kMostCells) cells = kMostCells;
  // The page as the display shows it: from the CRTC's start address (in cells), wrapping
  // at the 32 KiB of the colour text window.
  const uint16_t display = static_cast<uint16_t>(image[12 + 0x0C] << 8 | image[12 + 0x0D]);
  for (size_t i = 0; i < 2 * cells; ++i) {
    image[kHeader + i] = tool::Peek(kTextSegment, static_cast<uint16_t>((2u * display + i) & 0x7FFFu));
  }
  return tool::WriteFile(name, image, static_cast<uint16_t>(kHeader + 2 * cells)) ? 0 : 2;
}
