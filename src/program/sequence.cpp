#include "program/sequence.h"

#include "pc/dos.h"
#include "program/starfield.h"
#include "vga/vga_services.h"

void ProgramMain() {
  InitVgaServices();

  pc::MusicPlay(nullptr, 0, 0);  // the song image comes with the music
  FadeToBlack(0, 255);
  SetMode13h();
  InitStarfield();
  RunFrameLoop();
  FadeToBlack(0, 255);
  pc::TextMode(pc::StartupTextMode());
  pc::MusicFade();
  pc::Delay(3000);
  pc::MusicStop();
  pc::Halt(0);
}
