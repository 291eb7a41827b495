// The machine's event log: one line per port access, BIOS call, console call, music kit
// call, timer tick, frame, key and exit, each with its virtual time in nanoseconds.
// Consecutive identical port reads fold into one line with a repeat count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/registers.h"

namespace pc {

class Trace {
 public:
  virtual ~Trace() = default;

  void PortOut(Nanoseconds t, uint16_t port, uint8_t value);
  void PortIn(Nanoseconds t, uint16_t port, uint8_t value, uint64_t count);
  void Bios(Nanoseconds t, const Registers& regs);
  void Console(Nanoseconds t, std::string_view call);
  void Kit(Nanoseconds t, std::string_view call);
  void Tick(Nanoseconds t, int64_t n);
  void Frame(Nanoseconds t, int64_t n, uint8_t mode);
  void Key(Nanoseconds t, uint8_t scan, uint8_t ascii);
  void Break(Nanoseconds t);
  void Exit(Nanoseconds t, int code);
  // Writes a folded read still being counted.
  void Flush();

 protected:
  // One finished line, without its line end.
  virtual void Emit(std::string_view line) = 0;

 private:
  void Line(Nanoseconds t, std::string_view kind, std::string_view rest);

  bool read_pending_ = false;
  Nanoseconds read_time_ = 0;
  uint16_t read_port_ = 0;
  uint8_t read_value_ = 0;
  uint64_t read_count_ = 0;
};

// Keeps the lines in memory, for tests.
class MemoryTrace : public Trace {
 public:
  std::vector<std::string> lines;

 protected:
  void Emit(std::string_view line) override { lines.emplace_back(line); }
};

}  // namespace pc
