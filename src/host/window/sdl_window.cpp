/*
 * Opens the SDL window and puts the picture in it along one of two paths, chosen once in Open and
 * kept in on_surface_ until Close. On the surface path the CPU scales straight into the window's
 * pixels and passes SDL only the changed rectangles. On the renderer path the picture is uploaded
 * to one texture, enlarged into a second where render targets exist, then stretched to the
 * letterboxed area. Present takes in a new frame and Redraw shows the held picture again. A draw
 * that fails sets missed_, so the next Present draws even if its frame brought no change.
 */
#include "host/window/sdl_window.h"

#include <cstdio>
#include "host/window/lost_display.h"

namespace host {

namespace {

// Both formats are 32 bits a pixel with red, green and blue in the same places, so DrawOnSurface
// can write either as uint32_t. A null surface gives false, which lets callers pass
// SDL_GetWindowSurface's result in unchecked.
bool IsXrgb(const SDL_Surface* surface) {
  if (surface == nullptr || surface->format == nullptr) return false;
  const Uint32 format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// Black around the picture's area, which the picture then covers: a whole picture is
// drawn without painting the window twice.
void FillAround(SDL_Surface* surface, const Rect& area) {
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  // For a 1440 x 1080 area at x = 240 in a 1920 x 1080 surface, the bars above and below have
  // height 0 and are skipped, and the left and right bars are 240 wide each.
  const SDL_Rect bars[] = {
      {0, 0, surface->w, area.y},                                          // above
      {0, area.y + area.height, surface->w, surface->h - area.y - area.height},  // below
      {0, area.y, area.x, area.height},                                    // left
      {area.x + area.width, area.y, surface->w - area.x - area.width, area.height},  // right
  };
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
  }
}

}  // namespace

bool SdlWindow::Open(int scale, bool fullscreen, std::string& error) {
  SDL_Rect usable{0, 0, 1280, 960};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 || SDL_GetDisplayBounds(0, &usable) == 0;
  // With no desktop size to measure against, the scale is taken as asked: fitting then equals
  // scale and no warning is printed.
  if (!known) usable = {0, 0, 1280, 960};
  // A --scale too large for the desktop gets the largest that fits, and says so.
  const Size desktop{usable.w, usable.h};
  const int fitting = known ? FittingScale(desktop, scale) : scale;
  const Size size = DefaultWindowSize(desktop, fitting);
  if (fitting != scale) {
    const Size asked = DefaultWindowSize(desktop, scale);
    std::fprintf(stderr,
                 "bbsintro: warning: --scale %d makes a %d x %d window, larger than the desktop's %d x %d; "
                 "the window opens at --scale %d (%d x %d)\n",
                 scale, asked.width, asked.height, desktop.width, desktop.height, fitting, size.width, size.height);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("bbsintro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                             flags);
  if (window_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  WatchForLostDisplay(window_);
  // The window's own pixels first: they show at once, with no graphics driver to load,
  // and the picture changes in small places only. A renderer where that is not to be had.
  if (UseWindowSurface()) return true;
  // No vertical sync: presenting never waits for the display, so the intro and the
  // sound never stall on it.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  // Flags of 0 let SDL pick any renderer, a software one included.
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    error = SDL_GetError();
    Close();
    return false;
  }
  SDL_RendererInfo info{};
  // Decides how Redraw scales: in two steps through prescaled_, or in one stretch of source_.
  if (SDL_GetRendererInfo(renderer_, &info) == 0) render_targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

bool SdlWindow::UseWindowSurface() {
  // The window's own framebuffer, not one SDL would put on a GPU texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  surface_ = SDL_GetWindowSurface(window_);
  if (!IsXrgb(surface_)) {
    surface_ = nullptr;
    return false;
  }
  on_surface_ = true;
  // Nothing is shown until the first frame, which follows at once: it is drawn whole,
  // black bars and all, in one update.
  missed_ = true;
  return true;
}

// Textures go before their renderer, and the renderer before its window. The surface belongs to
// the window, so its pointer is only dropped. The pointers are cleared, so the destructor may run
// this again after an explicit call.
void SdlWindow::Close() {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  prescaled_ = source_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  surface_ = nullptr;
  on_surface_ = false;
  have_picture_ = false;
}

void SdlWindow::DrawOnSurface(bool all) {
  // Asked for anew at each draw, because a resize invalidates the surface SDL gave before.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!IsXrgb(surface)) {
    missed_ = true;
    return;
  }
  // A new framebuffer (the window was resized) starts black and gets the whole picture.
  const bool full = all || missed_ || surface != surface_;
  surface_ = surface;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    missed_ = true;
    return;
  }
  missed_ = false;
  const Rect area = Letterbox({surface->w, surface->h});
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  // SDL counts the pitch in bytes, the scaler in 4-byte pixels: 5120 bytes are 1280 pixels.
  const int pitch = surface->pitch / 4;
  drawn_.clear();
  if (full && picture_.Width() > 0) FillAround(surface, area);
  else if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  surface_scaler_.Draw(picture_, area, pixels, pitch, full, drawn_);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (full) {
    SDL_UpdateWindowSurface(window_);
    return;
  }
  // Nothing was redrawn, so the window is left as it is.
  if (drawn_.empty()) return;
  update_rects_.clear();
  for (const Rect& r : drawn_) update_rects_.push_back({r.x, r.y, r.width, r.height});
  SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(), static_cast<int>(update_rects_.size()));
}

bool SdlWindow::EnsureSourceTexture(Size size) {
  if (source_ != nullptr && size == source_size_) return true;
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
  // Recorded even if creation failed; the null check above still makes the next call try again.
  source_size_ = size;
  if (source_ == nullptr) return false;
  // With render targets this texture is only enlarged by whole factors, where nearest keeps the
  // pixels sharp. Without them it is stretched straight to the window, so it is smoothed.
  SDL_SetTextureScaleMode(source_, render_targets_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return true;
}

bool SdlWindow::EnsurePrescaledTexture(Size size) {
  if (prescaled_ != nullptr && size == prescaled_size_) return true;
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  // Target access is what allows SDL_SetRenderTarget to draw into this texture.
  prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, size.width, size.height);
  prescaled_size_ = size;
  if (prescaled_ == nullptr) return false;
  SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  return true;
}

void SdlWindow::Present(const pc::Frame& frame) {
  if (window_ == nullptr) return;
  // Update stands first so that it runs for every frame, even when missed_ alone would force the
  // draw.
  if (!picture_.Update(frame) && !missed_) return;
  if (on_surface_) {
    DrawOnSurface(false);
    return;
  }
  const Size size{picture_.Width(), picture_.Height()};
  if (renderer_ == nullptr || !EnsureSourceTexture(size) ||
      SDL_UpdateTexture(source_, nullptr, picture_.Pixels(), size.width * 4) != 0) {
    missed_ = true;
    return;
  }
  missed_ = false;
  have_picture_ = true;
  Redraw();
}

void SdlWindow::Redraw() {
  if (on_surface_) {
    DrawOnSurface(true);
    return;
  }
  if (renderer_ == nullptr) return;
  Size output{};
  // Measured in pixels, which on a high-DPI display can be more than the window's size.
  SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture_) {
    const Rect area = Letterbox(output);
    const SDL_Rect dst{area.x, area.y, area.width, area.height};
    const Size factors = IntegerFactors(source_size_, {area.width, area.height});
    // A 320 x 200 source with factors 4 and 5 gives a 1280 x 1000 texture.
    const Size prescaled{source_size_.width * factors.width, source_size_.height * factors.height};
    // If any of these steps fails, the source is stretched directly instead.
    if (render_targets_ && EnsurePrescaledTexture(prescaled) && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
      SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
      // Drawing must return to the window before the next copy, or the texture would be copied
      // onto itself.
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
    } else {
      SDL_RenderCopy(renderer_, source_, nullptr, &dst);
    }
  }
  SDL_RenderPresent(renderer_);
}

void SdlWindow::ToggleFullscreen() {
  if (window_ == nullptr) return;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The switch can change the window's size, so the picture is laid out again at once.
  Redraw();
}

int SdlWindow::RefreshRate() const {
  if (window_ == nullptr) return 0;
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  // mode is read only after both calls succeed; a failure gives 0, as does a window not yet open.
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

}  // namespace host
