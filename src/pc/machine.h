// One PC: it owns the clock and every hardware part, routes ports and memory, and runs
// the events (retrace starts, timer ticks, scheduled keys and breaks) in time order as
// virtual time passes inside hardware operations. Hosts create one and run a program
// on it; the program reaches it through the free functions of dos.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/music_kit.h"
#include "pc/opl2.h"
#include "pc/pit.h"
#include "pc/trace.h"
#include "pc/vga_adapter.h"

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

// The machine is the owner that answers each part's services.
class Machine final : private Bios::Services, private Console::Services, private MusicKit::Services {
 public:
  static constexpr Nanoseconds kPortAccessNs = 1000;  // one ISA I/O cycle, about 1 us

  explicit Machine(MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- parts ----
  VgaAdapter& Vga() { return vga_; }
  Memory& Mem() { return memory_; }
  const Memory& Mem() const { return memory_; }
  Pit& Timer() { return pit_; }
  Keyboard& Keys() { return keyboard_; }
  Console& Con() { return console_; }
  MusicKit& Kit() { return kit_; }
  Opl2& Chip() { return opl2_; }
  const MachineConfig& Config() const { return config_; }

  // ---- what the program's calls land on ----
  Nanoseconds Now() const override { return now_; }
  void PortOut(uint16_t port, uint8_t value) override;
  uint8_t PortIn(uint16_t port);
  // The 64 KiB from segment:0000: video memory from A000h up to the ROM at C000h,
  // conventional memory everywhere else.
  uint8_t* Window(uint16_t segment);
  void Int10h(Registers& regs) override;
  // Lets virtual time pass, running every event that falls due.
  void Advance(Nanoseconds duration) override;
  uint32_t TimeOfDaySeed() const;
  Trace* GetTrace() override { return trace_; }

  // ---- what hosts use ----
  void SetTrace(Trace* trace) { trace_ = trace; }
  void SetFrameSink(std::function<void(const Frame&)> sink) { frame_sink_ = std::move(sink); }
  void ScheduleKey(Nanoseconds at, uint8_t scan, uint8_t ascii);
  void ScheduleBreak(Nanoseconds at, int exit_code);
  // Ends the run at `at` the way a break does, without a break request in the trace.
  void ScheduleStop(Nanoseconds at, int exit_code);
  // Input arriving now (from a frame sink, for example).
  void PressKey(uint8_t scan, uint8_t ascii);
  void RequestBreak(int exit_code);
  // Renders the chip up to now; the samples wait in Audio() until taken.
  void RenderAudio();
  std::vector<int16_t>& Audio() { return audio_; }
  int64_t SamplesRendered() const { return samples_rendered_; }
  // Runs a program from the run-time's start-up to its end and returns its exit code.
  // Every way out runs the exit procedures, which stop the music first.
  int Run(const std::function<void()>& program);

 private:
  struct Input {
    Nanoseconds at;
    bool is_break;
    bool announced;  // a break request the trace shows
    uint8_t scan, ascii;
    int exit_code;
  };
  void PowerOn();
  void Schedule(const Input& input);
  Nanoseconds NextEventTime() const;
  Nanoseconds NextFrameTime() const;
  void RunFrame(int64_t n);
  void RunTick();
  void RunInput(const Input& input);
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

  Trace* trace_ = nullptr;
  std::function<void(const Frame&)> frame_sink_;
  Frame frame_;
  int64_t next_frame_ = 0;
  // Times of the next frame and tick, recomputed only when they change.
  mutable Nanoseconds next_frame_time_ = -1;
  mutable uint64_t next_frame_version_ = ~uint64_t{0};
  mutable int64_t next_frame_for_ = -1;
  Nanoseconds next_tick_time_ = 0;
  std::vector<Input> inputs_;  // sorted by time
  size_t next_input_ = 0;
  bool in_tick_ = false;
  bool in_frame_sink_ = false;
  bool terminating_ = false;
  std::optional<int> pending_exit_;

  // Polling of the status register: the last read, to skip ahead through a wait loop.
  bool last_was_status_read_ = false;
  uint8_t last_status_ = 0;

  std::vector<int16_t> audio_;
  int64_t samples_rendered_ = 0;
};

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
