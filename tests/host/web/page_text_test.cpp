// The text left on the page at the end: lines in their places, blank tails dropped,
// the page's special characters escaped, the code page's characters and the monitor's
// colours kept.
#include "host/web/page_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "pc/machine.h"

namespace host::web {
namespace {

std::unique_ptr<pc::Frame> PowerOnScreen() {
  pc::Machine machine;
  auto frame = std::make_unique<pc::Frame>();
  machine.Snapshot(*frame);
  for (int i = 0; i < frame->columns * frame->rows; ++i) frame->cells[static_cast<size_t>(i)] = 0x0720;
  return frame;
}

void Put(pc::Frame& frame, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    frame.cells[static_cast<size_t>(row * frame.columns + column) + i] =
        static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
  }
}

TEST(PageTextTest, LinesKeepTheirPlacesAndLoseTheirBlankTails) {
  auto frame = PowerOnScreen();
  EXPECT_EQ(PageTextHtml(*frame), "");
  Put(*frame, 1, 2, "Dial: 555-0147", 0x07);
  Put(*frame, 3, 0, "A<B & \"C\">", 0x07);
  EXPECT_EQ(PageTextHtml(*frame),
            "\n"
            "<span style=\"color:#aaaaaa;background:#000000\">  Dial: 555-0147</span>\n"
            "\n"
            "<span style=\"color:#aaaaaa;background:#000000\">A&lt;B &amp; &quot;C&quot;&gt;</span>\n");
}

TEST(PageTextTest, ColoursAndCodePageCharactersAsTheMonitorShowsThem) {
  auto frame = PowerOnScreen();
  Put(*frame, 0, 0, "\xC9\xCD", 0x1E);  // yellow on blue box corner and line
  Put(*frame, 0, 2, "x", 0x8C);          // blinking light red: shown steady
  EXPECT_EQ(PageTextHtml(*frame),
            "<span style=\"color:#ffff55;background:#0000aa\">\u2554\u2550</span>"
            "<span style=\"color:#ff5555;background:#000000\">x</span>\n");
  // A background the row's colour alone makes: not blank, kept.
  auto blue = PowerOnScreen();
  Put(*blue, 0, 0, "  ", 0x10);
  EXPECT_EQ(PageTextHtml(*blue), "<span style=\"color:#000000;background:#0000aa\">  </span>\n");
}

}  // namespace
}  // namespace host::web
