// The final text screen printed for a terminal: the PC's colours as ANSI colours, blank
// rows and blank row ends left out.
#include "host/text/ansi_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace host {
namespace {

std::string Utf8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

class AnsiTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = std::make_unique<pc::Frame>();
    frame->columns = 80;
    frame->rows = 25;
    frame->attribute_mode = 0x0C;
    frame->cells.fill(0x0720);
  }
  void Put(int column, int row, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
      frame->cells[static_cast<size_t>(row * 80 + column) + i] =
          static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
    }
  }
  std::unique_ptr<pc::Frame> frame;
};

TEST_F(AnsiTextTest, ABlankScreenPrintsNothing) {
  EXPECT_EQ(AnsiText(*frame), "");
  // Blank glyphs on black, whatever the foreground and the blink bit: still blank.
  Put(10, 3, "   ", 0x0F);
  Put(20, 3, std::string("\0\xFF", 2), 0x8E);
  EXPECT_EQ(AnsiText(*frame), "");
}

// From the first row that is not blank to the last, each cut after its last cell that
// is not blank; grey on black in the terminal's own colours.
TEST_F(AnsiTextTest, RowsFromFirstToLastWithoutBlankEnds) {
  Put(0, 2, "Hello", 0x07);
  Put(3, 4, "a  b", 0x07);
  EXPECT_EQ(AnsiText(*frame),
            "\x1b[0mHello\x1b[0m\n"
            "\x1b[0m\n"
            "\x1b[0m   a  b\x1b[0m\n");
}

TEST_F(AnsiTextTest, PcColoursAsAnsiColours) {
  struct Case {
    const char* what;
    uint8_t attribute_mode;
    uint8_t attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {"red on black", 0x0C, 0x04, "\x1b[0;31;49m"},
      {"blue on black", 0x0C, 0x01, "\x1b[0;34;49m"},
      {"brown on cyan", 0x0C, 0x36, "\x1b[0;33;46m"},
      {"yellow on blue", 0x0C, 0x1E, "\x1b[0;93;44m"},
      {"dark grey on green", 0x0C, 0x28, "\x1b[0;90;42m"},
      {"black on light grey", 0x0C, 0x70, "\x1b[0;30;47m"},
      {"blinking white on blue: blue", 0x0C, 0x9F, "\x1b[0;97;44m"},
      {"bright white on bright blue", 0x04, 0x9F, "\x1b[0;97;104m"},
      {"light grey on bright black", 0x04, 0x87, "\x1b[0;37;100m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    frame->attribute_mode = c.attribute_mode;
    Put(0, 0, "x", c.attribute);
    EXPECT_EQ(AnsiText(*frame), std::string(c.sgr) + "x\x1b[0m\n");
  }
}

// A colour is set where it changes, not before every character; a space on a colour is
// kept, it shows; box-drawing characters come out as such.
TEST_F(AnsiTextTest, ColoursWhereTheyChangeAndLineGraphics) {
  Put(0, 0, "ab", 0x1E);
  Put(2, 0, "c", 0x07);
  Put(3, 0, "\xC4\xC4", 0x0B);
  Put(5, 0, " ", 0x40);
  EXPECT_EQ(AnsiText(*frame), Utf8(u8"\x1b[0;93;44mab\x1b[0mc\x1b[0;96;49m\u2500\u2500\x1b[0;30;41m \x1b[0m\n"));
}

// Without colours (NO_COLOR, a dumb terminal): the same rows and characters, no escape.
TEST_F(AnsiTextTest, PlainTextKeepsTheTextWithoutEscapes) {
  Put(0, 0, "ab", 0x1E);
  Put(2, 0, "c", 0x07);
  Put(3, 0, "\xC4\xC4", 0x0B);
  Put(5, 0, " ", 0x40);
  Put(3, 2, "a  b", 0x07);
  EXPECT_EQ(AnsiText(*frame, false), Utf8(u8"abc\u2500\u2500 \n\n   a  b\n"));
  frame->cells.fill(0x0720);
  EXPECT_EQ(AnsiText(*frame, false), "");
}

TEST(TerminalTakesColours, NoColorAndDumbTerminals) {
  struct Case {
    const char* no_color;
    const char* term;
    bool colours;
  };
  for (const Case& c : {Case{nullptr, "xterm-256color", true}, Case{nullptr, nullptr, true},
                        Case{"", "xterm", true},  // set but empty: as if not set
                        Case{"1", "xterm", false}, Case{"0", "xterm", false}, Case{nullptr, "dumb", false},
                        Case{nullptr, "dumber", true}}) {
    EXPECT_EQ(TerminalTakesColours(c.no_color, c.term), c.colours)
        << "NO_COLOR=" << (c.no_color ? c.no_color : "(unset)") << " TERM=" << (c.term ? c.term : "(unset)");
  }
}

}  // namespace
}  // namespace host
