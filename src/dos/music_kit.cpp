// The music kit on DOS, the same glue as the model's kit over the same player: MusicPlay
// hooks the BIOS's user timer tick (INT 1Ch) with a stub that calls HscPlayer::Tick and
// chains nothing; MusicStop puts the previous handler back. The program's own calls into
// the player run with interrupts off, so that a tick never sees the player half-changed.
#include "dos/dos_side.h"
#include "dos/start.h"
#include "pc/dos.h"
#include "pc/music/hsc_player.h"

namespace {
constexpr uint16_t kAddressPort = 0x388;
constexpr uint16_t kDataPort = 0x389;
// The chip needs 3.3 us after an index write and 23 us after a data write before the next
// write; a read of the status port takes about 0.84 us on the ISA bus.
constexpr int kReadsAfterIndex = 6;
constexpr int kReadsAfterData = 35;
constexpr uint8_t kTickVector = 0x1C;

class PortChip final : public pc::OplWriter {
 public:
  void WriteRegister(uint8_t reg, uint8_t value) override {
    pc::PortOut(kAddressPort, reg);
    for (int i = 0; i < kReadsAfterIndex; ++i) pc::PortIn(kAddressPort);
    pc::PortOut(kDataPort, value);
    for (int i = 0; i < kReadsAfterData; ++i) pc::PortIn(kAddressPort);
  }
};

constinit PortChip Chip;
constinit pc::HscPlayer Player;
dos::Vector Previous;
bool Installed = false;

// Saves and restores the interrupt flag around the program's own player calls.
class InterruptsOff {
 public:
  InterruptsOff() { asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags_) : : "memory"); }
  ~InterruptsOff() { asm volatile("pushl %0\n\tpopfl" : : "r"(flags_) : "memory", "cc"); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  uint32_t flags_;
};
}  // namespace

extern "C" {
void dos_tick_stub();
// Called from the stub only, on our own stack with DS = ES = SS = our segment.
[[gnu::used]] void dos_tick() { Player.Tick(Chip); }
// The tick's own stack: the interrupted code's SS:SP may be anyone's.
[[gnu::used]] alignas(4) uint8_t dos_tick_stack[1024];
}

// Registers saved, our segment loaded into DS, ES and SS, our stack, the tick, all back.
asm(R"(
        .text
dos_tick_stub:
        pushw %ds
        pushw %es
        pushal
        movw %cs, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ss, %bx
        movl %esp, %ecx
        movw %ax, %ss
        movl $dos_tick_stack + 1024, %esp
        pushl %ebx
        pushl %ecx
        cld
        calll dos_tick
        popl %ecx
        popl %ebx
        movw %bx, %ss
        movl %ecx, %esp
        popal
        popw %es
        popw %ds
        iretw
)");

namespace dos {

void MusicExit() {
  if (Installed) pc::MusicStop();
}

void MusicKitStartup() {
  // The kit's own switch: its credit line when the command line's last argument is
  // exactly "/#" (the same rule as the model's kit).
  static constexpr char kCreditLine[] = "HSC music kit - our own HSC-Tracker song player for the AdLib OPL2";
  const char* tail = CommandTail();
  size_t end = CommandTailLength();
  if (end > 126) end = 126;
  while (end > 0 && (tail[end - 1] == ' ' || tail[end - 1] == '\t' || tail[end - 1] == '\r')) --end;
  size_t start = end;
  while (start > 0 && tail[start - 1] != ' ' && tail[start - 1] != '\t') --start;
  if (end - start != 2 || tail[start] != '/' || tail[start + 1] != '#') return;
  pc::Write(reinterpret_cast<const uint8_t*>(kCreditLine), sizeof kCreditLine - 1);
  pc::WriteLn();
}

}  // namespace dos

namespace pc {

void MusicPlay(const uint8_t* song, size_t size, uint8_t options) {
  (void)options;  // option 0: the kit plays from the tick by itself, nothing else is offered
  InterruptsOff off;
  if (Installed) dos::SetVector(kTickVector, Previous);
  Player.Play(song, size, Chip);
  Previous = dos::GetVector(kTickVector);
  dos::SetVectorHere(kTickVector, dos_tick_stub);
  Installed = true;
}

void MusicFade() {
  InterruptsOff off;
  Player.Fade();
}

void MusicStop() {
  InterruptsOff off;
  if (Installed) {
    dos::SetVector(kTickVector, Previous);
    Installed = false;
  }
  if (Player.Playing()) Player.Stop(Chip);
}

void MusicStatus(MusicStatusBytes& block) {
  InterruptsOff off;
  const auto& status = Player.Status();
  for (size_t i = 0; i < block.size(); ++i) block[i] = status[i];
}

}  // namespace pc
