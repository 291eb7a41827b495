#include "host/window/window_picture.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "host/window/sdl_quiet_stderr.h"

namespace host {

namespace {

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

// The window takes single key presses, never text, so the input method SDL opens with
// the video needs no compose table: parsing the locale's (thousands of sequences) was a
// good part of the start-up. An empty one is named while SDL opens the input method (no
// other thread runs yet), and the variable set back at once: nothing later sees it.
class WithoutComposeTable {
 public:
  WithoutComposeTable() {
    if (const char* old = std::getenv(kVariable)) {
      had_old_ = true;
      old_ = old;
    }
    setenv(kVariable, "/dev/null", 1);
  }
  ~WithoutComposeTable() {
    if (had_old_) setenv(kVariable, old_.c_str(), 1);
    else unsetenv(kVariable);
  }
  WithoutComposeTable(const WithoutComposeTable&) = delete;
  WithoutComposeTable& operator=(const WithoutComposeTable&) = delete;

 private:
  static constexpr const char* kVariable = "XCOMPOSEFILE";
  bool had_old_ = false;
  std::string old_;
};

}  // namespace

bool WindowPicture::Open(int scale, bool fullscreen, std::string& error) {
  bool video = false;
  {
    QuietStderr quiet;
    WithoutComposeTable no_compose;
    video = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!video || !HasDisplay(error) || !window_.Open(scale, fullscreen, error)) {
    if (error.empty()) error = SDL_GetError();
    window_.Close();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

void WindowPicture::Close() { window_.Close(); }

void WindowPicture::ShowFirst(const pc::Frame& frame) { window_.Present(frame); }

void WindowPicture::Take(const WindowInput& input, const pc::Frame& frame) {
  for (int i = 0; i < input.fullscreen_toggles; ++i) window_.ToggleFullscreen();
  for (int i = 0; i < input.screenshots; ++i) {
    pc::RenderFrame(frame, screenshot_);
    screenshots_.Save(screenshot_);
  }
  if (input.redraw) redraw_ = true;
}

void WindowPicture::Show(const pc::Frame& frame, bool shown) {
  if (shown) window_.Present(frame);
  if (redraw_) {
    window_.Redraw();
    redraw_ = false;
  }
}

}  // namespace host
