// The window's picture: the frames the pacer picks, drawn only when they show something
// new, redrawn after an expose, fullscreen on request, and screenshots.
#pragma once

#include <string>

#include "host/window/screenshot.h"
#include "host/window/sdl_window.h"
#include "host/window/window_input.h"
#include "pc/vga/frame.h"
#include "pc/vga/monitor.h"

namespace host {

class WindowPicture {
 public:
  // Starts SDL's video and opens the window (`scale` as --scale). False when there is
  // no display to show it on, with `error` saying why.
  bool Open(int scale, bool fullscreen, std::string& error);
  void Close();
  // The first frame, shown at once.
  void ShowFirst(const pc::Frame& frame);
  // What the window's events ask of the picture, with the frame now on screen.
  void Take(const WindowInput& input, const pc::Frame& frame);
  // The refresh rate of the display the window is on, 0 when unknown.
  int RefreshRate() const { return window_.RefreshRate(); }
  // A frame whose time has come: drawn when `shown` (the pacer's pick); the window draws
  // only what differs from the last one drawn.
  void Show(const pc::Frame& frame, bool shown);
  // Waits for a screenshot still being written.
  void FinishScreenshots() { screenshots_.Finish(); }

 private:
  SdlWindow window_;
  ScreenshotWriter screenshots_;
  pc::RgbImage screenshot_;
  bool redraw_ = false;
};

}  // namespace host
