// Opening the files a run writes, none of it able to hang the program: a FIFO waits for
// its reader only as long as `give_up` says no, and nothing else is opened in a way that
// blocks. The trace and the screen dump may go to a file, a pipe, a FIFO or a terminal;
// the sound and the chip logs need a file they can seek in, since their headers are
// written at the end.
#pragma once

#include <fcntl.h>

#include <cstdio>
#include <functional>
#include <string>

namespace host {

// Asked while a FIFO has no reader yet: true ends the wait (a break came).
using GiveUp = std::function<bool()>;

struct OpenedOutput {
  int fd = -1;           // -1 on failure, with `error` set
  bool regular = false;  // a plain file (not a pipe, FIFO, terminal or other device)
  std::string error;
};

// Opens `path` for writing (`access`: O_WRONLY or O_RDWR), made if need be, its contents
// left as they are.
OpenedOutput OpenOutput(const std::string& path, const GiveUp& give_up, int access = O_WRONLY);

// A stream output (trace): a plain file emptied first, anything else written as it is.
// nullptr on failure, with `error` set.
FILE* OpenStreamOutput(const std::string& path, const GiveUp& give_up, std::string& error);

// Empty when `path` is a file to seek in, or none yet (it will be made as one); else why
// it cannot take an output whose header is written at the end.
std::string WhyNotSeekable(const std::string& path);

// A file to seek in (read back too: "w+b"), emptied; pipes, FIFOs and devices are refused.
FILE* OpenSeekableOutput(const std::string& path, std::string& error);

}  // namespace host
