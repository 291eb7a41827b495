// Hiding and showing the text cursor through the BIOS cursor-type service.
#pragma once

#include <cstdint>

// 0 hides the cursor, 1 shows it as a one-line cursor on scan line 8; anything else is
// ignored. The shape in use before is neither saved nor restored.
void SetCursorShape(uint8_t show);
