/*
 * Plays the program in a desktop window in real time, with sound, keyboard input, screenshots and
 * an optional recording. WindowRun::Run starts the recorder, then SDL and the window, and only
 * then the machine, which calls OnFrame for its frames. OnFrame sleeps until the frame is due,
 * handles input, feeds the recorder and the sound device, and draws if the picture has changed.
 * Signals and window events both end in WindowRun::Break, which sets broken_; from then on frames
 * pass without waiting or drawing until the machine returns, and Run closes everything down.
 */
#include "host/sdl_host.h"

#include <SDL.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/ansi_text.h"
#include "host/frame_pacing.h"
#include "host/headless_host.h"
#include "host/screenshot.h"
#include "host/sdl_audio.h"
#include "host/sdl_keys.h"
#include "host/sdl_quiet_stderr.h"
#include "host/sdl_window.h"
#include "host/video_recorder.h"
#include "pc/machine.h"
#include "pc/monitor.h"
#include "program/sequence.h"

#if defined(__SANITIZE_ADDRESS__)
// The desktop libraries keep a few allocations of their own until exit (the session bus
// connection, the GL driver's one-time set-up); the leak check is about this program.
// Their frames are only found with the slow unwinder.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
// Keeps the leak checker from listing the suppressions it matched at exit.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n";
}
#endif

namespace host {

namespace {

constexpr int kExitNoDisplay = 1;
constexpr int kExitBadUsage = 2;
// Closing the window counts as a normal end, so this status alone does not tell a closed run from
// a finished one; broken_ does.
constexpr int kExitClosed = 0;
constexpr int kExitInterrupt = 130;  // 128 + SIGINT, as a shell reports it
constexpr int kExitTerminate = 143;  // 128 + SIGTERM
constexpr int kExitUntil = 124;

// The handler may interrupt the main thread anywhere, so it only stores the signal's number in a
// type that can be written in one piece. Zero means that no signal has come.
volatile std::sig_atomic_t g_break_signal = 0;

void OnBreakSignal(int signal_number) { g_break_signal = signal_number; }

// SIGINT and SIGTERM become break requests for as long as the window runs.
class BreakSignals {
 public:
  BreakSignals() {
    struct sigaction action {};
    action.sa_handler = OnBreakSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes carry on by themselves, while clock_nanosleep still returns
    // EINTR despite this flag, which is what lets a signal end the frame sleep early.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &old_interrupt_);
    sigaction(SIGTERM, &action, &old_terminate_);
  }
  ~BreakSignals() {
    // Puts back the handlers that were in force before the window ran.
    sigaction(SIGINT, &old_interrupt_, nullptr);
    sigaction(SIGTERM, &old_terminate_, nullptr);
  }
  BreakSignals(const BreakSignals&) = delete;
  BreakSignals& operator=(const BreakSignals&) = delete;

 private:
  struct sigaction old_interrupt_ {};
  struct sigaction old_terminate_ {};
};

// Threads that SDL and the graphics driver start while one of these lives leave the
// break signals to the main thread, whose sleep they then cut short.
class SignalsToMainThread {
 public:
  SignalsToMainThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A new thread inherits the signal mask of the thread that starts it, so blocking here is
    // enough to keep the signals away from threads started in this scope. The destructor restores
    // the caller's own mask.
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsToMainThread() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsToMainThread(const SignalsToMainThread&) = delete;
  SignalsToMainThread& operator=(const SignalsToMainThread&) = delete;

 private:
  sigset_t old_;
};

pc::Nanoseconds WallNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<pc::Nanoseconds>(now.tv_sec) * pc::kNanosecondsPerSecond + now.tv_nsec;
}

// Sleeps until `wall` on the monotonic clock, or until a break signal arrives.
void SleepUntil(pc::Nanoseconds wall) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(wall / pc::kNanosecondsPerSecond);
  until.tv_nsec = static_cast<long>(wall % pc::kNanosecondsPerSecond);
  // The deadline is absolute, so a sleep cut short by some other signal resumes without drifting,
  // and a deadline already past returns at once.
  while (g_break_signal == 0 && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// The last frame the window drew, to tell whether the next one shows anything new: the
// typed text screen, for one, changes only now and then.
class ShownFrame {
 public:
  // Compares the cheap fields first. The sizes must match before the cells and the font are
  // compared, because they set how much of each is read: 80 by 25 looks at 2000 cells, and
  // whatever lies beyond the visible ones is ignored.
  bool Same(const pc::Frame& f) const {
    if (!have_) return false;
    const pc::Frame& a = *shown_;
    if (a.mode != f.mode || a.graphics != f.graphics || a.dac != f.dac || a.pel_mask != f.pel_mask) return false;
    if (f.graphics) return a.pixels == f.pixels;
    if (a.columns != f.columns || a.rows != f.rows || a.char_height != f.char_height || a.font != f.font ||
        a.cursor_column != f.cursor_column || a.cursor_row != f.cursor_row || a.cursor_start != f.cursor_start ||
        a.cursor_end != f.cursor_end || a.cursor_blink_on != f.cursor_blink_on ||
        a.attribute_blink_on != f.attribute_blink_on || a.attribute_palette != f.attribute_palette ||
        a.attribute_mode != f.attribute_mode || a.colour_plane_enable != f.colour_plane_enable ||
        a.colour_select != f.colour_select || a.overscan != f.overscan) {
      return false;
    }
    const auto cells = static_cast<std::ptrdiff_t>(f.columns * f.rows);
    if (!std::equal(f.cells.begin(), f.cells.begin() + cells, a.cells.begin())) return false;
    // The font lives in video memory, which may change behind the same pointer.
    return f.font == nullptr || std::equal(font_.begin(), font_.end(), f.font);
  }
  void Remember(const pc::Frame& f) {
    *shown_ = f;
    font_.clear();
    // The frame holds only a pointer to the font, so its bytes are copied for Same to compare
    // later: 256 characters of char_height bytes, 4096 for a height of 16.
    if (!f.graphics && f.font != nullptr) font_.assign(f.font, f.font + 256 * f.char_height);
    have_ = true;
  }
  void Forget() { have_ = false; }

 private:
  std::unique_ptr<pc::Frame> shown_ = std::make_unique<pc::Frame>();
  std::vector<uint8_t> font_;
  bool have_ = false;
};

// SDL falls back to a video driver that shows nothing when there is no display; a
// window nobody can see is no display, unless that driver was asked for by name.
bool HasDisplay(std::string& error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Leaves the error empty, which makes the caller use SDL's own message.
  if (driver == nullptr) return false;
  const bool invisible = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  // The hint can name several drivers separated by commas, hence the search within it rather than
  // a test for equality.
  if (invisible && (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
    error = "only SDL's invisible video driver is available";
    return false;
  }
  return true;
}

bool IsAltEnter(const SDL_Keysym& key) {
  return (key.mod & KMOD_ALT) != 0 && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER);
}

class WindowRun {
 public:
  explicit WindowRun(const Options& options) : options_(options) {}
  int Run();

 private:
  void OnFrame(const pc::Frame& frame);
  void HandleEvents(const pc::Frame& frame);
  void HandleKey(const SDL_KeyboardEvent& event, const pc::Frame& frame);
  void Break(int exit_code);
  void OpenAudio();
  void PrintTextLeftBehind();

  // Held by reference, so the options must outlive the run.
  const Options& options_;
  std::unique_ptr<pc::Machine> machine_;
  SdlWindow window_;
  SdlAudio audio_;
  VideoRecorder recorder_;
  ScreenshotWriter screenshots_;
  PresentCadence cadence_;
  WallClockPacer pacer_;
  pc::RgbImage picture_;
  ShownFrame shown_;
  bool first_frame_ = true;
  // Set by window events and served once at the end of OnFrame, so several events in one pass cost
  // a single redraw.
  bool redraw_ = false;
  bool broken_ = false;  // a break was requested: the run hurries to its end, unseen
  bool recording_failed_ = false;
};

// The first request decides the exit code. It needs machine_, which exists by the time frames
// arrive.
void WindowRun::Break(int exit_code) {
  if (broken_) return;
  broken_ = true;
  audio_.Stop();
  machine_->RequestBreak(exit_code);
}

// A missing sound device is not an error: the run goes on, and OnFrame checks IsOpen before it
// queues samples.
void WindowRun::OpenAudio() {
  if (options_.mute) return;
  std::string error;
  SignalsToMainThread signals_stay_here;
  if (!audio_.Open(options_.volume, error)) {
    std::fprintf(stderr, "bbsintro: no sound device (%s); playing without sound\n", error.c_str());
  }
}

// The host's own keys return early and do not reach the machine. Auto-repeat is ignored for them,
// so holding F11 toggles once, but it is passed on for the other keys.
void WindowRun::HandleKey(const SDL_KeyboardEvent& event, const pc::Frame& frame) {
  const SDL_Keysym& key = event.keysym;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  if (IsAltEnter(key) || key.sym == SDLK_F11) {
    if (event.repeat == 0) window_.ToggleFullscreen();
    return;
  }
  if (ctrl && key.sym == SDLK_F5) {
    if (event.repeat == 0) {
      // Drawn afresh from the current frame, since picture_ may still hold an earlier one that was
      // the last to be presented.
      pc::RenderFrame(frame, picture_);
      screenshots_.Save(picture_);
    }
    return;
  }
  // Keys for which PcKeyFor gives nothing are dropped.
  if (const auto pc_key = PcKeyFor(key)) machine_->PressKey(pc_key->scan, pc_key->ascii);
}

void WindowRun::HandleEvents(const pc::Frame& frame) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        Break(kExitClosed);
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: Break(kExitClosed); break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED: redraw_ = true; break;
          case SDL_WINDOWEVENT_MOVED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
            // The window may have landed on a monitor with another refresh rate; the cadence is
            // left alone when the rate is the same.
            const int refresh = window_.RefreshRate();
            if (refresh != cadence_.Refresh()) cadence_.SetRefresh(refresh);
            break;
          }
          default: break;
        }
        break;
      case SDL_KEYDOWN:
        // The rest of the queue is still drained after a break, but its keys are ignored.
        if (!broken_) HandleKey(event.key, frame);
        break;
      default:
        break;
    }
  }
  // Looked at after the events, so a window closed in the same pass keeps its exit code of 0.
  if (g_break_signal == SIGINT) Break(kExitInterrupt);
  if (g_break_signal == SIGTERM) Break(kExitTerminate);
}

// Runs for each frame the machine delivers, and its sleep is what holds the machine to real time.
// Input is handled after the sleep, so that it is as fresh as possible and a signal that cut the
// sleep short is acted on at once.
void WindowRun::OnFrame(const pc::Frame& frame) {
  if (broken_) {
    // Nothing plays or records sound after a break, so whatever is buffered is thrown away.
    machine_->Audio().clear();
    return;
  }
  // The first picture goes up before the sound device is opened, and both come before the pacer is
  // first asked for a due time. Remembering the frame keeps it from being drawn a second time
  // below.
  if (first_frame_) {
    first_frame_ = false;
    pc::RenderFrame(frame, picture_);
    window_.Present(picture_);
    shown_.Remember(frame);
    OpenAudio();
  }

  const pc::Nanoseconds due = pacer_.Due(WallNow(), frame.time_ns);
  SleepUntil(due);
  HandleEvents(frame);
  if (broken_) {
    machine_->Audio().clear();
    return;
  }

  // The recorder gets frames that the window may skip. After one failure it gets no more, but the
  // run goes on and the failure is reported at the end.
  if (recorder_.Active() && !recording_failed_ && !recorder_.AddFrame(frame)) recording_failed_ = true;
  machine_->RenderAudio();
  std::vector<int16_t>& samples = machine_->Audio();
  if (recorder_.Active() && !recording_failed_ && !recorder_.AddAudio(samples.data(), samples.size())) {
    recording_failed_ = true;
  }
  // The result of queueing the samples shifts the pacer, which ties the pace of the frames to the
  // sound. The buffer may be cleared only after both the recorder and the device have had it.
  if (audio_.IsOpen()) pacer_.Shift(AudioTrim(audio_.Queue(samples)));
  samples.clear();

  const bool on_time = WallNow() - due < kLateFrameNs;
  // ShouldPresent stands first so that the cadence is asked about late frames too, and the costly
  // comparison comes last. A skipped frame is not remembered, so its change still shows up against
  // the next one.
  if (cadence_.ShouldPresent(frame.time_ns) && on_time && !shown_.Same(frame)) {
    pc::RenderFrame(frame, picture_);
    window_.Present(picture_);
    shown_.Remember(frame);
  }
  if (redraw_) {
    window_.Redraw();
    redraw_ = false;
  }
}

void WindowRun::PrintTextLeftBehind() {
  if (isatty(STDOUT_FILENO) == 0 || machine_->Vga().Graphics()) return;
  auto frame = std::make_unique<pc::Frame>();
  machine_->Vga().Snapshot(*frame, 0, machine_->Now());
  const std::string text = AnsiText(*frame);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

int WindowRun::Run() {
  if (!options_.trace_path.empty() || !options_.frames_dir.empty() || !options_.screen_dump_path.empty() ||
      !options_.wav_path.empty()) {
    std::fprintf(stderr, "bbsintro: warning: --trace, --frames, --screen-dump and --wav need --headless; ignored\n");
  }
  if (!options_.record_path.empty()) {
    std::string error;
    if (!recorder_.Start(options_.record_path, "superfast", error)) {
      std::fprintf(stderr, "bbsintro: %s\n", error.c_str());
      return kExitBadUsage;
    }
  }

  BreakSignals signals;
  // Must be set before SDL_Init, so that SDL leaves SIGINT and SIGTERM to the handlers installed
  // above.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "bbsintro");
  {
    // Covers SDL's start and the opening of the window, and ends with this block so that the main
    // thread takes the signals again before the machine runs.
    SignalsToMainThread signals_stay_here;
    std::string error;
    bool video = false;
    {
      QuietStderr quiet;
      video = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    if (!video || !HasDisplay(error) || !window_.Open(options_.scale, options_.fullscreen, error)) {
      if (error.empty()) error = SDL_GetError();
      std::fprintf(stderr, "bbsintro: no display to open a window on (%s); use --headless to run without one\n",
                   error.c_str());
      window_.Close();
      SDL_Quit();
      return kExitNoDisplay;  // a recording already started is abandoned, its parts removed
    }
  }
  SDL_ShowCursor(SDL_DISABLE);
  cadence_.SetRefresh(window_.RefreshRate());

  pc::MachineConfig config;
  config.start_mode = options_.start_mode;
  config.args = options_.program_args;
  config.fixed_seed = options_.seed;
  config.time_of_day_centis = LocalTimeOfDayCentis();
  machine_ = std::make_unique<pc::Machine>(config);
  // A key, break or end given on the command line lands at its time, as headless.
  for (pc::Nanoseconds t : options_.key_at) machine_->ScheduleKey(t, 0x39, 0x20);
  // These breaks go straight to the machine and leave broken_ unset, so the remaining frames are
  // still paced, shown and recorded.
  for (pc::Nanoseconds t : options_.break_at) machine_->ScheduleBreak(t, kExitInterrupt);
  if (options_.until) machine_->ScheduleStop(*options_.until, kExitUntil);
  machine_->SetFrameSink([this](const pc::Frame& frame) { OnFrame(frame); });

  const int exit_code = machine_->Run(ProgramMain);

  // The sound and the window go first, so no dead window stays on screen while the screenshots and
  // the recording are completed.
  audio_.Close();
  window_.Close();
  SDL_Quit();
  screenshots_.Finish();
  if (recorder_.Active()) {
    // Adds the sound made since the last frame. After a break the recorder was no longer being
    // fed, so there is no tail to add.
    if (!broken_) {
      machine_->RenderAudio();
      recorder_.AddAudio(machine_->Audio().data(), machine_->Audio().size());
    }
    std::string error;
    // Finish stands first so that it is called even when a frame or some sound was refused
    // earlier. In that case it may leave no message, and a general one is printed.
    if (!recorder_.Finish(error) || recording_failed_) {
      std::fprintf(stderr, "bbsintro: the recording %s failed: %s\n", options_.record_path.c_str(),
                   error.empty() ? "ffmpeg stopped taking frames" : error.c_str());
      return kExitBadUsage;
    }
  }
  // Both tests are needed, because closing the window also ends with code 0.
  if (!broken_ && exit_code == 0) PrintTextLeftBehind();
  return exit_code;
}

}  // namespace

int RunWindow(const Options& options) {
  // Clears a signal left from an earlier run, which would otherwise end this one at its first
  // frame.
  g_break_signal = 0;
  WindowRun run(options);
  return run.Run();
}

}  // namespace host
