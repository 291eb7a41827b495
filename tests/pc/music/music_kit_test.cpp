// The music kit's own start-up switch: "/#" as the program's last argument puts the kit's
// credit line on the screen before the program runs; any other command line leaves the
// screen as the prompt left it.
#include "pc/music/music_kit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {
namespace {

// The 25 rows of the text page as characters, trailing blanks cut.
std::vector<std::string> ScreenRows(Machine& m) {
  const uint8_t* cells = m.Vga().TextMemory();
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) row += static_cast<char>(cells[2 * (80 * r + c)]);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

TEST(MusicKit, TheCreditLineIsWrittenAtStartUpOnlyWhenTheLastArgumentIsTheSwitch) {
  const std::string credit = MusicKit::kCreditLine;
  ASSERT_FALSE(credit.empty());
  ASSERT_LT(credit.size(), 80u) << "one screen line, so the line end that follows adds no blank row";
  struct Case {
    std::vector<std::string> args;
    bool credit;
  };
  const Case cases[] = {
      {{"/#"}, true},     {{"-x", "/#"}, true}, {{"/#", "-x"}, false}, {{}, false},
      {{"/#x"}, false},   {{"#"}, false},       {{"/"}, false},        {{"/#", ""}, false},
      {{"//#"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    MachineConfig config;
    config.args = c.args;
    auto m = std::make_unique<Machine>(config);
    std::vector<std::string> at_program_start;
    m->Run([&] { at_program_start = ScreenRows(*m); });

    int credit_rows = 0;
    size_t credit_row = 0;
    for (size_t r = 0; r < at_program_start.size(); ++r) {
      if (at_program_start[r] == credit) {
        ++credit_rows;
        credit_row = r;
      }
    }
    EXPECT_EQ(credit_rows, c.credit ? 1 : 0);
    if (c.credit) {
      ASSERT_GT(credit_row, 0u) << "below the prompt that started the program";
      EXPECT_NE(at_program_start[credit_row - 1], "") << "right below it";
    }
  }
}

TEST(MusicKit, TheSwitchIsExactlySlashHash) {
  struct Case {
    const char* text;
    size_t length;
    bool wants;
  };
  for (const Case& c : {Case{"/#", 2, true}, Case{"/#", 1, false}, Case{"/#x", 3, false},
                        Case{"/#x", 2, true}, Case{"#/", 2, false}, Case{"", 0, false}}) {
    EXPECT_EQ(MusicKit::WantsCreditLine(c.text, c.length), c.wants) << c.text << " " << c.length;
  }
}

}  // namespace
}  // namespace pc
