// The BIOS keyboard buffer: 16 slots of which 15 can hold keys, keys kept in the order they
// came, modifier keys alone storing nothing, and Ctrl-Break leaving the single word 0000h.
#include "pc/keyboard/keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pc {
namespace {

uint16_t Word(uint8_t scan, uint8_t ascii) { return static_cast<uint16_t>(scan << 8 | ascii); }

TEST(KeyboardTest, FifteenKeysFitAndTheSixteenthIsLost) {
  Keyboard keys;
  // Scan codes 10h-19h and 1Eh-22h: the letter rows, clear of Ctrl at 1Dh.
  auto scan = [](int i) { return static_cast<uint8_t>(i < 10 ? 0x10 + i : 0x14 + i); };
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(keys.Press(scan(i), static_cast<uint8_t>('a' + i))) << i;
  EXPECT_EQ(keys.Count(), 15);
  EXPECT_FALSE(keys.Press(0x39, ' '));
  EXPECT_EQ(keys.Count(), 15);
  // Order is kept and the lost key never shows up.
  for (int i = 0; i < 15; ++i) ASSERT_EQ(keys.Waiting(i), Word(scan(i), static_cast<uint8_t>('a' + i))) << i;
}

TEST(KeyboardTest, ModifierKeysAloneAddNothing) {
  struct Case {
    const char* name;
    uint8_t scan;
  };
  const Case modifiers[] = {{"ctrl", 0x1D},      {"left shift", 0x2A}, {"right shift", 0x36}, {"alt", 0x38},
                            {"caps lock", 0x3A}, {"num lock", 0x45},   {"scroll lock", 0x46}};
  Keyboard keys;
  for (const Case& c : modifiers) {
    EXPECT_FALSE(keys.Press(c.scan, 0)) << c.name;
    EXPECT_FALSE(keys.Pending()) << c.name;
  }
  // Keys next to them in the scan code table do count, Insert among them.
  for (int scan : {0x1C, 0x1E, 0x29, 0x2B, 0x37, 0x39, 0x3B, 0x47, 0x52}) {
    EXPECT_TRUE(keys.Press(static_cast<uint8_t>(scan), 0)) << std::hex << scan;
  }
  EXPECT_EQ(keys.Count(), 9);
}

TEST(KeyboardTest, CtrlBreakLeavesOneZeroWord) {
  Keyboard keys;
  for (int i = 0; i < 5; ++i) keys.Press(0x1E, 'a');
  keys.CtrlBreak();
  EXPECT_TRUE(keys.Pending());
  EXPECT_EQ(keys.Count(), 1);
  EXPECT_EQ(keys.Waiting(0), 0x0000);
  // The buffer works on as before: 14 more keys fit behind the break word.
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(keys.Press(0x30, 'b')) << i;
  EXPECT_FALSE(keys.Press(0x30, 'b'));
  EXPECT_EQ(keys.Waiting(0), 0x0000);
  EXPECT_EQ(keys.Waiting(1), Word(0x30, 'b'));

  // On a full buffer too.
  Keyboard full;
  for (int i = 0; i < 15; ++i) full.Press(0x1E, 'a');
  full.CtrlBreak();
  EXPECT_EQ(full.Count(), 1);
  EXPECT_EQ(full.Waiting(0), 0x0000);
}

}  // namespace
}  // namespace pc
