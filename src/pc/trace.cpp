/*
 * Formats machine events as text lines and hands each to Emit. Port reads are held back so that
 * repeats can be counted, while other events go out at once through Line. Line flushes the held
 * read first, which keeps the log in event order. A read still held when logging stops appears
 * only after Flush or another event.
 */
#include "pc/trace.h"

#include <cinttypes>
#include <cstdio>

namespace pc {

void Trace::Line(Nanoseconds t, std::string_view kind, std::string_view rest) {
  Flush();
  char head[48];
  const int n = std::snprintf(head, sizeof head, "%" PRId64 " ", t);
  std::string line(head, static_cast<size_t>(n));
  line.append(kind);
  if (!rest.empty()) {
    line.push_back(' ');
    line.append(rest);
  }
  Emit(line);
}

// The line carries the time of the first read in the run. Three equal reads starting at 500 give
// "500 IN 3da 00 x3"; a single read has no suffix.
void Trace::Flush() {
  if (!read_pending_) return;
  read_pending_ = false;
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, "%" PRId64 " IN %x %02x", read_time_, read_port_, read_value_);
  if (read_count_ > 1) n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " x%" PRIu64, read_count_);
  Emit(std::string_view(buf, static_cast<size_t>(n)));
}

void Trace::PortOut(Nanoseconds t, uint16_t port, uint8_t value) {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%x %02x", port, value);
  Line(t, "OUT", std::string_view(buf, static_cast<size_t>(n)));
}

// Only port and value decide a match, so the times of later reads are dropped. `count` may already
// stand for several reads: 2 followed by 3 gives x5.
void Trace::PortIn(Nanoseconds t, uint16_t port, uint8_t value, uint64_t count) {
  if (read_pending_ && read_port_ == port && read_value_ == value) {
    read_count_ += count;
    return;
  }
  // The previous run must go out before its fields are overwritten.
  Flush();
  read_pending_ = true;
  read_time_ = t;
  read_port_ = port;
  read_value_ = value;
  read_count_ = count;
}

// Only the four general registers are logged; es and bp are left out.
void Trace::Bios(Nanoseconds t, const Registers& regs) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "int10 ax=%04x bx=%04x cx=%04x dx=%04x", regs.ax, regs.bx,
                              regs.cx, regs.dx);
  Line(t, "BIOS", std::string_view(buf, static_cast<size_t>(n)));
}

void Trace::Console(Nanoseconds t, std::string_view call) { Line(t, "CON", call); }
void Trace::Kit(Nanoseconds t, std::string_view call) { Line(t, "KIT", call); }
void Trace::Tick(Nanoseconds t, int64_t n) { Line(t, "TICK", std::to_string(n)); }

void Trace::Frame(Nanoseconds t, int64_t n, uint8_t mode) {
  char buf[40];
  const int len = std::snprintf(buf, sizeof buf, "%" PRId64 " %x", n, mode);
  Line(t, "FRAME", std::string_view(buf, static_cast<size_t>(len)));
}

void Trace::Key(Nanoseconds t, uint8_t scan, uint8_t ascii) {
  char buf[8];
  const int n = std::snprintf(buf, sizeof buf, "%02x %02x", scan, ascii);
  Line(t, "KEY", std::string_view(buf, static_cast<size_t>(n)));
}

// The empty rest makes Line omit the separating space.
void Trace::Break(Nanoseconds t) { Line(t, "BREAK", ""); }
void Trace::Exit(Nanoseconds t, int code) {
  Line(t, "EXIT", std::to_string(code));
  Flush();
}

}  // namespace pc
