// The text console: what it records at start-up, writing with immediate wrap and scroll,
// the control characters, the ignore rule of GotoXY, colours, restoring a text mode, the
// millisecond pause and the non-destructive key test.
#include "pc/console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/machine.h"

namespace pc {
namespace {

// Zero-based, while GotoXY counts from 1: GotoXY(80, 25) is Position{79, 24}.
struct Position {
  int column;
  int row;
  bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "(" << p.column << ", " << p.row << ")";
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Each call replaces the machine, so a test can start over for every case. The trace is attached
  // before StartRunTime so that the console's start-up lines are in it; lines of earlier starts
  // stay until the test clears them.
  void Start(StartMode mode = StartMode::kText25) {
    MachineConfig config;
    config.start_mode = mode;
    m = std::make_unique<Machine>(config);
    m->SetTrace(&trace);
    m->StartRunTime();
  }
  Console& Con() { return m->Con(); }
  // A cell is two bytes, the character and then its attribute. Column 79 of row 24 is cell 1999,
  // so its character is at byte 3998 and its attribute at 3999.
  uint8_t Char(int column, int row) { return m->Vga().TextMemory()[2 * (row * 80 + column)]; }
  uint8_t Attr(int column, int row) { return m->Vga().TextMemory()[2 * (row * 80 + column) + 1]; }
  // Stores straight into text memory, which sets up a screen without moving the cursor or
  // involving the console.
  void Poke(int column, int row, uint8_t ch, uint8_t attr) {
    m->Window(0xB800)[2 * (row * 80 + column)] = ch;
    m->Window(0xB800)[2 * (row * 80 + column) + 1] = attr;
  }
  // The cursor the BIOS keeps, checked against the CRTC's hardware cursor.
  Position Cursor() {
    // The low byte is the column and the high byte the row: 1804h is column 4, row 24.
    const uint16_t word = m->Mem().Word(0x40, bda::kCursorPositions);
    const Position p{word & 0xFF, word >> 8};
    // CRTC registers 0Eh and 0Fh hold the high and low byte of the cursor's cell number. The
    // comparison assumes that the screen starts at cell 0, as page 0 does.
    const int crtc = m->Vga().Crtc(0x0E) << 8 | m->Vga().Crtc(0x0F);
    EXPECT_EQ(crtc, p.row * 80 + p.column) << "hardware cursor";
    return p;
  }
  void Write(const std::string& text) { Con().Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
  // Returns the lines of one kind without their leading time, so that they can be compared with
  // fixed text. The space added to the kind keeps a longer word with the same beginning from
  // matching.
  std::vector<std::string> TraceLines(const std::string& kind) {
    std::vector<std::string> out;
    for (const std::string& line : trace.lines) {
      const size_t space = line.find(' ');
      if (line.compare(space + 1, kind.size() + 1, kind + " ") == 0) out.push_back(line.substr(space + 1));
    }
    return out;
  }

  MemoryTrace trace;
  std::unique_ptr<Machine> m;
};

TEST_F(ConsoleTest, StartupRecordsTheModeAndRows) {
  struct Case {
    const char* name;
    StartMode mode;
    uint16_t startup_mode;
    int rows;
    std::vector<std::string> trace;
  };
  // The low byte of the start-up mode is the BIOS mode, and 100h is added for the 50-row screen;
  // TextMode uses this to decide on the font load. From mode 13h the text mode is set before the
  // console records anything.
  const Case cases[] = {
      {"80 x 25", StartMode::kText25, 0x003, 25, {"CON startup 3 25"}},
      {"80 x 50", StartMode::kText50, 0x103, 50, {"CON startup 3 50"}},
      {"mode 13h: text first", StartMode::kMode13h, 0x003, 25,
       {"BIOS int10 ax=0003 bx=0000 cx=0000 dx=0000", "CON startup 3 25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.lines.clear();
    Start(c.mode);
    EXPECT_EQ(Con().StartupMode(), c.startup_mode);
    EXPECT_EQ(Con().Rows(), c.rows);
    EXPECT_EQ(Con().Columns(), 80);
    EXPECT_EQ(m->Mem().Byte(0x40, bda::kVideoMode), 3);
    std::vector<std::string> kinds;
    for (const std::string& line : trace.lines) kinds.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(kinds, c.trace);
    // The whole screen is the window.
    Con().GotoXY(80, static_cast<uint8_t>(c.rows));
    EXPECT_EQ(Cursor(), (Position{79, c.rows - 1}));
    // One row too far is ignored, so the cursor stays in the corner where the call before put it.
    Con().GotoXY(1, static_cast<uint8_t>(c.rows + 1));
    EXPECT_EQ(Cursor(), (Position{79, c.rows - 1}));
  }
}

TEST_F(ConsoleTest, StartupTakesTheAttributeUnderTheCursorAndMovesNothing) {
  // Start is not used here: the cell's attribute must be changed after power-on but before Startup
  // reads it.
  auto machine = std::make_unique<Machine>();
  // Power-on leaves the cursor at column 1 of row 2, under the prompt.
  machine->Window(0xB800)[2 * 80 + 1] = 0x1E;
  machine->SetTrace(&trace);
  m = std::move(machine);
  const uint8_t prompt = Char(0, 0);
  Con().Startup();
  EXPECT_EQ(Con().Attribute(), 0x1E);
  EXPECT_EQ(Cursor(), (Position{0, 1}));
  EXPECT_EQ(Char(0, 0), prompt) << "the screen is not cleared";
  EXPECT_EQ(prompt, 'C');
}

TEST_F(ConsoleTest, WritingWrapsAtTheRightEdge) {
  Start();
  // This is column 78 of row 2. B fills the last cell and the wrap follows at once, so C lands in
  // column 0 of row 3.
  Con().GotoXY(79, 3);
  Write("ABC");
  EXPECT_EQ(Char(78, 2), 'A');
  EXPECT_EQ(Char(79, 2), 'B');
  EXPECT_EQ(Char(0, 3), 'C');
  EXPECT_EQ(Cursor(), (Position{1, 3}));
  EXPECT_EQ(Attr(0, 3), 0x07);
}

TEST_F(ConsoleTest, TheBottomRightCellScrollsAtOnce) {
  Start();
  // Rows 0 to 24 are marked a to y, so one scroll shows as each letter one row higher, with the a
  // gone.
  for (int row = 0; row < 25; ++row) Poke(0, row, static_cast<uint8_t>('a' + row), 0x07);
  Con().TextColor(0x0E);
  Con().GotoXY(80, 25);
  Write("Z");
  for (int row = 0; row < 23; ++row) EXPECT_EQ(Char(0, row), 'a' + row + 1) << row;
  EXPECT_EQ(Char(0, 23), 'y');
  // Z was stored in row 24 and moved up with it, because filling the last cell scrolls immediately
  // rather than at the next character.
  EXPECT_EQ(Char(79, 23), 'Z');
  EXPECT_EQ(Attr(79, 23), 0x0E);
  for (int column = 0; column < 80; ++column) {
    ASSERT_EQ(Char(column, 24), ' ') << column;
    ASSERT_EQ(Attr(column, 24), 0x0E) << "the new row takes the current attribute";
  }
  EXPECT_EQ(Cursor(), (Position{0, 24}));
}

TEST_F(ConsoleTest, ALineOfScreenWidthThenALineEndLeavesAnEmptyRow) {
  Start();
  Con().GotoXY(1, 5);
  // The 80th character already wraps to row 5, so the line end moves on from there to row 6 and
  // row 5 stays blank.
  Write(std::string(80, 'x'));
  EXPECT_EQ(Cursor(), (Position{0, 5}));
  Con().WriteLn();
  EXPECT_EQ(Cursor(), (Position{0, 6}));
  EXPECT_EQ(Char(0, 5), ' ');
  EXPECT_EQ(Char(79, 4), 'x');
}

TEST_F(ConsoleTest, ControlCharacters) {
  struct Case {
    const char* name;
    Position start;  // 0-based
    std::string text;
    Position end;
  };
  // Carriage return changes only the column and line feed only the row, so the last case goes from
  // (30, 7) through (0, 7) to (0, 8). Backspace only steps left: 10, 11, 12 and back to 11.
  const Case cases[] = {
      {"carriage return", {10, 4}, "ab\r", {0, 4}},
      {"line feed keeps the column", {10, 4}, "\n", {10, 5}},
      {"backspace", {10, 4}, "ab\b", {11, 4}},
      {"backspace at the left edge", {0, 4}, "\b\b", {0, 4}},
      {"bell writes nothing", {10, 4}, "\a", {10, 4}},
      {"tab is a glyph", {10, 4}, "\t", {11, 4}},
      {"line feed on the bottom row scrolls", {5, 24}, "\n", {5, 24}},
      {"carriage return, line feed", {30, 7}, "\r\n", {0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Poke(c.start.column, c.start.row, '#', 0x07);
    Poke(5, 24, 'q', 0x07);
    Con().GotoXY(static_cast<uint8_t>(c.start.column + 1), static_cast<uint8_t>(c.start.row + 1));
    Write(c.text);
    EXPECT_EQ(Cursor(), c.end);
  }
  // What was stored.
  Start();
  Con().GotoXY(11, 5);
  Write("ab\b");
  EXPECT_EQ(Char(11, 4), 'b') << "the backspace erased nothing";
  // The cursor is on the b when this starts. The bell leaves it there, so the tab's glyph replaces
  // the b and column 12 is never touched.
  Write("\a\t");
  EXPECT_EQ(Char(10, 4), 'a');
  EXPECT_EQ(Char(11, 4), '\t') << "the tab went over the b";
  EXPECT_EQ(Char(12, 4), ' ') << "the bell stored nothing";
  Start();
  Poke(5, 24, 'q', 0x07);
  Con().GotoXY(6, 25);
  Write("\n");
  EXPECT_EQ(Char(5, 23), 'q') << "the line feed scrolled";
}

TEST_F(ConsoleTest, GotoXYOutsideTheWindowIsIgnored) {
  Start();
  Con().GotoXY(7, 9);
  const Position at{6, 8};
  ASSERT_EQ(Cursor(), at);
  trace.lines.clear();
  // Coordinates count from 1, so 0 is outside; 81 and 26 are the first values past the right and
  // bottom edges. One bad coordinate is enough for the whole call to be ignored.
  const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {0, 0}, {255, 255}};
  for (const auto& [column, row] : outside) {
    Con().GotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
    EXPECT_EQ(Cursor(), at) << column << ", " << row;
  }
  EXPECT_TRUE(TraceLines("BIOS").empty()) << "nothing reaches the BIOS";
  EXPECT_EQ(TraceLines("CON").size(), std::size(outside)) << "every call is traced";
  Con().GotoXY(1, 1);
  EXPECT_EQ(Cursor(), (Position{0, 0}));
  Con().GotoXY(80, 25);
  EXPECT_EQ(Cursor(), (Position{79, 24}));
}

TEST_F(ConsoleTest, TextColorKeepsTheBackgroundAndSetsBlinkOnlyAbove15) {
  struct Case {
    uint8_t before;
    uint8_t colour;
    uint8_t after;
  };
  // The result is the old background bits 70h, the low four bits of the colour, and 80h if the
  // colour is above 15. So 9Eh with 02h loses its blink and becomes 12h, while 4Fh with 10h
  // becomes 40h + 0 + 80h = C0h.
  const Case cases[] = {
      {0x1E, 0x04, 0x14}, {0x9E, 0x02, 0x12}, {0x70, 0x0F, 0x7F},
      {0x07, 0x00, 0x00}, {0x1E, 0x84, 0x94}, {0x4F, 0x10, 0xC0},
  };
  for (const Case& c : cases) {
    // Startup takes the attribute from the cell under the cursor, so each case needs a new machine
    // with that cell prepared first.
    auto machine = std::make_unique<Machine>();
    machine->Window(0xB800)[2 * 80 + 1] = c.before;  // the cell under the cursor
    m = std::move(machine);
    Con().Startup();
    ASSERT_EQ(Con().Attribute(), c.before);
    Con().TextColor(c.colour);
    EXPECT_EQ(Con().Attribute(), c.after) << std::hex << static_cast<int>(c.before) << " " << static_cast<int>(c.colour);
  }
}

TEST_F(ConsoleTest, TextModeRestoresTheModeAndTheFontForMoreThan25Rows) {
  Start(StartMode::kText50);
  Write("hello");
  Con().TextColor(0x0C);
  trace.lines.clear();
  Con().TextMode(Con().StartupMode());
  // The order counts: the mode set goes back to 16-line cells and 25 rows, so the 8 x 8 font has
  // to be loaded after it to get 50 rows.
  EXPECT_EQ(TraceLines("BIOS"), (std::vector<std::string>{"BIOS int10 ax=0003 bx=0000 cx=0000 dx=0000",
                                                          "BIOS int10 ax=1112 bx=0000 cx=0000 dx=0000"}));
  EXPECT_EQ(Con().Rows(), 50);
  EXPECT_EQ(m->Mem().Byte(0x40, bda::kRowsMinusOne), 49);
  EXPECT_EQ(m->Mem().Word(0x40, bda::kCharHeight), 8);
  EXPECT_EQ(Con().Attribute(), 0x07) << "back to the attribute of the start";
  EXPECT_EQ(Char(0, 1), ' ');
  EXPECT_EQ(Attr(0, 1), 0x07);
  Con().GotoXY(1, 50);
  EXPECT_EQ(Cursor(), (Position{0, 49}));

  // 80 x 25: no font load.
  Start(StartMode::kText25);
  trace.lines.clear();
  // Without the 100h in the mode there is only the mode set.
  Con().TextMode(3);
  EXPECT_EQ(TraceLines("BIOS"), (std::vector<std::string>{"BIOS int10 ax=0003 bx=0000 cx=0000 dx=0000"}));
  EXPECT_EQ(Con().Rows(), 25);
}

TEST_F(ConsoleTest, TextModeFromGraphicsGivesBackTheWholeTextScreen) {
  Start(StartMode::kMode13h);
  // The program enters graphics through the BIOS, without the console being told.
  Registers regs;
  regs.ax = 0x0013;
  m->Int10h(regs);
  Con().TextMode(Con().StartupMode());
  EXPECT_EQ(m->Mem().Byte(0x40, bda::kVideoMode), 3);
  EXPECT_FALSE(m->Vga().Graphics());
  Con().GotoXY(80, 25);
  Write("!");
  // The character was written in row 24 and is found in row 23, so the bottom edge that scrolls is
  // again that of a 25-row screen.
  EXPECT_EQ(Char(79, 23), '!');
}

TEST_F(ConsoleTest, RestoringTheTextModeBlanksTheScreenAndBringsBackTheTextPalette) {
  Start();
  Registers regs;
  regs.ax = 0x0013;
  m->Int10h(regs);
  m->PortOut(0x3C8, 0);
  // The DAC moves on to the next entry after every third write, so one index write is enough for
  // all 768 components.
  for (int i = 0; i < 3 * 256; ++i) m->PortOut(0x3C9, 0);  // faded out
  std::fill_n(m->Window(0xA000), 0x10000, uint8_t{0x1F});
  Con().TextMode(Con().StartupMode());

  // 4000h cells are 32 KB, all of the text memory and not only the 2,000 cells on the screen, so
  // that nothing of the graphics is left on other pages.
  for (int cell = 0; cell < 0x4000; ++cell) {
    ASSERT_EQ(m->Vga().TextMemory()[2 * cell], 0x20) << cell;
    ASSERT_EQ(m->Vga().TextMemory()[2 * cell + 1], 0x07) << cell;
  }
  // The sixteen text colours through the attribute palette: brown is entry 20, and the
  // bright ones sit at 56-63.
  const std::array<std::array<uint8_t, 3>, 16> colours = {{{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}}};
  // A text colour reaches the DAC in two steps: the attribute register gives the entry and the
  // entry gives the colour. Colour 6 goes through 14h = 20 to {42, 21, 0}.
  for (uint8_t c = 0; c < 16; ++c) {
    EXPECT_EQ(m->Vga().DacEntry(m->Vga().AttributeRegister(c)), colours[c]) << static_cast<int>(c);
  }
  EXPECT_EQ(m->Vga().AttributeRegister(6), 0x14);
  // Entry 6 itself is a dark yellow, so a lookup that skipped the attribute registers would not
  // give brown.
  EXPECT_EQ(m->Vga().DacEntry(6), (std::array<uint8_t, 3>{42, 42, 0}));
  EXPECT_EQ(Cursor(), (Position{0, 0}));
}

TEST_F(ConsoleTest, DelayAdvancesExactlyItsMilliseconds) {
  Start();
  for (uint16_t ms : {uint16_t{0}, uint16_t{1}, uint16_t{55}, uint16_t{3000}, uint16_t{65535}}) {
    const Nanoseconds before = m->Now();
    Con().Delay(ms);
    // The cast widens the product: 65,535 ms is 65,535,000,000 ns, which does not fit in 32 bits.
    EXPECT_EQ(m->Now() - before, static_cast<Nanoseconds>(ms) * 1'000'000) << ms;
  }
  // The timer ran meanwhile: ticks up to the 65.5 s reached.
  EXPECT_GT(m->Mem().Word(0x40, bda::kTickCount), 1'000);
}

TEST_F(ConsoleTest, KeyPressedDoesNotRemoveTheKey) {
  Start();
  trace.lines.clear();
  EXPECT_FALSE(Con().KeyPressed());
  // Shift has no character and puts no word into the key buffer, so the key test has nothing to
  // report.
  m->PressKey(0x2A, 0x00);  // shift alone
  EXPECT_FALSE(Con().KeyPressed());
  m->PressKey(0x39, 0x20);
  EXPECT_TRUE(Con().KeyPressed());
  EXPECT_TRUE(Con().KeyPressed());
  EXPECT_EQ(m->Keys().Count(), 1);
  // A waiting key is one word, scan code in the high byte and character in the low one. After two
  // key tests it is still at the head.
  EXPECT_EQ(m->Keys().Waiting(0), 0x3920);
  EXPECT_EQ(TraceLines("CON"), (std::vector<std::string>{"CON keypressed 0", "CON keypressed 0", "CON keypressed 1",
                                                         "CON keypressed 1"}));
}

// Ctrl+Break leaves the word 0000h and the break bit, and the console's own handler notes
// the break at once; a Ctrl+C is a key until the key test finds it waiting, and from then
// a break request too. The key test reports a key, and the next text (Write or WriteLn)
// ends the program before anything of it reaches the screen.
TEST_F(ConsoleTest, ABreakEndsTheProgramAtTheNextText) {
  // A case with both codes 0 stands for Ctrl+Break, whose word in the buffer is 0000h.
  struct Case {
    const char* name;
    uint8_t scan, ascii;
    bool line_end;  // the text that meets it is WriteLn, not Write
  };
  for (const Case& c : {Case{"Ctrl+Break, then Write", 0x00, 0x00, false}, Case{"Ctrl+Break, then WriteLn", 0x00, 0x00, true},
                        Case{"Ctrl+C, then Write", 0x2E, 0x03, false}}) {
    SCOPED_TRACE(c.name);
    Start();
    const bool ctrl_break = c.scan == 0 && c.ascii == 0;
    // A key before Ctrl+Break is gone with it; a Ctrl+C counts only at the buffer's head.
    if (ctrl_break) m->PressKey(0x39, 0x20);
    m->PressKey(c.scan, c.ascii);
    // One key in either case: Ctrl+Break discards the space pressed before it and leaves only its
    // own word, while Ctrl+C is simply the one key pressed.
    EXPECT_EQ(m->Keys().Count(), 1);
    EXPECT_EQ((m->Mem().Byte(0x40, bda::kBreakFlag) & 0x80) != 0, ctrl_break);
    if (!ctrl_break) {
      const Position at = Cursor();
      Write("a");
      EXPECT_EQ(Char(at.column, at.row), 'a') << "a Ctrl+C not yet seen by the key test is a key";
    }
    // This call is needed for Ctrl+C, as it is what turns the waiting key into a break request.
    // For Ctrl+Break the request is there already.
    EXPECT_TRUE(Con().KeyPressed());
    const Position before = Cursor();
    try {
      if (c.line_end) Con().WriteLn();
      else Write("cd");
      // Reached only if the text did not throw; without it a console that ignored the break would
      // pass the case.
      ADD_FAILURE() << "the program went on";
    } catch (const ProgramTermination& end) {
      EXPECT_EQ(end.exit_code, Console::kBreakExitCode);
    }
    EXPECT_EQ(Cursor(), before) << "nothing of the text reached the screen";
    EXPECT_NE(Char(before.column, before.row), 'c');
  }
}

TEST_F(ConsoleTest, APlainKeyIsNoBreak) {
  Start();
  // The same scan code as the Ctrl+C above but with character 63h, so the scan code alone must not
  // make a break. A ProgramTermination from either text below would fail the test.
  m->PressKey(0x2E, 0x63);  // c
  EXPECT_TRUE(Con().KeyPressed());
  const Position at = Cursor();
  Write("x");
  Con().WriteLn();
  EXPECT_EQ(Char(at.column, at.row), 'x');
}

}  // namespace
}  // namespace pc
