// The program's end: the exit procedures (the music stopped and its tick vector put
// back, then the break vectors), then DOS's exit with the code.
#include "dos/dos_side.h"
#include "dos/start.h"
#include "pc/dos.h"

namespace pc {

void Halt(int exit_code) {
  dos::MusicExit();
  dos::RemoveBreakHooks();
  dos::Exit(static_cast<uint8_t>(exit_code));
}

}  // namespace pc
