// One PC: it owns the clock and every hardware part, routes ports and memory, and runs
// the events (retrace starts, timer ticks, scheduled keys and breaks) in time order as
// virtual time passes inside hardware operations. Hosts create one and run a program
// on it; the program reaches it through the free functions of dos.h.
//
// Hosts see a small face of it: Run, input scheduled or arriving, observers of frames,
// sound and chip writes, and read-only snapshots. Observers are called from inside the
// program's own hardware access, so what they do to the machine is limited to input,
// which waits until they have returned.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/clock.h"
#include "pc/console/console.h"
#include "pc/vga/frame.h"
#include "pc/keyboard/keyboard.h"
#include "pc/memory.h"
#include "pc/music/music_kit.h"
#include "pc/opl2/opl2.h"
#include "pc/timer/pit.h"
#include "pc/trace.h"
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

// Where the music kit's player is in its song.
struct MusicPosition {
  bool playing = false;
  uint8_t order_position = 0;  // of the row played last
  uint8_t row = 0;             // 0..63
  uint8_t passes = 0;          // passes through the song completed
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
class Machine final : private Bios::Services, private Console::Services, private MusicKit::Services {
 public:
  static constexpr Nanoseconds kPortAccessNs = 1000;  // one ISA I/O cycle, about 1 us
  static constexpr uint16_t kInputStatusPort = 0x3DA;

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
  uint8_t PortIn(uint16_t port) {
    return port == kInputStatusPort ? ReadInputStatus() : ReadOtherPort(port);
  }
  // The 64 KiB from segment:0000: video memory from A000h up to the ROM at C000h,
  // conventional memory everywhere else.
  uint8_t* Window(uint16_t segment);
  void Int10h(Registers& regs) override;
  // Lets virtual time pass, running every event that falls due.
  void Advance(Nanoseconds duration) override;
  uint32_t TimeOfDaySeed() const;
  Trace* GetTrace() override { return trace_; }

  // ---- what hosts use ----
  void SetTrace(Trace* trace) {
    trace_ = trace;
    ForgetPollSpan();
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
  // event have returned, then lands at the same virtual time.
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
  MusicPosition Music() const;
  // The row the kit is playing, as from its first chip write (Music() shows it once the
  // tick is over): for marking where in the song a chip write falls.
  HscPlayer::RowPlaying MusicRow() const { return kit_.Player().Row(); }
  int64_t SamplesRendered() const { return samples_rendered_; }

 private:
  struct Input {
    Nanoseconds at;
    bool is_break;
    bool announced;  // a break request the trace shows
    uint8_t scan, ascii;
    int exit_code;
  };
  void PowerOn();
  uint8_t ReadInputStatus();
  [[gnu::noinline]] uint8_t ReadInputStatusGeneral();
  // Keeps the frame of t and the next event's time for the polling; the span of t, or
  // null where none may be kept (a trace counts every read; an ending program must end).
  [[gnu::noinline]] const Nanoseconds* KeepPollSpan(Nanoseconds t);
  void ForgetPollSpan() { poll_span_ = poll_frame_.Nowhere(); }
  [[gnu::noinline]] uint8_t ReadOtherPort(uint16_t port);
  void Schedule(const Input& input);
  // Asked at every port access, so it is kept: it can change only when an event runs, a
  // tick's hook starts or ends, input is scheduled, or the raster schedule changes (its
  // version).
  Nanoseconds NextEventTime() const {
    if (next_event_version_ != vga_.Timing().Version()) RefreshNextEventTime();
    return next_event_time_;
  }
  [[gnu::noinline]] void RefreshNextEventTime() const;
  void EventsChanged() {
    next_event_version_ = ~uint64_t{0};
    ForgetPollSpan();
  }
  Nanoseconds NextFrameTime() const {
    if (next_frame_for_ != next_frame_ || next_frame_version_ != vga_.Timing().Version()) RefreshNextFrameTime();
    return next_frame_time_;
  }
  [[gnu::noinline]] void RefreshNextFrameTime() const;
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

  Trace* trace_ = nullptr;
  std::vector<FrameEventObserver> frame_observers_;
  std::vector<SoundSink> sound_sinks_;
  std::vector<ChipWriteObserver> chip_write_observers_;
  Frame frame_;
  bool frame_taken_ = false;  // frame_ holds the picture of the frame being observed
  int64_t next_frame_ = 0;
  // Times of the next frame and tick, recomputed only when they change.
  mutable Nanoseconds next_frame_time_ = -1;
  mutable uint64_t next_frame_version_ = ~uint64_t{0};
  mutable int64_t next_frame_for_ = -1;
  Nanoseconds next_tick_time_ = 0;
  mutable Nanoseconds next_event_time_ = 0;
  mutable uint64_t next_event_version_ = ~uint64_t{0};  // none kept
  std::vector<Input> inputs_;  // sorted by time
  size_t next_input_ = 0;
  bool in_tick_ = false;
  bool in_observer_ = false;
  std::vector<Input> arrived_;  // input from observers, applied when they return
  bool terminating_ = false;
  std::optional<int> pending_exit_;

  // Polling of the status register, to skip ahead through a wait loop: the value the last
  // access read when it was a status read, else kNoStatusRead (one word, one comparison).
  static constexpr int64_t kNoStatusRead = -1;
  int64_t last_status_read_ = kNoStatusRead;
  // The polling's frame with its spans cut at the next event, the span read last, and that
  // event's time. The span is forgotten whenever the events change, as they do when one
  // runs, so time never passes poll_due_ while a span is kept. A mode set changes nothing
  // before the next retrace start, itself an event; the frame is taken again once the
  // raster schedule has changed.
  FrameSpans poll_frame_;
  const Nanoseconds* poll_span_ = poll_frame_.Nowhere();
  Nanoseconds poll_due_ = 0;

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

// Wait loops read 3DAh millions of times a run. Untraced, a read is answered from the
// span of the frame the machine keeps, so the common read costs one comparison; with a
// trace, or where no span can be kept, the general read answers.
inline uint8_t Machine::ReadInputStatus() {
  vga_.ResetAttributeFlipFlop();
  Nanoseconds t = now_;
  const Nanoseconds* span = poll_span_;
  if (t >= *span) [[unlikely]] {
    // Polling walks the frame span by span, so past the end of the span read last, a read
    // mostly lands in the next one. That span ended at a status change, not at the next
    // event: time past that would have run it, and made the machine forget the span.
    ++span;
    if (t >= *span) {
      span = KeepPollSpan(t);
      if (span == nullptr) return ReadInputStatusGeneral();
    }
    poll_span_ = span;
  }
  const int64_t status = FrameSpans::StatusOf(span);
  // A second identical read of the status register is a wait loop: skip the reads that
  // would see the same value, up to the last one before the span ends (no span reaches
  // past the next event). It ends less than a frame away, so the distance fits 32 bits.
  if (last_status_read_ == status) {
    const uint32_t left = static_cast<uint32_t>(*span - 1 - t);
    constexpr uint32_t kAccess = static_cast<uint32_t>(kPortAccessNs);
    t += static_cast<Nanoseconds>(left / kAccess * kAccess);
  }
  last_status_read_ = status;
  if (t + kPortAccessNs < poll_due_) {
    now_ = t + kPortAccessNs;
  } else {
    now_ = t;
    RunEventsUntil(t + kPortAccessNs);
  }
  return static_cast<uint8_t>(status);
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
