#include "host/window/sdl_host.h"

#include <SDL.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/run/break_signals.h"
#include "host/run/run_core.h"
#include "host/window/frame_pacing.h"
#include "host/window/screenshot.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_quiet_stderr.h"
#include "host/window/sdl_window.h"
#include "pc/machine.h"
#include "pc/monitor.h"

#if defined(__SANITIZE_ADDRESS__)
// The desktop libraries keep a few allocations of their own until exit (the session bus
// connection, the GL driver's one-time set-up); the leak check is about this program.
// Their frames are only found with the slow unwinder.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n";
}
#endif

namespace host {

namespace {

// Threads that SDL and the graphics driver start while one of these lives leave the
// break signals to the main thread, whose sleep they then cut short.
class SignalsToMainThread {
 public:
  SignalsToMainThread() {
    sigset_t set;
    sigemptyset(&set);
    BreakSignals::AddTo(set);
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
  while (!BreakSignals::Pending() && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// The last picture the window drew, to tell whether the next frame shows anything new:
// the typed text screen, for one, changes only now and then.
class ShownFrame {
 public:
  bool Same(const pc::Frame& f) const { return have_ && *shown_ == f.Shown(); }
  void Remember(const pc::Frame& f) {
    *shown_ = f.Shown();
    have_ = true;
  }

 private:
  std::unique_ptr<pc::Picture> shown_ = std::make_unique<pc::Picture>();
  bool have_ = false;
};

// SDL falls back to a video driver that shows nothing when there is no display; a
// window nobody can see is no display, unless that driver was asked for by name.
bool HasDisplay(std::string& error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const bool invisible = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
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
  void OnSound(const int16_t* samples, size_t count);
  void Show(const pc::Frame& frame);
  void HandleEvents(const pc::Frame& frame);
  void HandleKey(const SDL_KeyboardEvent& event, const pc::Frame& frame);
  void Break(int exit_code);
  bool Broken();
  void OpenAudio();

  const Options& options_;
  std::unique_ptr<RunCore> core_;
  SdlWindow window_;
  SdlAudio audio_;
  ScreenshotWriter screenshots_;
  PresentCadence cadence_;
  WallClockPacer pacer_;
  pc::RgbImage picture_;
  ShownFrame shown_;
  bool first_frame_ = true;
  bool redraw_ = false;
  const pc::Frame* paced_frame_ = nullptr;  // the frame whose wait is over, its sound next
  pc::Nanoseconds frame_due_ = 0;
};

void WindowRun::Break(int exit_code) { core_->Break(exit_code); }

// A break, from whatever source, silences the device at once: the run hurries to its
// end, unseen and unheard.
bool WindowRun::Broken() {
  if (!core_->CheckBreaks()) return false;
  audio_.Stop();
  return true;
}

void WindowRun::OpenAudio() {
  if (options_.mute) return;
  std::string error;
  SignalsToMainThread signals_stay_here;
  if (!audio_.Open(options_.volume, error)) {
    std::fprintf(stderr, "bbsintro: no sound device (%s); playing without sound\n", error.c_str());
  }
}

void WindowRun::HandleKey(const SDL_KeyboardEvent& event, const pc::Frame& frame) {
  const SDL_Keysym& key = event.keysym;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  if (IsAltEnter(key) || key.sym == SDLK_F11) {
    if (event.repeat == 0) window_.ToggleFullscreen();
    return;
  }
  if (ctrl && key.sym == SDLK_F5) {
    if (event.repeat == 0) {
      pc::RenderFrame(frame, picture_);
      screenshots_.Save(picture_);
    }
    return;
  }
  if (const auto pc_key = PcKeyFor(key)) core_->PressKey(pc_key->scan, pc_key->ascii);
}

void WindowRun::HandleEvents(const pc::Frame& frame) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        Break(exit_status::kOk);
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: Break(exit_status::kOk); break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED: redraw_ = true; break;
          case SDL_WINDOWEVENT_MOVED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
            const int refresh = window_.RefreshRate();
            if (refresh != cadence_.Refresh()) cadence_.SetRefresh(refresh);
            break;
          }
          default: break;
        }
        break;
      case SDL_KEYDOWN:
        if (!core_->Breaking()) HandleKey(event.key, frame);
        break;
      default:
        break;
    }
  }
}

void WindowRun::OnFrame(const pc::Frame& frame) {
  paced_frame_ = nullptr;
  if (Broken()) return;
  if (first_frame_) {
    first_frame_ = false;
    pc::RenderFrame(frame, picture_);
    window_.Present(picture_);
    shown_.Remember(frame);
    OpenAudio();
  }

  frame_due_ = pacer_.Due(WallNow(), frame.time_ns);
  SleepUntil(frame_due_);
  HandleEvents(frame);
  if (Broken()) return;
  paced_frame_ = &frame;
}

// The machine hands over a frame's sound after its observers: it is queued once the
// frame's wait is over, and the queue then measured, to keep virtual time in step with the
// sound card. The picture follows, as the frame's last step.
void WindowRun::OnSound(const int16_t* samples, size_t count) {
  if (paced_frame_ == nullptr || core_->Breaking()) return;
  if (audio_.IsOpen()) pacer_.Shift(AudioTrim(audio_.Queue(samples, count)));
  Show(*paced_frame_);
  paced_frame_ = nullptr;
}

void WindowRun::Show(const pc::Frame& frame) {
  const bool on_time = WallNow() - frame_due_ < kLateFrameNs;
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

int WindowRun::Run() {
  Options options = options_;
  if (!options.trace_path.empty() || !options.frames_dir.empty() || !options.screen_dump_path.empty() ||
      !options.wav_path.empty()) {
    std::fprintf(stderr, "bbsintro: warning: --trace, --frames, --screen-dump and --wav need --headless; ignored\n");
    options.trace_path.clear();
    options.frames_dir.clear();
    options.screen_dump_path.clear();
    options.wav_path.clear();
  }
  core_ = std::make_unique<RunCore>(options, RunSettings{.record_preset = "superfast", .time_limit = false});
  if (const int status = core_->OpenOutputs(); status != exit_status::kOk) return status;

  BreakSignals signals;
  core_->SetBreakPoll(BreakSignals::Pending);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "bbsintro");
  {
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
      return exit_status::kNoDisplay;  // a recording already started is abandoned, its parts removed
    }
  }
  SDL_ShowCursor(SDL_DISABLE);
  cadence_.SetRefresh(window_.RefreshRate());

  core_->AddFrameObserver([this](const pc::Frame& frame) { OnFrame(frame); });
  core_->AddSoundSink([this](const int16_t* samples, size_t count) { OnSound(samples, count); });

  const int exit_code = core_->Run();

  audio_.Close();
  window_.Close();
  SDL_Quit();
  screenshots_.Finish();
  core_->PrintTextLeftBehind(exit_code);
  return exit_code;
}

}  // namespace

int RunWindow(const Options& options) {
  WindowRun run(options);
  return run.Run();
}

}  // namespace host
