// BBSINTRO.COM's own start: the FPU check before anything else, the data block's board,
// the break hooks, the console's and the kit's start-up (as the model's run-time starts
// them), then the program. Its end comes through pc::Halt.
#include "dos/dos_side.h"
#include "dos/start.h"
#include "intro/program/sequence.h"
#include "pc/dos.h"

int dos::Main() {
  if (!HaveFpu387()) {
    DosPrint("BBSINTRO needs a 387 maths coprocessor or a 486DX.\r\n$");
    return 1;
  }
  TakeBlockBoard();
  InstallBreakHooks();
  ConsoleStartup();
  MusicKitStartup();
  ProgramMain();
  pc::Halt(0);
}
