// MODE50: 80 x 50 text, as a user would set it before running the program: mode 3, then
// the 8 x 8 font loaded into block 0 (INT 10h AX=1112h), which also sets the rows.
#include "tool.h"

int dos::Main() {
  tool::Video(0x0003);
  tool::Video(0x1112, 0x0000);
  return tool::Peek(0x0040, 0x0084) == 49 ? 0 : 1;
}
