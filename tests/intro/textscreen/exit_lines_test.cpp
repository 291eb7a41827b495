#include "intro/textscreen/exit_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "intro/assets/board.h"
#include "intro/effects/sine_scroller.h"
#include "pc/bios/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "intro/textscreen/cursor_shape.h"
#include "intro/textscreen/type_on.h"

namespace {

std::string Text(const PString& s) { return std::string(s.chars.begin(), s.chars.begin() + s.length); }

size_t LeadingBlanks(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? s.size() : first;
}

// Each line's length and leading blanks are pinned where the lines are defined.
TEST(ExitLinesTest, RowsAndPrintableTextFollowTheScreenLayout) {
  constexpr std::array<int, 8> kRows = {1, 2, 3, 4, 5, 6, 7, 9};
  for (size_t i = 0; i < ExitLines.size(); ++i) {
    const std::string line = Text(ExitLines[i].text);
    EXPECT_EQ(ExitLines[i].row, kRows[i]) << i;
    EXPECT_NE(line.back(), ' ') << line;
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << line;
  }
}

TEST(ExitLinesTest, LabelsAndTheBoardsFacts) {
  // Rows 2 to 6 start with a label ending in a colon and a blank, right after the blanks.
  for (size_t i = 1; i <= 5; ++i) {
    const std::string line = Text(ExitLines[i].text);
    const std::string body = line.substr(LeadingBlanks(line));
    const size_t colon = body.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    EXPECT_LT(colon, 12u) << line;
    EXPECT_EQ(body.find(' '), colon + 1) << "a one-word label: " << line;
    EXPECT_NE(body[colon + 2], ' ') << line;
  }
  // Row 1: the name, the node and the number behind a label.
  const std::string first = Text(ExitLines[0].text);
  EXPECT_NE(first.find(kBoardName), std::string::npos);
  EXPECT_NE(first.find(": " + std::string(kBoardPhone)), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - kBoardPhone.size()), kBoardPhone);
  EXPECT_NE(kBoardPhone.find("555-"), std::string_view::npos);
  EXPECT_NE(Text(ExitLines[1].text).find(kSysopHandle), std::string::npos);
  for (std::string_view handle : kCoSysopHandles) EXPECT_NE(Text(ExitLines[2].text).find(handle), std::string::npos);
  // The credit with a four-digit year.
  const std::string credit = Text(ExitLines[7].text);
  EXPECT_NE(credit.find(kIntroAuthor), std::string::npos);
  EXPECT_NE(credit.find_first_of("0123456789"), std::string::npos);
  // The scroller advertises the same board.
  const std::string message = Text(ScrollText);
  EXPECT_NE(message.find(kBoardName), std::string::npos);
  EXPECT_NE(message.find(kBoardPhone), std::string::npos);
  EXPECT_NE(message.find(kSysopHandle), std::string::npos);
}

// The whole exit screen typed on a freshly restored text screen.
TEST(ExitLinesTest, TypedScreenHoldsTheEightLinesInLightGrey) {
  auto machine = std::make_unique<pc::Machine>();
  pc::MachineScope scope(*machine);
  machine->StartRunTime();
  pc::TextMode(pc::StartupTextMode());
  SetCursorShape(0);
  const int64_t start = machine->Now();
  for (const ExitLine& line : ExitLines) TypeOnLine(line.text, line.row);
  // 482 characters at 40 ms each, and nothing else takes time: one pause more or less shows.
  EXPECT_EQ(machine->Now() - start, int64_t{19'280} * 1'000'000);
  SetCursorShape(1);

  const uint8_t* cells = machine->Vga().TextMemory();
  for (int row = 1; row <= 25; ++row) {
    std::string want(80, ' ');
    for (const ExitLine& line : ExitLines) {
      if (line.row == row) want.replace(0, line.text.length, Text(line.text));
    }
    for (int x = 0; x < 80; ++x) {
      const uint8_t* cell = cells + 2 * ((row - 1) * 80 + x);
      ASSERT_EQ(cell[0], static_cast<uint8_t>(want[static_cast<size_t>(x)])) << "row " << row << " col " << x + 1;
      ASSERT_EQ(cell[1], 0x07) << "row " << row << " col " << x + 1;
    }
  }
  const uint16_t position = machine->Mem().Word(0x40, pc::bda::kCursorPositions);
  EXPECT_EQ(position, 9 << 8);  // column 1 of row 10
}

}  // namespace
