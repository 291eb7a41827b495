/*
 * Runs a program against simulated hardware whose clock moves only when the program touches it.
 * Each port access does its work and then advances time, and the events passed on the way run
 * inside that access: frames, input and timer ticks, some of which call back into hosts or the
 * program. Flags for being in an observer, in a tick or already ending decide when input is
 * applied and when a pending exit may be thrown. Run wraps it all, from start-up to the last
 * sound.
 */
#include "pc/machine.h"

#include <algorithm>

namespace pc {

namespace {
Machine* g_current = nullptr;
constexpr uint32_t kCentisPerDay = 8'640'000;
}  // namespace

Machine& CurrentMachine() { return *g_current; }
// Scopes nest: each remembers the machine that was current before it and puts it back, also when
// an exception unwinds.
MachineScope::MachineScope(Machine& machine) : previous_(g_current) { g_current = &machine; }
MachineScope::~MachineScope() { g_current = previous_; }

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      bios_(*this, vga_, memory_),
      console_(*this, vga_, memory_, keyboard_),
      kit_(*this, console_, pit_),
      schedule_(vga_.Timing()),
      poller_(*this, vga_.Timing()) {
  PowerOn();
}

// The PC as the program finds it: the DOS prompt with the command just typed, the
// cursor on the line below.
void Machine::PowerOn() {
  bios_.InstallRom();
  if (config_.start_mode == StartMode::kMode13h) {
    // Assigned in place, because the schedule holds a reference to this timing object and notices
    // changes through it.
    vga_.Timing() = VgaTiming(kRasterMode13h);
    bios_.SetMode(0x13);
    return;
  }
  bios_.SetMode(0x03);
  if (config_.start_mode == StartMode::kText50) bios_.LoadRomFont8x8();
  std::string prompt = "C:\\>" + config_.command;
  for (const std::string& arg : config_.args) prompt += " " + arg;
  uint8_t* text = vga_.TextMemory();
  // A cell is a character byte and then an attribute byte, so character i goes to byte 2i and the
  // colours stay as the mode set left them. A prompt longer than one row of 80 is cut.
  for (size_t i = 0; i < prompt.size() && i < 80; ++i) text[2 * i] = static_cast<uint8_t>(prompt[i]);
  bios_.SetCursorPosition(0, 1, 0);
}

uint8_t* Machine::Window(uint16_t segment) {
  const uint32_t linear = Memory::Linear(segment, 0);
  // Only the segment's start decides, not the offset the caller adds later. With the window based
  // at A0000h, segment B800h is linear B8000h and so byte 18000h of video memory.
  if (linear >= VgaAdapter::kWindowBase && linear < VgaAdapter::kWindowEnd) {
    return vga_.Memory() + (linear - VgaAdapter::kWindowBase);
  }
  return memory_.At(linear);
}

void Machine::Int10h(Registers& regs) {
  poller_.EndWaitLoop();
  if (trace_ != nullptr) trace_->Bios(now_, regs);
  bios_.Int10h(regs);
  // Lets a pending break end the program here even if the BIOS call passed no time.
  ThrowIfTerminating();
}

void Machine::PortOut(uint16_t port, uint8_t value) {
  poller_.EndWaitLoop();
  if (trace_ != nullptr) trace_->PortOut(now_, port, value);
  if (port == Opl2::kAddressPort || port == Opl2::kDataPort) {
    RenderAudio();  // every write lands on its own sample
    for (const ChipWriteObserver& observer : chip_write_observers_) observer(now_, port, value);
    if (port == Opl2::kAddressPort) opl2_.WriteAddress(value);
    else opl2_.WriteData(value);
  } else if (vga_.HandlesPort(port)) {
    vga_.PortWrite(port, value);
  }
  // Time passes after the write, so events falling within this access already see the new value.
  Advance(kPortAccessNs);
}

uint8_t Machine::ReadOtherPort(uint16_t port) {
  // A port that no part answers reads as FFh.
  uint8_t value = 0xFF;
  if (port == Opl2::kAddressPort) {
    RenderAudio();
    value = opl2_.ReadStatus();
  } else if (vga_.HandlesPort(port)) {
    value = vga_.PortRead(port);
  }
  poller_.EndWaitLoop();
  if (trace_ != nullptr) trace_->PortIn(now_, port, value, 1);
  Advance(kPortAccessNs);
  return value;
}

void Machine::FinishStatusRead(Nanoseconds first, Nanoseconds last_read, uint8_t status) {
  if (trace_ != nullptr) {
    // Counts both ends: a last read three access times after the first makes 3 + 1 = 4 reads,
    // traced as one entry.
    const uint64_t reads = static_cast<uint64_t>((last_read - first) / kPortAccessNs) + 1;
    trace_->PortIn(first, kInputStatusPort, status, reads);
  }
  // Jumps to the start of the last read, then lets that one access pass normally so that events
  // due within it run.
  now_ = last_read;
  AdvanceBefore(kPortAccessNs, NextEventTime());
}

void Machine::Advance(Nanoseconds duration) { AdvanceBefore(duration, NextEventTime()); }

void Machine::RunEventsUntil(Nanoseconds target) {
  for (;;) {
    const Nanoseconds next = schedule_.NextTime();
    // An event exactly at the target still runs; only later ones wait.
    if (next > target) break;
    // An event can be overdue, for example a tick held back by a long hook. With the clock at 500
    // and the event at 300, it runs at 500, as time never goes back.
    now_ = std::max(now_, next);
    switch (schedule_.Next()) {
      case EventSchedule::Event::kRetraceStart: RunFrame(schedule_.TakeRetraceStart()); break;
      case EventSchedule::Event::kInput: RunInput(schedule_.TakeInput()); break;
      case EventSchedule::Event::kTick: RunTick(); break;
    }
    // A break ends a long wait (a pause, say) where it comes, not at the wait's end.
    if (pending_exit_) ThrowIfTerminating();
  }
  // A tick hook may access hardware and so run this loop again inside itself, leaving the clock
  // beyond this call's target.
  now_ = std::max(now_, target);
  ThrowIfTerminating();
}

void Machine::RunFrame(int64_t n) {
  poller_.Forget();
  if (trace_ != nullptr) trace_->Frame(now_, n, vga_.Graphics() ? 0x13 : memory_.Byte(0x40, bda::kVideoMode));
  in_observer_ = true;
  if (!frame_observers_.empty()) {
    // Makes the first request for this frame's picture take a new one instead of returning the
    // last frame's.
    frame_taken_ = false;
    const FrameEvent event(*this, n, now_);
    for (const FrameEventObserver& observer : frame_observers_) observer(event);
  }
  HandOverSound();
  in_observer_ = false;
  // Must follow the clearing of in_observer_, or the input would just be queued again.
  ApplyQueuedInput();
}

// Observers change nothing the picture shows (their input waits), so a picture taken at the
// first request is the one the retrace start saw.
const Frame& Machine::TakeFrame(int64_t n, Nanoseconds t) {
  if (!frame_taken_) {
    vga_.Snapshot(frame_, n, t);
    frame_taken_ = true;
  }
  return frame_;
}

void Machine::HandOverSound() {
  if (!sound_sinks_.empty()) {
    // With no sink nothing is rendered here; the samples are made at the next chip access and then
    // dropped by the clear below.
    RenderAudio();
    for (const SoundSink& sink : sound_sinks_) sink(audio_.data(), audio_.size());
  }
  audio_.clear();
}

void Machine::ApplyQueuedInput() {
  // Taken out first: applying input may trace, never observe, but stay safe on re-entry.
  std::vector<Input> arrived;
  arrived.swap(arrived_);
  for (const Input& input : arrived) RunInput(input);
}

void Machine::RunTick() {
  const int64_t n = schedule_.TakeTick();
  poller_.Forget();
  if (trace_ != nullptr) trace_->Tick(now_, n);
  // The BIOS counts the tick of the day, then calls the 1Ch hook.
  uint32_t ticks = static_cast<uint32_t>(memory_.Word(0x40, bda::kTickCount)) |
                   static_cast<uint32_t>(memory_.Word(0x40, bda::kTickCount + 2)) << 16;
  // The count runs from 0 to kTicksPerDay - 1 and then restarts at 0; a larger value that a
  // program stored also goes to 0.
  ticks = ticks + 1 >= kTicksPerDay ? 0 : ticks + 1;
  memory_.SetWord(0x40, bda::kTickCount, static_cast<uint16_t>(ticks & 0xFFFF));
  memory_.SetWord(0x40, bda::kTickCount + 2, static_cast<uint16_t>(ticks >> 16));
  poller_.EndWaitLoop();
  // The hook may access ports, which runs frames and input inside it. Further ticks and the exit
  // of a break are held until TickHookReturned.
  pit_.RunHook();
  schedule_.TickHookReturned();
  poller_.Forget();
}

void Machine::RunInput(const Input& input) {
  poller_.Forget();
  if (input.is_break && input.announced) {
    RequestBreak(input.exit_code);
  } else if (input.is_break) {
    // The first exit code asked for stays; later breaks and stops don't replace it.
    if (!pending_exit_) pending_exit_ = input.exit_code;
  } else {
    PressKey(input.scan, input.ascii);
  }
}

void Machine::Schedule(const Input& input) {
  schedule_.Add(input);
  poller_.Forget();
}

void Machine::ScheduleKey(Nanoseconds at, uint8_t scan, uint8_t ascii) { Schedule({at, false, false, scan, ascii, 0}); }
void Machine::ScheduleBreak(Nanoseconds at, int exit_code) { Schedule({at, true, true, 0, 0, exit_code}); }
void Machine::ScheduleStop(Nanoseconds at, int exit_code) { Schedule({at, true, false, 0, 0, exit_code}); }

void Machine::AddFrameObserver(FrameObserver observer) {
  // Asks for the picture at every frame, so one such observer is enough to make each frame cost a
  // snapshot.
  frame_observers_.push_back([observer = std::move(observer)](const FrameEvent& frame) { observer(frame.Picture()); });
}
void Machine::AddFrameEventObserver(FrameEventObserver observer) { frame_observers_.push_back(std::move(observer)); }
void Machine::AddSoundSink(SoundSink sink) { sound_sinks_.push_back(std::move(sink)); }
void Machine::AddChipWriteObserver(ChipWriteObserver observer) {
  chip_write_observers_.push_back(std::move(observer));
}

void Machine::PressKey(uint8_t scan, uint8_t ascii) {
  if (in_observer_) {
    arrived_.push_back({now_, false, false, scan, ascii, 0});
    return;
  }
  if (scan == 0 && ascii == 0) {
    CtrlBreak();
    return;
  }
  if (keyboard_.Press(scan, ascii) && trace_ != nullptr) trace_->Key(now_, scan, ascii);
}

// What the BIOS keyboard handler does on Ctrl+Break: the buffer holds the one word
// 0000h, the break bit of the data area is set, and interrupt 1Bh runs, which the console
// has taken over to note the break.
void Machine::CtrlBreak() {
  keyboard_.CtrlBreak();
  memory_.Byte(0x40, bda::kBreakFlag) |= 0x80;
  if (trace_ != nullptr) trace_->Key(now_, 0, 0);
  // Unlike RequestBreak, this sets no pending exit, so the program runs on until the console acts
  // on the note.
  console_.NoteBreak();
}

void Machine::RequestBreak(int exit_code) {
  if (in_observer_) {
    arrived_.push_back({now_, true, true, 0, 0, exit_code});
    return;
  }
  if (trace_ != nullptr) trace_->Break(now_);
  if (!pending_exit_) pending_exit_ = exit_code;
  poller_.Forget();
}

void Machine::Snapshot(Frame& frame) const { vga_.Snapshot(frame, schedule_.NextFrame(), now_); }
void Machine::TextSnapshot(Frame& frame) const { vga_.TextSnapshot(frame, schedule_.NextFrame(), now_); }
uint8_t Machine::BiosVideoMode() const { return memory_.Byte(0x40, bda::kVideoMode); }

// A break ends the program at the next hardware access outside interrupt code.
void Machine::ThrowIfTerminating() {
  // Throwing inside a tick would skip TickHookReturned, and throwing inside an observer would
  // leave in_observer_ set. Setting terminating_ before the throw makes it happen once, so the
  // exit path can use the hardware.
  if (pending_exit_ && !terminating_ && !schedule_.InTick() && !in_observer_) {
    terminating_ = true;
    throw ProgramTermination{*pending_exit_};
  }
}

void Machine::RenderAudio() {
  // The total due is worked out from the clock and the count already made is subtracted, so
  // rounding doesn't build up. With 830 due and 800 made, 30 are added. Chip accesses call this
  // first, so earlier samples use the old register values.
  const int64_t due = CyclesAt(now_, Opl2::kSampleRateHz);
  if (due <= samples_rendered_) return;
  const size_t count = static_cast<size_t>(due - samples_rendered_);
  const size_t old_size = audio_.size();
  audio_.resize(old_size + count);
  opl2_.Generate(audio_.data() + old_size, count);
  samples_rendered_ = due;
}

uint32_t Machine::TimeOfDaySeed() const {
  if (config_.fixed_seed) return *config_.fixed_seed;
  // Ten million nanoseconds are one hundredth of a second. Starting at 8,639,990 with 250 ms
  // passed gives 8,640,015, which wraps past midnight to 15.
  return static_cast<uint32_t>((config_.time_of_day_centis + now_ / 10'000'000) % kCentisPerDay);
}

void Machine::RunExitProcedures() {
  terminating_ = true;  // nothing ends the exit path early
  // Read before the stop below, which would change the answer.
  music_stopped_by_the_end_ = kit_.Player().Playing();
  if (kit_.Installed()) kit_.Stop();
}

void Machine::StartRunTime() {
  console_.Startup();
  kit_.Startup(config_.args);
}

int Machine::Run(const std::function<void()>& program) {
  // Lives until Run returns, so the exit procedures still have this machine as the current one.
  MachineScope scope(*this);
  int exit_code = 0;
  try {
    StartRunTime();
    program();
  } catch (const ProgramTermination& end) {
    exit_code = end.exit_code;
  }
  RunExitProcedures();
  // Needed even without a sink, when HandOverSound renders nothing, so that SamplesRendered covers
  // the whole run.
  RenderAudio();
  // Makes input from a sink queue up instead of acting on the ended program.
  in_observer_ = true;
  HandOverSound();
  in_observer_ = false;
  arrived_.clear();  // the program has ended: nothing is left to take input
  if (trace_ != nullptr) trace_->Exit(now_, exit_code);
  return exit_code;
}

}  // namespace pc
