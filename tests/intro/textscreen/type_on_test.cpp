#include "intro/textscreen/type_on.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "intro/textscreen/cursor_shape.h"

namespace {

using Calls = std::vector<std::string>;

constexpr std::array<uint8_t, 6> kBand = {15, 11, 9, 1, 9, 11};  // behind the typed character

// The colour column `column` should show after step `step` of a line of `n` characters.
uint8_t PictureColour(int column, int step) {
  if (column <= step) return 7;
  if (column <= step + 6) return kBand[static_cast<size_t>(column - step - 1)];
  return 0;
}

class TypeOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_->StartRunTime();
    machine_->SetTrace(&trace_);
  }

  // The console calls since the last look, without their times.
  Calls TakeConsoleCalls() {
    Calls calls;
    for (const std::string& line : trace_.lines) {
      const size_t at = line.find(" CON ");
      if (at != std::string::npos) calls.push_back(line.substr(at + 5));
    }
    trace_.lines.clear();
    return calls;
  }

  uint8_t* Cell(int column, int row) {  // 1-based
    return machine_->Window(0xB800) + 2 * ((row - 1) * 80 + (column - 1));
  }

  // 0-based column and row of the BIOS cursor.
  std::pair<int, int> Cursor() const {
    const uint16_t position = machine_->Mem().Word(0x40, pc::bda::kCursorPositions);
    return {position & 0xFF, position >> 8};
  }

  std::unique_ptr<pc::Machine> machine_ = std::make_unique<pc::Machine>();
  pc::MachineScope scope_{*machine_};
  pc::MemoryTrace trace_;
};

TEST_F(TypeOnTest, ShortLinesMakeExactlyTheseConsoleCalls) {
  struct Case {
    std::string text;
    uint8_t row;
    Calls calls;
  };
  const std::vector<Case> cases = {
      // An empty line: only the line end, the row is not used and there is no pause.
      {"", 5, {"textcolor 0", "writeln"}},
      // One character: light grey, black again with nothing left to write, the pause.
      {"A",
       4,
       {"textcolor 0", "gotoxy 1 4", "textcolor 7", "write 41", "textcolor 0", "delay 40", "gotoxy 1 4",
        "writeln"}},
      {"abc",
       2,
       {"textcolor 0", "gotoxy 1 2", "textcolor 7", "write 61", "textcolor 15", "write 62", "textcolor 11",
        "write 63", "textcolor 0", "delay 40", "gotoxy 1 2",                                          //
        "gotoxy 2 2", "textcolor 7", "write 62", "textcolor 15", "write 63", "textcolor 0", "delay 40",  //
        "gotoxy 1 2",                                                                                  //
        "gotoxy 3 2", "textcolor 7", "write 63", "textcolor 0", "delay 40", "gotoxy 1 2", "writeln"}},
  };
  for (const Case& c : cases) {
    TakeConsoleCalls();
    TypeOnLine(MakePString(c.text), c.row);
    EXPECT_EQ(TakeConsoleCalls(), c.calls) << "\"" << c.text << "\"";
    EXPECT_EQ(machine_->Con().Attribute() & 0x0F, 0) << "\"" << c.text << "\"";
  }
}

TEST_F(TypeOnTest, EmptyLineEndsTheLineWhereverTheCursorIs) {
  pc::GotoXY(10, 3);
  TypeOnLine(MakePString(""), 20);
  EXPECT_EQ(Cursor(), std::make_pair(0, 3));  // column 1 of row 4
}

// Replays the recorded calls on a model of the row and checks the row's picture after
// every pause: columns 1..i light grey, the band, black to the end, nothing beyond.
TEST_F(TypeOnTest, BandPictureAfterEveryPause) {
  for (int n : {1, 3, 6, 7, 8, 10, 79, 255}) {
    std::string text;
    for (int k = 0; k < n; ++k) text.push_back(static_cast<char>('A' + k % 26));
    const uint8_t row = 7;
    TakeConsoleCalls();
    TypeOnLine(MakePString(text), row);
    const Calls calls = TakeConsoleCalls();

    struct ModelCell {
      int ch = -1;  // never written
      int colour = -1;
    };
    std::vector<ModelCell> model(300);
    int column = 1, colour = -1, step = 0, blacks = 0;
    for (const std::string& call : calls) {
      std::istringstream in(call);
      std::string op;
      in >> op;
      if (op == "gotoxy") {
        int c = 0, r = 0;
        in >> c >> r;
        ASSERT_EQ(r, row);
        column = c;
      } else if (op == "textcolor") {
        in >> colour;
        blacks += colour == 0 ? 1 : 0;
      } else if (op == "write") {
        std::string hex;
        while (in >> hex) {
          ASSERT_LE(column, n) << "n " << n << ": written beyond the line's end";
          model[static_cast<size_t>(column)] = {static_cast<int>(std::strtol(hex.c_str(), nullptr, 16)), colour};
          ++column;
        }
      } else if (op == "delay") {
        ++step;
        for (int x = 1; x <= n; ++x) {
          ASSERT_EQ(model[static_cast<size_t>(x)].ch, text[static_cast<size_t>(x - 1)]) << "n " << n << " step " << step << " col " << x;
          ASSERT_EQ(model[static_cast<size_t>(x)].colour, PictureColour(x, step))
              << "n " << n << " step " << step << " col " << x;
        }
      }
    }
    EXPECT_EQ(step, n);
    EXPECT_EQ(calls.back(), "writeln");
    EXPECT_EQ(colour, 0);
    // Black is set at the start and at the end of every step's band.
    EXPECT_EQ(blacks, 1 + n) << "n " << n;
    // Only the steps with characters past the band write anything in black.
    int black_writes = 0;
    for (size_t k = 1; k < calls.size(); ++k) {
      black_writes += calls[k - 1] == "textcolor 0" && calls[k].starts_with("write ") ? 1 : 0;
    }
    EXPECT_EQ(black_writes, std::max(0, n - 7)) << "n " << n;
  }
}

// The real screen, seen by the monitor at each retrace while the line is typed.
TEST_F(TypeOnTest, ScreenShowsTypedBandAndBlackAhead) {
  const int n = 30;
  const uint8_t row = 3;
  std::string text = "  Typed by the light of a lamp";
  ASSERT_EQ(text.size(), static_cast<size_t>(n));
  for (int x = n + 1; x <= 80; ++x) {
    Cell(x, row)[0] = 'Z';
    Cell(x, row)[1] = 0x4E;
  }
  std::vector<int> steps_seen;
  bool watching = true;
  machine_->AddFrameObserver([&](const pc::Frame&) {
    if (!watching) return;
    // Which step's picture is this? Columns 1..i are light grey, i + 1 is white.
    int step = 0;
    while (step < n && Cell(step + 1, row)[1] == 0x07) ++step;
    for (int x = 1; x <= n; ++x) {
      ASSERT_EQ(Cell(x, row)[0], static_cast<uint8_t>(text[static_cast<size_t>(x - 1)])) << x;
      ASSERT_EQ(Cell(x, row)[1], PictureColour(x, step)) << "step " << step << " col " << x;
    }
    steps_seen.push_back(step);
  });
  TypeOnLine(MakePString(text), row);
  watching = false;

  ASSERT_GE(steps_seen.size(), static_cast<size_t>(n));  // 40 ms spans more than one refresh
  EXPECT_TRUE(std::is_sorted(steps_seen.begin(), steps_seen.end()));
  EXPECT_EQ(steps_seen.front(), 1);
  EXPECT_EQ(steps_seen.back(), n);
  for (int x = 1; x <= n; ++x) EXPECT_EQ(Cell(x, row)[1], 0x07) << x;
  for (int x = n + 1; x <= 80; ++x) {
    EXPECT_EQ(Cell(x, row)[0], 'Z') << x;
    EXPECT_EQ(Cell(x, row)[1], 0x4E) << x;
  }
  EXPECT_EQ(Cursor(), std::make_pair(0, static_cast<int>(row)));  // column 1 of the next row
  EXPECT_EQ(machine_->Con().Attribute() & 0x0F, 0);
}

// The cursor cases share the console machine of the typing tests.
using CursorShapeTest = TypeOnTest;

TEST_F(CursorShapeTest, HidesShowsOrIgnores) {
  struct Case {
    uint8_t show;
    std::string bios_call;  // empty: no call
    uint8_t start, end;     // the CRTC cursor registers afterwards
  };
  const std::vector<Case> cases = {
      {0, "BIOS int10 ax=0100 bx=0000 cx=2808 dx=0000", 0x28, 0x08},
      {1, "BIOS int10 ax=0100 bx=0000 cx=0808 dx=0000", 0x08, 0x08},
      {2, "", 0x08, 0x08},    // the shape from the case before stays
      {255, "", 0x08, 0x08},
  };
  for (const Case& c : cases) {
    trace_.lines.clear();
    SetCursorShape(c.show);
    if (c.bios_call.empty()) {
      EXPECT_TRUE(trace_.lines.empty()) << int{c.show};
    } else {
      ASSERT_EQ(trace_.lines.size(), 1u) << int{c.show};
      EXPECT_NE(trace_.lines[0].find(c.bios_call), std::string::npos) << trace_.lines[0];
    }
    EXPECT_EQ(machine_->Vga().Crtc(0x0A), c.start) << int{c.show};
    EXPECT_EQ(machine_->Vga().Crtc(0x0B), c.end) << int{c.show};
  }
}

}  // namespace
