#include "host/window/window_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "host/run/break_signals.h"
#include "host/run/run_core.h"
#include "host/realtime/real_time_pacer.h"
#include "host/window/sdl_audio.h"
#include "host/window/lost_display.h"
#include "host/window/start_up_clock.h"
#include "host/window/wall_clock.h"
#include "host/window/window_input.h"
#include "host/window/window_picture.h"

namespace host {

namespace {

// The run loop: each frame waits for its wall-clock time, reads the window's events,
// queues its sound, then shows its picture.
class WindowRun {
 public:
  explicit WindowRun(const Options& options) : options_(options) {}
  int Run();

 private:
  void OnFrame(const pc::Frame& frame);
  void OnSound(const int16_t* samples, size_t count);
  bool Broken();
  void OpenSound();

  const Options& options_;
  std::unique_ptr<RunCore> core_;
  WindowPicture picture_;
  SdlAudio sound_;
  WallClock clock_;
  RealTimePacer pacer_{clock_};
  bool first_frame_ = true;
  const pc::Frame* paced_frame_ = nullptr;  // the frame whose wait is over, its sound next
};

// A break, from whatever source, silences the device at once: the run hurries to its
// end, unseen and unheard.
bool WindowRun::Broken() {
  if (!core_->CheckBreaks()) return false;
  sound_.Stop();
  return true;
}

void WindowRun::OpenSound() {
  if (options_.mute) return;
  std::string error;
  SignalsToMainThread signals_stay_here;
  if (!sound_.Open(options_.volume, error)) {
    std::fprintf(stderr, "bbsintro: no sound device (%s); playing without sound\n", error.c_str());
  }
}

void WindowRun::OnFrame(const pc::Frame& frame) {
  paced_frame_ = nullptr;
  if (Broken()) return;
  if (first_frame_) {
    first_frame_ = false;
    picture_.ShowFirst(frame);
    if (options_.verbose) {
      const double ms = static_cast<double>(SinceProcessStart()) / 1e6;
      std::fprintf(stderr, "bbsintro: first frame on screen %.1f ms after the program's start\n", ms);
    }
    OpenSound();
  }
  pacer_.WaitFor(frame.time_ns);
  const WindowInput input = PollWindowInput();
  if (input.close) core_->Break(exit_status::kOk);
  for (const PcKey& key : input.keys) core_->PressKey(key.scan, key.ascii);
  picture_.Take(input, frame);
  // Read once Take has done the fullscreen toggles: the rate of the window as it now stands.
  if (input.display_changed) pacer_.SetRefresh(picture_.RefreshRate());
  if (Broken()) return;
  paced_frame_ = &frame;
}

// The machine hands over a frame's sound after its observers: it is queued once the
// frame's wait is over, and the queue then measured, to keep virtual time in step with the
// sound card. The picture follows, as the frame's last step.
void WindowRun::OnSound(const int16_t* samples, size_t count) {
  if (paced_frame_ == nullptr || core_->Breaking()) return;
  if (sound_.IsOpen()) pacer_.SoundQueued(sound_.Queue(samples, count));
  picture_.Show(*paced_frame_, pacer_.ShowFrame());
  paced_frame_ = nullptr;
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
  BreakSignals signals;
  core_->SetBreakPoll([]() -> std::optional<int> {
    if (DisplayLost()) return exit_status::kLostDisplay;
    return BreakSignals::Pending();
  });
  if (const int status = core_->OpenOutputs(); status != exit_status::kOk) return status;

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "bbsintro");
  {
    SignalsToMainThread signals_stay_here;
    std::string error;
    if (!picture_.Open(options_.scale, options_.fullscreen, error)) {
      std::fprintf(stderr, "bbsintro: no display to open a window on (%s); use --headless to run without one\n",
                   error.c_str());
      SDL_Quit();
      return exit_status::kNoDisplay;  // a recording already started is abandoned, its parts removed
    }
  }
  pacer_.SetRefresh(picture_.RefreshRate());
  core_->AddFrameObserver([this](const pc::Frame& frame) { OnFrame(frame); });
  core_->AddSoundSink([this](const int16_t* samples, size_t count) { OnSound(samples, count); });

  const int exit_code = core_->Run();
  if (exit_code == exit_status::kLostDisplay) {
    std::fprintf(stderr, "bbsintro: the connection to the display was lost; the run ended as a break, every file "
                         "complete\n");
    sound_.Close();
    picture_.FinishScreenshots();
    // Every file is complete. Nothing more is asked of the dead display: closing the
    // window and SDL's video would talk to it, and may wait for it forever.
    std::fflush(nullptr);
    std::_Exit(exit_code);
  }

  sound_.Close();
  picture_.Close();
  SDL_Quit();
  picture_.FinishScreenshots();
  core_->PrintTextLeftBehind(exit_code);
  return exit_code;
}

}  // namespace

int RunWindow(const Options& options) {
  WindowRun run(options);
  return run.Run();
}

}  // namespace host
