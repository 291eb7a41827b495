#include "host/capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace host {

namespace {

// How often a FIFO without a reader is tried again: short enough not to be noticed.
constexpr auto kReaderPoll = std::chrono::milliseconds(20);

constexpr const char* kNotSeekable =
    "not a file to seek in (its header is written at the end); a pipe, FIFO or device cannot take it";

// Writes block again once open (a pipe's reader sets the pace), but the open did not.
bool Blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

FILE* Fail(int fd, std::string& error) {
  error = std::strerror(errno);
  if (fd >= 0) close(fd);
  return nullptr;
}

}  // namespace

OpenedOutput OpenOutput(const std::string& path, const GiveUp& give_up, int access) {
  OpenedOutput out;
  for (;;) {
    // Without O_NONBLOCK a FIFO's open waits for a reader, and no signal ends that wait.
    out.fd = open(path.c_str(), access | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    // ENXIO: a FIFO no one reads yet.
    if (out.fd >= 0 || errno != ENXIO || !give_up) break;
    if (give_up()) {
      out.error = "no reader came before the break";
      return out;
    }
    std::this_thread::sleep_for(kReaderPoll);
  }
  struct stat st {};
  if (out.fd < 0 || fstat(out.fd, &st) != 0 || !Blocking(out.fd)) {
    out.error = std::strerror(errno);
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    return out;
  }
  out.regular = S_ISREG(st.st_mode);
  return out;
}

FILE* OpenStreamOutput(const std::string& path, const GiveUp& give_up, std::string& error) {
  const OpenedOutput out = OpenOutput(path, give_up);
  if (out.fd < 0) {
    error = out.error;
    return nullptr;
  }
  if (out.regular && ftruncate(out.fd, 0) != 0) return Fail(out.fd, error);
  FILE* f = fdopen(out.fd, "wb");
  return f != nullptr ? f : Fail(out.fd, error);
}

std::string WhyNotSeekable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? kNotSeekable : "";
}

FILE* OpenSeekableOutput(const std::string& path, std::string& error) {
  // Looked at before opening: opening a FIFO would wait for a reader.
  error = WhyNotSeekable(path);
  if (!error.empty()) return nullptr;
  const OpenedOutput out = OpenOutput(path, {}, O_RDWR);
  if (out.fd < 0) {
    error = out.error == std::strerror(ENXIO) ? kNotSeekable : out.error;
    return nullptr;
  }
  if (!out.regular) {
    close(out.fd);
    error = kNotSeekable;
    return nullptr;
  }
  if (ftruncate(out.fd, 0) != 0) return Fail(out.fd, error);
  FILE* f = fdopen(out.fd, "w+b");
  return f != nullptr ? f : Fail(out.fd, error);
}

}  // namespace host
