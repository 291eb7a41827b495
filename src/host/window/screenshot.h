// Screenshots from the window: the current picture at 4:3 with sharp scaling, written as
// a PNG named with the date and time into the current folder. The file is written on a
// worker thread so the intro and its sound never wait for the disk.
#pragma once

#include <ctime>
#include <string>
#include <thread>

#include "host/picture/scaling.h"
#include "pc/vga/monitor.h"

namespace host {

// "bbsintro-2024-05-01-134512.png"; `attempt` 1, 2, ... adds "-1", "-2" for a second
// shot within the same second.
std::string ScreenshotFileName(const std::tm& local_time, int attempt);

class ScreenshotWriter {
 public:
  ScreenshotWriter() = default;
  ~ScreenshotWriter();
  ScreenshotWriter(const ScreenshotWriter&) = delete;
  ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

  // Takes the picture now; the file follows, and its path is said on stderr.
  void Save(const pc::RgbImage& picture);
  // Waits for a file still being written.
  void Finish();

 private:
  SharpScaler scaler_;
  std::thread worker_;
};

}  // namespace host
