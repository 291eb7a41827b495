// One PC: it owns the clock and every hardware part, wires them together and routes
// ports and memory. Its event schedule keeps the retrace starts, timer ticks and
// scheduled input in time order, which run as virtual time passes inside hardware
// operations; its status poller answers the reads of 3DAh. Hosts create one and run a
// program on it; the program reaches it through the free functions of dos.h.
//
// Hosts see a small face of it: Run, input scheduled or arriving, observers of frames,
// sound and chip writes, and read-only snapshots. Observers are called from inside the
// program's own hardware access, so what they do to the machine is limited to input,
// which waits until they have returned. Tests see the parts read-only; dos.cpp reaches
// the run-time's console and music kit, whose calls the program makes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/clock.h"
#include "pc/console/console.h"
#include "pc/event_schedule.h"
#include "pc/keyboard/keyboard.h"
#include "pc/memory.h"
#include "pc/music/music_kit.h"
#include "pc/opl2/opl2.h"
#include "pc/status_poller.h"
#include "pc/timer/pit.h"
#include "pc/trace.h"
#include "pc/vga/frame.h"
#include "pc/vga/vga_adapter.h"

namespace pc {

enum class StartMode { kText25, kText50, kMode13h };

struct MachineConfig {
  StartMode start_mode = StartMode::kText25;
  std::string command = "BBSINTRO";          // shown at the DOS prompt at power-on
  std::vector<std::string> args;             // the program's command-line arguments
  std::optional<uint32_t> fixed_seed;        // instead of the time of day
  uint32_t time_of_day_centis = 0;           // hundredths of a second since midnight at power-on
};

// Thrown through the program when it ends (exit, break, or the host's time limit).
struct ProgramTermination {
  int exit_code;
};

using FrameObserver = std::function<void(const Frame& frame)>;
class FrameEvent;
// For observers that want a frame's picture only sometimes, or never (pacing, progress).
using FrameEventObserver = std::function<void(const FrameEvent& frame)>;
// The chip's samples (16-bit mono at Opl2::kSampleRateHz) in order, each exactly once.
using SoundSink = std::function<void(const int16_t* samples, size_t count)>;
// Every write to the chip's two ports, with its virtual time.
using ChipWriteObserver = std::function<void(Nanoseconds t, uint16_t port, uint8_t value)>;

// The machine is the owner that answers each part's services.
class Machine final : private Bios::Services,
                      private Console::Services,
                      private MusicKit::Services,
                      private StatusPoller::Services {
 public:
  static constexpr Nanoseconds kPortAccessNs = pc::kPortAccessNs;
  static constexpr uint16_t kInputStatusPort = 0x3DA;

  explicit Machine(MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- the run-time's parts whose calls the program makes: for dos.cpp, and tests of them ----
  Console& Con() { return console_; }
  MusicKit& Kit() { return kit_; }

  // ---- what the program's calls land on ----
  Nanoseconds Now() const override { return now_; }
  void PortOut(uint16_t port, uint8_t value) override;
  uint8_t PortIn(uint16_t port) {
    return port == kInputStatusPort ? ReadInputStatus() : ReadOtherPort(port);
  }
  // The 64 KiB from segment:0000: video memory from A000h up to the ROM at C000h,
  // conventional memory everywhere else.
  uint8_t* Window(uint16_t segment);
  void Int10h(Registers& regs) override;
  // Lets virtual time pass, running every event that falls due.
  void Advance(Nanoseconds duration) override;
  // Hundredths of a second since midnight of the time of day now, or the fixed seed.
  uint32_t TimeOfDaySeed() const;
  // Sets the interrupt 1Ch vector, as a program does through DOS, and returns the handler
  // it replaces (empty: the BIOS's bare return).
  Pit::TickHandler HookTick(Pit::TickHandler handler) { return pit_.Install(std::move(handler)); }
  // What the run-time does before the program's first line: the console's start-up mode
  // record, then the music kit's own start-up. Run calls it; so may a test of a part.
  void StartRunTime();

  // ---- what hosts use ----
  void SetTrace(Trace* trace) {
    trace_ = trace;
    poller_.Forget();
  }
  // Called at every retrace start, in the order added (both kinds in one order).
  void AddFrameObserver(FrameObserver observer);
  void AddFrameEventObserver(FrameEventObserver observer);
  // Sound is handed over after each frame's observers, and at the end of the run; with no
  // sink it is dropped.
  void AddSoundSink(SoundSink sink);
  void AddChipWriteObserver(ChipWriteObserver observer);
  void ScheduleKey(Nanoseconds at, uint8_t scan, uint8_t ascii);
  void ScheduleBreak(Nanoseconds at, int exit_code);
  // Ends the run at `at` the way a break does, without a break request in the trace.
  void ScheduleStop(Nanoseconds at, int exit_code);
  // Input arriving now. From inside an observer it waits until the observers of that
  // event have returned, then lands at the same virtual time. The key word 0000h is
  // Ctrl+Break, the one key that stores it.
  void PressKey(uint8_t scan, uint8_t ascii);
  void RequestBreak(int exit_code);
  // Runs a program from the run-time's start-up to its end and returns its exit code.
  // Every way out runs the exit procedures, which stop the music first.
  int Run(const std::function<void()>& program);

  // ---- read-only snapshots for hosts ----
  // What the monitor shows now.
  void Snapshot(Frame& frame) const;
  // The text page as text, whatever the mode.
  void TextSnapshot(Frame& frame) const;
  bool Graphics() const { return vga_.Graphics(); }
  uint8_t BiosVideoMode() const;
  int KeysWaiting() const { return keyboard_.Count(); }
  // The row the kit is playing, as from its first chip write: for marking where in the
  // song a chip write falls.
  HscPlayer::RowPlaying MusicRow() const { return kit_.Player().Row(); }
  int64_t SamplesRendered() const { return samples_rendered_; }
  // Whether the music was still playing when the run ended, so that the exit procedures
  // stopped it mid-note (a break, an end time) rather than the program before its end.
  bool MusicStoppedByTheEnd() const { return music_stopped_by_the_end_; }

  // ---- read-only parts, for tests ----
  const VgaAdapter& Vga() const { return vga_; }
  const Memory& Mem() const { return memory_; }
  const Pit& Timer() const { return pit_; }
  const Keyboard& Keys() const { return keyboard_; }

 private:
  using Input = EventSchedule::Input;
  void PowerOn();
  Trace* GetTrace() override { return trace_; }
  [[noreturn]] void EndProgram(int exit_code) override { throw ProgramTermination{exit_code}; }
  void CtrlBreak();
  uint8_t ReadInputStatus();
  // A read that is not quiet: traced, meeting an event, or in an ending program.
  [[gnu::noinline]] void FinishStatusRead(Nanoseconds first, Nanoseconds last_read, uint8_t status);
  [[gnu::noinline]] uint8_t ReadOtherPort(uint16_t port);
  Nanoseconds NextEventTime() const override { return schedule_.NextTime(); }
  bool EveryReadCounts() const override { return trace_ != nullptr || pending_exit_.has_value(); }
  void Schedule(const Input& input);
  // Advance with NextEventTime() already known as `due`: most accesses pass no event and
  // end no program, and time just moves on, inline.
  void AdvanceBefore(Nanoseconds duration, Nanoseconds due) {
    const Nanoseconds target = now_ + duration;
    if (!pending_exit_ && due > target) {
      now_ = std::max(now_, target);
      return;
    }
    RunEventsUntil(target);
  }
  [[gnu::noinline]] void RunEventsUntil(Nanoseconds target);
  void RunFrame(int64_t n);
  friend class FrameEvent;
  const Frame& TakeFrame(int64_t n, Nanoseconds t);
  void RunTick();
  void RunInput(const Input& input);
  void ApplyQueuedInput();
  void RenderAudio();
  void HandOverSound();
  void ThrowIfTerminating();
  void RunExitProcedures();

  MachineConfig config_;
  Nanoseconds now_ = 0;
  Memory memory_;
  VgaAdapter vga_;
  Bios bios_;
  Pit pit_;
  Keyboard keyboard_;
  Console console_;
  Opl2 opl2_;
  MusicKit kit_;
  EventSchedule schedule_;
  StatusPoller poller_;

  Trace* trace_ = nullptr;
  std::vector<FrameEventObserver> frame_observers_;
  std::vector<SoundSink> sound_sinks_;
  std::vector<ChipWriteObserver> chip_write_observers_;
  Frame frame_;
  bool frame_taken_ = false;  // frame_ holds the picture of the frame being observed
  bool in_observer_ = false;
  std::vector<Input> arrived_;  // input from observers, applied when they return
  bool terminating_ = false;
  bool music_stopped_by_the_end_ = false;
  std::optional<int> pending_exit_;

  std::vector<int16_t> audio_;
  int64_t samples_rendered_ = 0;
};

// A retrace start as its observers see it: the frame's index and time, and its picture on
// request. The picture is taken at the first request and shared by the frame's later
// observers; a frame none asks for costs no copy. Valid only during the observer call.
class FrameEvent {
 public:
  int64_t Index() const { return index_; }
  Nanoseconds Time() const { return time_ns_; }
  const Frame& Picture() const { return machine_.TakeFrame(index_, time_ns_); }

 private:
  friend class Machine;
  FrameEvent(Machine& machine, int64_t index, Nanoseconds time_ns)
      : machine_(machine), index_(index), time_ns_(time_ns) {}
  Machine& machine_;
  int64_t index_;
  Nanoseconds time_ns_;
};

// Wait loops read 3DAh millions of times a run: the poller answers, and a quiet read
// (no trace, no event due, no ending) costs the machine only the time it moves on.
inline uint8_t Machine::ReadInputStatus() {
  vga_.ResetAttributeFlipFlop();
  const Nanoseconds first = now_;
  const StatusPoller::Answer read = poller_.Read(first);
  if (read.quiet) [[likely]] {
    now_ = read.last_read + kPortAccessNs;
  } else {
    FinishStatusRead(first, read.last_read, read.status);
  }
  return read.status;
}

// The machine the free functions of dos.h act on.
Machine& CurrentMachine();
class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace pc
