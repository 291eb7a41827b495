#include "intro/program/sequence.h"

#include "intro/assets/advertised_board.h"
#include "intro/effects/sine_scroller.h"
#include "pc/dos.h"
#include "intro/program/starfield.h"
#include "intro/textscreen/cursor_shape.h"
#include "intro/textscreen/type_on.h"
#include "intro/vga/vga_services.h"

namespace {
// The kit plays from the timer tick by itself; the program never polls it.
constexpr uint8_t kMusicOptions = 0;
constexpr uint16_t kFinalPauseMs = 3000;
}  // namespace

void ProgramMain() {
  // This program's own unit start-up (the console and the music kit start before it).
  InitVgaServices();

  pc::MusicPlay(Board.song, Board.song_size, kMusicOptions);
  FadeToBlack(0, 255);
  SetMode13h();
  InitStarfield();
  GetRomFont();
  InitScroller();
  RunFrameLoop();
  FadeToBlack(0, 255);
  pc::TextMode(pc::StartupTextMode());
  SetCursorShape(0);
  for (uint8_t i = 0; i < Board.exit_line_count; ++i) TypeOnLine(Board.exit_lines[i].text, Board.exit_lines[i].row);
  pc::MusicFade();
  pc::Delay(kFinalPauseMs);
  pc::MusicStop();
  SetCursorShape(1);
  pc::Halt(0);
}
