#include "host/window/lost_display.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <csignal>

namespace host {

namespace {

volatile std::sig_atomic_t g_lost = 0;

// Called by the X library for a connection that broke; it ends the program when this
// returns unless the exit handler below returns too.
int OnIoError(Display* /*display*/) {
  g_lost = 1;
  return 0;
}

// Returning keeps the program alive: the library marks the display dead and its later
// calls on it do nothing, so the run can end as a break.
void OnIoErrorExit(Display* /*display*/, void* /*data*/) { g_lost = 1; }

}  // namespace

void WatchForLostDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(OnIoError);
  XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
}

bool DisplayLost() { return g_lost != 0; }

}  // namespace host
