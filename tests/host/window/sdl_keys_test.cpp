// The PC keys of the window's keyboard: scan code and character as the BIOS puts them
// in its buffer, by the key's position and the Shift, Ctrl, Alt and lock state.
#include "host/window/sdl_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>

namespace host {
namespace {

// Each test is a table of key presses with the scan code and character expected for them, and
// ExpectKeys runs every row through PcKeyFor. A row either expects a key or, with kNothing as its
// scan, expects no value at all. The marker is negative because zero is a real answer: Ctrl+Break
// gives scan 0 and character 0, which differs from giving nothing.
constexpr int kNothing = -1;

struct KeyCase {
  SDL_Scancode code;
  Uint16 mod;
  int scan;  // kNothing: the key puts nothing in the buffer
  int ascii;
};

// Takes a pointer range so that tables of different lengths share one loop. A wrong scan code or
// character is reported and the loop goes on, but a missing key ends the whole table, since there
// is nothing to read from it.
void ExpectKeys(const KeyCase* begin, const KeyCase* end) {
  for (const KeyCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::Message() << SDL_GetScancodeName(c->code) << " mod " << std::hex << c->mod);
    // Only position and modifiers are filled in; the key symbol stays zero, so the answer cannot
    // come from the host's keyboard layout.
    SDL_Keysym key{};
    key.scancode = c->code;
    key.mod = c->mod;
    const std::optional<PcKey> pc = PcKeyFor(key);
    if (c->scan == kNothing) {
      // The message reads pc only when the check fails, which is just when it holds a value.
      EXPECT_FALSE(pc.has_value()) << "scan " << std::hex << int{pc->scan};
      continue;
    }
    ASSERT_TRUE(pc.has_value());
    // The braces widen the byte to int, so a failure prints a number and not a raw character.
    EXPECT_EQ(pc->scan, c->scan) << std::hex << "scan " << int{pc->scan};
    EXPECT_EQ(pc->ascii, c->ascii) << std::hex << "ascii " << int{pc->ascii};
  }
}

// Caps Lock and Shift cancel each other out, and Num Lock leaves letters alone. Ctrl gives the
// letter's place in the alphabet: Q is the 17th, 0x11, and Z the 26th, 0x1A. Alt keeps the scan
// code and clears the character.
TEST(PcKeyTest, LettersWithShiftCapsLockCtrlAndAlt) {
  const KeyCase cases[] = {
      {SDL_SCANCODE_A, KMOD_NONE, 0x1E, 'a'},   {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E, 'A'},
      {SDL_SCANCODE_A, KMOD_CAPS, 0x1E, 'A'},   {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1E, 'a'},
      {SDL_SCANCODE_A, KMOD_LCTRL, 0x1E, 0x01}, {SDL_SCANCODE_A, KMOD_LALT, 0x1E, 0x00},
      {SDL_SCANCODE_Q, KMOD_NONE, 0x10, 'q'},   {SDL_SCANCODE_Q, KMOD_RCTRL, 0x10, 0x11},
      {SDL_SCANCODE_M, KMOD_NONE, 0x32, 'm'},   {SDL_SCANCODE_N, KMOD_LSHIFT, 0x31, 'N'},
      {SDL_SCANCODE_Z, KMOD_NONE, 0x2C, 'z'},   {SDL_SCANCODE_Z, KMOD_LCTRL, 0x2C, 0x1A},
      {SDL_SCANCODE_P, KMOD_RALT, 0x19, 0x00},  {SDL_SCANCODE_L, KMOD_NUM, 0x26, 'l'},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

TEST(PcKeyTest, DigitsAndPunctuation) {
  // Ctrl keeps the low five bits of a character: '^' is 0x5E and gives 0x1E, '_' is 0x5F and gives
  // 0x1F. Ctrl+2 gives character 0 but still has a scan code, while Ctrl+1 and Ctrl+slash give
  // nothing. Alt moves the digit row to its own scan codes, from 0x78 for 1 to 0x81 for 0.
  const KeyCase cases[] = {
      {SDL_SCANCODE_1, KMOD_NONE, 0x02, '1'},
      {SDL_SCANCODE_1, KMOD_LSHIFT, 0x02, '!'},
      {SDL_SCANCODE_1, KMOD_LALT, 0x78, 0x00},
      {SDL_SCANCODE_1, KMOD_LCTRL, kNothing, 0},
      {SDL_SCANCODE_2, KMOD_LCTRL, 0x03, 0x00},
      {SDL_SCANCODE_6, KMOD_LSHIFT, 0x07, '^'},
      {SDL_SCANCODE_6, KMOD_LCTRL, 0x07, 0x1E},
      {SDL_SCANCODE_0, KMOD_NONE, 0x0B, '0'},
      {SDL_SCANCODE_0, KMOD_LSHIFT, 0x0B, ')'},
      {SDL_SCANCODE_0, KMOD_LALT, 0x81, 0x00},
      {SDL_SCANCODE_MINUS, KMOD_NONE, 0x0C, '-'},
      {SDL_SCANCODE_MINUS, KMOD_LSHIFT, 0x0C, '_'},
      {SDL_SCANCODE_MINUS, KMOD_LCTRL, 0x0C, 0x1F},
      {SDL_SCANCODE_EQUALS, KMOD_LSHIFT, 0x0D, '+'},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, 0x1A, 0x1B},
      {SDL_SCANCODE_RIGHTBRACKET, KMOD_LSHIFT, 0x1B, '}'},
      {SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, 0x2B, 0x1C},
      {SDL_SCANCODE_SEMICOLON, KMOD_LSHIFT, 0x27, ':'},
      {SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, 0x28, '"'},
      {SDL_SCANCODE_GRAVE, KMOD_NONE, 0x29, '`'},
      {SDL_SCANCODE_COMMA, KMOD_LSHIFT, 0x33, '<'},
      {SDL_SCANCODE_PERIOD, KMOD_NONE, 0x34, '.'},
      {SDL_SCANCODE_SLASH, KMOD_LSHIFT, 0x35, '?'},
      {SDL_SCANCODE_SLASH, KMOD_LCTRL, kNothing, 0},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

TEST(PcKeyTest, ControlKeysSpaceEnterTabAndEscape) {
  // Space ignores the modifiers. Tab changes its scan code with Ctrl and Alt, but with Shift it
  // keeps 0x0F and loses only its character, which is how a program tells Shift+Tab from Tab.
  const KeyCase cases[] = {
      {SDL_SCANCODE_SPACE, KMOD_NONE, 0x39, ' '},      {SDL_SCANCODE_SPACE, KMOD_LSHIFT, 0x39, ' '},
      {SDL_SCANCODE_SPACE, KMOD_LCTRL, 0x39, ' '},     {SDL_SCANCODE_SPACE, KMOD_LALT, 0x39, ' '},
      {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C, 0x0D},    {SDL_SCANCODE_RETURN, KMOD_LCTRL, 0x1C, 0x0A},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C, 0x0D},  {SDL_SCANCODE_RETURN, KMOD_LALT, 0x1C, 0x00},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E, 0x08}, {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0x0E, 0x7F},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x01, 0x1B},    {SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, 0x01, 0x1B},
      {SDL_SCANCODE_TAB, KMOD_NONE, 0x0F, 0x09},       {SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F, 0x00},
      {SDL_SCANCODE_TAB, KMOD_LCTRL, 0x94, 0x00},      {SDL_SCANCODE_TAB, KMOD_LALT, 0xA5, 0x00},
      // Ctrl+Break is the word 0000h; Pause alone, or with Alt, puts nothing in the buffer.
      {SDL_SCANCODE_PAUSE, KMOD_LCTRL, 0x00, 0x00},    {SDL_SCANCODE_PAUSE, KMOD_RCTRL, 0x00, 0x00},
      {SDL_SCANCODE_PAUSE, KMOD_NONE, kNothing, 0},    {SDL_SCANCODE_PAUSE, KMOD_LCTRL | KMOD_LALT, kNothing, 0},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

// Keys without a character: the scan code alone, a different one per modifier.
TEST(PcKeyTest, FunctionAndCursorKeysGiveScanCodesOnly) {
  // F1 to F10 move by a fixed step per modifier: 0x19 for Shift, 0x23 for Ctrl, 0x2D for Alt, so
  // F10 at 0x44 becomes 0x5D, 0x67 and 0x71. F11 and F12 do not continue that run and need codes
  // of their own. Shift leaves the cursor keys unchanged.
  const KeyCase cases[] = {
      {SDL_SCANCODE_F1, KMOD_NONE, 0x3B, 0},      {SDL_SCANCODE_F1, KMOD_LSHIFT, 0x54, 0},
      {SDL_SCANCODE_F1, KMOD_LCTRL, 0x5E, 0},     {SDL_SCANCODE_F1, KMOD_LALT, 0x68, 0},
      {SDL_SCANCODE_F10, KMOD_NONE, 0x44, 0},     {SDL_SCANCODE_F10, KMOD_LSHIFT, 0x5D, 0},
      {SDL_SCANCODE_F10, KMOD_LCTRL, 0x67, 0},    {SDL_SCANCODE_F10, KMOD_LALT, 0x71, 0},
      {SDL_SCANCODE_F11, KMOD_NONE, 0x85, 0},     {SDL_SCANCODE_F12, KMOD_LALT, 0x8C, 0},
      {SDL_SCANCODE_UP, KMOD_NONE, 0x48, 0},      {SDL_SCANCODE_UP, KMOD_LSHIFT, 0x48, 0},
      {SDL_SCANCODE_UP, KMOD_LCTRL, 0x8D, 0},     {SDL_SCANCODE_UP, KMOD_LALT, 0x98, 0},
      {SDL_SCANCODE_LEFT, KMOD_LCTRL, 0x73, 0},   {SDL_SCANCODE_RIGHT, KMOD_LCTRL, 0x74, 0},
      {SDL_SCANCODE_HOME, KMOD_LCTRL, 0x77, 0},   {SDL_SCANCODE_END, KMOD_LCTRL, 0x75, 0},
      {SDL_SCANCODE_PAGEUP, KMOD_LCTRL, 0x84, 0}, {SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, 0x76, 0},
      {SDL_SCANCODE_DOWN, KMOD_NONE, 0x50, 0},    {SDL_SCANCODE_INSERT, KMOD_NONE, 0x52, 0},
      {SDL_SCANCODE_DELETE, KMOD_NONE, 0x53, 0},  {SDL_SCANCODE_DELETE, KMOD_LALT, 0xA3, 0},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

// The keypad: digits with Num Lock (Shift inverts it), the cursor keys without.
TEST(PcKeyTest, KeypadFollowsNumLock) {
  // Ctrl+7 gives 0x77, the same as Ctrl+Home. The 5 has no cursor meaning, yet without Num Lock it
  // still gives its scan code with character 0. The star and minus rows show that the operator
  // keys keep their characters with Num Lock off.
  const KeyCase cases[] = {
      {SDL_SCANCODE_KP_7, KMOD_NUM, 0x47, '7'},
      {SDL_SCANCODE_KP_7, KMOD_NONE, 0x47, 0},
      {SDL_SCANCODE_KP_7, KMOD_NUM | KMOD_LSHIFT, 0x47, 0},
      {SDL_SCANCODE_KP_7, KMOD_LSHIFT, 0x47, '7'},
      {SDL_SCANCODE_KP_7, KMOD_LCTRL, 0x77, 0},
      {SDL_SCANCODE_KP_5, KMOD_NUM, 0x4C, '5'},
      {SDL_SCANCODE_KP_5, KMOD_NONE, 0x4C, 0},
      {SDL_SCANCODE_KP_0, KMOD_NUM, 0x52, '0'},
      {SDL_SCANCODE_KP_0, KMOD_NONE, 0x52, 0},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x53, '.'},
      {SDL_SCANCODE_KP_2, KMOD_NONE, 0x50, 0},
      {SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, 0x37, '*'},
      {SDL_SCANCODE_KP_MINUS, KMOD_NONE, 0x4A, '-'},
      {SDL_SCANCODE_KP_PLUS, KMOD_NUM, 0x4E, '+'},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

TEST(PcKeyTest, ModifiersLocksAndKeysThePcLacksGiveNothing) {
  // The modifier and lock rows carry their own flag in mod, as if already in force, and must still
  // give no value.
  const KeyCase cases[] = {
      {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, kNothing, 0}, {SDL_SCANCODE_RCTRL, KMOD_RCTRL, kNothing, 0},
      {SDL_SCANCODE_LALT, KMOD_LALT, kNothing, 0},     {SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, kNothing, 0},
      {SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM, kNothing, 0}, {SDL_SCANCODE_LGUI, KMOD_LGUI, kNothing, 0},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, kNothing, 0}, {SDL_SCANCODE_F13, KMOD_NONE, kNothing, 0},
      {SDL_SCANCODE_APPLICATION, KMOD_NONE, kNothing, 0},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace host
