/*
 * Builds the exit screen's lines at compile time from the board's facts, each with its indent
 * already in the text, so that typing a line can always start in column 1. The assertions after
 * the table pin every line's length and indent, and a changed name that shifts the layout stops
 * the build.
 */
#include "intro/textscreen/exit_lines.h"

#include <string_view>

#include "intro/assets/board.h"

namespace {

// Blanks can return no more than these 40, whatever it is asked for; the widest indent in the
// table is 33.
constexpr std::string_view kSpaces = "                                        ";  // 40

// The leading blanks that centre a line on the 80-column row.
constexpr std::string_view Blanks(size_t n) { return kSpaces.substr(0, n); }

// The length test comes first, so a text of nothing but blanks returns its length.
constexpr size_t LeadingBlanks(const PString& s) {
  size_t n = 0;
  while (n < s.length && s.chars[n] == ' ') ++n;
  return n;
}

}  // namespace

// The extern declaration in the header gives this table external linkage, which constexpr alone
// would not.
constexpr std::array<ExitLine, 8> ExitLines = {{
    {JoinText({Blanks(20), kBoardName, ", Node ", kBoardNode, " - Dial: ", kBoardPhone}), 1},
    {JoinText({Blanks(33), "Sysop: ", kSysopHandle}), 2},
    {JoinText({Blanks(17), "Co-Sysops: ", kCoSysopHandles[0], ", ", kCoSysopHandles[1], ", ",
               kCoSysopHandles[2], ", ", kCoSysopHandles[3]}),
     3},
    {JoinText({Blanks(5), "Files: 2,400 MB in 31,500 files - demos, music, ANSI art, tools and source"}), 4},
    {JoinText({Blanks(9), "Networks: LampNet, Copperline, PixelWire, ModemMeshNet, ToneNet"}), 5},
    {JoinText({Blanks(9), "Doors: Star Haulers, Dungeon Dice, Moon Mining Co., Pixel Poker"}), 6},
    {JoinText({Blanks(26), "WHQ/Dist: Cobalt Owl, Static Ink"}), 7},
    {JoinText({"Intro by ", kIntroAuthor, " ", kIntroYear}), 9},
}};

// The layout the screen is designed for; a change to the board's facts must keep it.
static_assert(ExitLines[0].text.length == 63 && LeadingBlanks(ExitLines[0].text) == 20);
static_assert(ExitLines[1].text.length == 53 && LeadingBlanks(ExitLines[1].text) == 33);
static_assert(ExitLines[2].text.length == 66 && LeadingBlanks(ExitLines[2].text) == 17);
// The longest line ends in column 79, so on an 80-column screen its last character does not wrap
// the cursor.
static_assert(ExitLines[3].text.length == 79 && LeadingBlanks(ExitLines[3].text) == 5);
static_assert(ExitLines[4].text.length == 72 && LeadingBlanks(ExitLines[4].text) == 9);
static_assert(ExitLines[5].text.length == 72 && LeadingBlanks(ExitLines[5].text) == 9);
static_assert(ExitLines[6].text.length == 58 && LeadingBlanks(ExitLines[6].text) == 26);
static_assert(ExitLines[7].text.length == 19 && LeadingBlanks(ExitLines[7].text) == 0);
