/*
 * Saves a picture as a PNG on a worker thread. The caller's thread reads the clock and scales the
 * picture, so the worker gets an image of its own and shares nothing with later frames. The worker
 * claims a free name by creating the file, then writes the image over it. At most one worker
 * exists at a time: a new shot, an explicit finish and the destructor all join the previous one
 * first.
 */
#include "host/window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "host/capture/png_writer.h"

namespace host {

namespace {

// Covers the plain name and the suffixes "-1" to "-99".
constexpr int kMaxAttempts = 100;

// Claims a fresh name in the current folder, so two shots never overwrite each other
// or anything already there.
std::string ClaimFileName(const std::tm& local_time) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const std::string name = ScreenshotFileName(local_time, attempt);
    // O_EXCL makes the check and the creation one step: an existing file gives EEXIST and the next
    // suffix is tried.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    // Another suffix would not help with, say, a read-only folder, so any other error ends the
    // search.
    if (errno != EEXIST) {
      std::fprintf(stderr, "bbsintro: cannot write the screenshot %s: %s\n", name.c_str(), std::strerror(errno));
      return {};
    }
  }
  std::fprintf(stderr, "bbsintro: cannot find a free name for the screenshot\n");
  return {};
}

void WriteShot(std::unique_ptr<pc::RgbImage> image, std::tm local_time) {
  const std::string name = ClaimFileName(local_time);
  if (name.empty()) return;
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::absolute(name, ec);
  if (ec) shown = name;
  if (WriteRgbPng(name, *image)) {
    std::fprintf(stderr, "bbsintro: screenshot saved as %s\n", shown.c_str());
  } else {
    std::fprintf(stderr, "bbsintro: cannot write the screenshot %s\n", shown.c_str());
    // The claimed file exists even when writing fails, so it is removed rather than left empty or
    // partial.
    std::remove(name.c_str());
  }
}

}  // namespace

std::string ScreenshotFileName(const std::tm& local_time, int attempt) {
  char name[64];
  std::snprintf(name, sizeof name, "bbsintro-%04d-%02d-%02d-%02d%02d%02d", local_time.tm_year + 1900,
                local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour, local_time.tm_min, local_time.tm_sec);
  std::string result = name;
  if (attempt > 0) {
    result += '-';
    result += std::to_string(attempt);
  }
  return result + ".png";
}

ScreenshotWriter::~ScreenshotWriter() { Finish(); }

void ScreenshotWriter::Finish() {
  if (worker_.joinable()) worker_.join();
}

void ScreenshotWriter::Save(const pc::RgbImage& picture) {
  if (picture.width <= 0 || picture.height <= 0) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  auto image = std::make_unique<pc::RgbImage>();
  scaler_.Scale(picture, ScreenshotSize({picture.width, picture.height}), *image);
  // Assigning to a thread that is still joinable would end the program, so this waits for the
  // previous shot's file.
  Finish();
  worker_ = std::thread(WriteShot, std::move(image), local);
}

}  // namespace host
