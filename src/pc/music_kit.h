// The music kit as a program links it: it plays a song image from the timer tick it
// hooks, through the FM chip's two ports, and keeps a status block for the program to
// copy. The player itself (HscPlayer) knows nothing of the machine; this is its glue.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/hsc_player.h"
#include "pc/pit.h"

namespace pc {

class Machine;

class MusicKit : private OplWriter {
 public:
  explicit MusicKit(Machine& machine) : machine_(machine) {}

  // The kit's own start-up: its credit line when the last argument is "/#".
  void Startup(const std::vector<std::string>& args);

  void Play(const uint8_t* song, size_t size, uint8_t options);
  void Fade();
  void Stop();
  void Status(std::array<uint8_t, 40>& block);

  bool Installed() const { return installed_; }
  const HscPlayer& Player() const { return player_; }
  // The longest a tick handler has run, in virtual time.
  Nanoseconds LongestTick() const { return longest_tick_; }

 private:
  void OnTick();
  void WriteRegister(uint8_t reg, uint8_t value) override;
  void Trace(const char* call);

  Machine& machine_;
  HscPlayer player_;
  Pit::TickHandler previous_;
  bool installed_ = false;
  Nanoseconds longest_tick_ = 0;
};

}  // namespace pc
