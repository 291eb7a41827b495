/*
 * Runs the show in order: music starts first, the frame loop runs between two fades, and text mode
 * returns before the music ends.
 */
#include "program/sequence.h"

#include "assets/song_image.h"
#include "pc/dos.h"
#include "program/starfield.h"
#include "vga/vga_services.h"

void ProgramMain() {
  InitVgaServices();

  pc::MusicPlay(SongImage.data(), SongImage.size(), 0);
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
