#include "intro/textscreen/type_on.h"

#include <array>

#include "pc/dos.h"

namespace {
constexpr uint8_t kBlack = 0;
constexpr uint16_t kStepMs = 40;
// Colours by offset from the current position: the typed character, then the band.
constexpr std::array<uint8_t, 7> kBand = {7, 15, 11, 9, 1, 9, 11};
}  // namespace

void TypeOnLine(const PString& text, uint8_t row) {
  const uint16_t n = text.length;
  pc::TextColor(kBlack);
  for (uint16_t i = 1; i <= n; ++i) {
    pc::GotoXY(static_cast<uint8_t>(i), row);
    // Positions past the end write nothing, so the band is cut short at the line's end.
    for (uint16_t offset = 0; offset < kBand.size() && i + offset <= n; ++offset) {
      pc::TextColor(kBand[offset]);
      pc::Write(&text.chars[i + offset - 1], 1);
    }
    // The rest of the line goes out black in one write: present but invisible. Black is
    // set even when nothing is left, so the line ends with black in force.
    pc::TextColor(kBlack);
    const uint16_t rest = static_cast<uint16_t>(i + kBand.size());
    if (rest <= n) pc::Write(&text.chars[rest - 1], static_cast<size_t>(n - rest + 1));
    pc::Delay(kStepMs);
    pc::GotoXY(1, row);
  }
  pc::WriteLn();
}
