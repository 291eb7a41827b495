// The window that plays the PC's monitor: the picture at 4:3, letterboxed on black, with
// sharp scaling (integer nearest upscale, then a smooth step to the window's size). The
// window's own pixels are drawn on the CPU, and only where the picture changed: a
// starfield on black changes little from frame to frame. Where a window has no such
// pixels (an unusual pixel format), a renderer draws the two steps as textures.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "host/picture/packed_picture.h"
#include "host/picture/scaling.h"
#include "pc/vga/frame.h"
#include "pc/vga/monitor.h"

namespace host {

class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow() { Close(); }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // `scale` as the --scale option (0: default size). On failure `error` says why.
  bool Open(int scale, bool fullscreen, std::string& error);
  void Close();
  // Shows a frame: only what changed since the frame shown before, nothing when nothing did.
  void Present(const pc::Frame& frame);
  // Shows the last picture again (after a resize or an expose).
  void Redraw();
  void ToggleFullscreen();
  // The refresh rate of the display the window is on, 0 if unknown.
  int RefreshRate() const;

 private:
  bool UseWindowSurface();
  // What changed at the picture's last update, or with `all` all of it.
  void DrawOnSurface(bool all);
  bool EnsureSourceTexture(Size size);
  bool EnsurePrescaledTexture(Size size);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;     // the picture at its own size
  SDL_Texture* prescaled_ = nullptr;  // the picture at whole-number factors
  Size source_size_{};
  Size prescaled_size_{};
  bool render_targets_ = false;
  bool have_picture_ = false;
  PackedPicture picture_;  // the frame last shown
  bool missed_ = false;     // the window lacks some of it: draw all of it next
  // Drawing on the CPU.
  bool on_surface_ = false;
  SDL_Surface* surface_ = nullptr;
  DirtySharpScaler surface_scaler_;
  std::vector<Rect> drawn_;
  std::vector<SDL_Rect> update_rects_;
};

}  // namespace host
