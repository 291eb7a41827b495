/*
 * Empties SDL's event queue on each call into a fresh WindowInput, where repeated requests to
 * redraw or close merge into one flag while hotkey presses are counted and PC keys kept in order.
 */
#include "host/window/window_input.h"

namespace host {

namespace {

bool IsAltEnter(const SDL_Keysym& key) {
  return (key.mod & KMOD_ALT) != 0 && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER);
}

void TakeKey(const SDL_KeyboardEvent& event, WindowInput& input) {
  const SDL_Keysym& key = event.keysym;
  if (IsAltEnter(key) || key.sym == SDLK_F11) {
    // A held key sends repeats: only the first press counts, but the repeats are swallowed too, or
    // they would reach the PC as Enter or F11.
    if (event.repeat == 0) ++input.fullscreen_toggles;
    return;
  }
  if ((key.mod & KMOD_CTRL) != 0 && key.sym == SDLK_F5) {
    if (event.repeat == 0) ++input.screenshots;
    return;
  }
  if (const auto pc_key = PcKeyFor(key)) input.keys.push_back(*pc_key);
}

}  // namespace

WindowInput PollWindowInput() {
  WindowInput input;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        input.close = true;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: input.close = true; break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED: input.redraw = true; break;
          case SDL_WINDOWEVENT_MOVED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED: input.display_changed = true; break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
        // After a close the hotkeys are dropped as well as the PC's keys.
        if (!input.close) TakeKey(event.key, input);
        break;
      default:
        break;
    }
  }
  return input;
}

}  // namespace host
