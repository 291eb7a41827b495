// The music kit as a program links it: it plays a song image from the timer tick it
// hooks, through the FM chip's two ports, and keeps a status block for the program to
// copy. The player itself (HscPlayer) knows nothing of the machine; this is its glue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/console/console.h"
#include "pc/music/hsc_player.h"
#include "pc/music/music_status.h"
#include "pc/timer/pit.h"
#include "pc/trace.h"

namespace pc {

class MusicKit : private OplWriter {
 public:
  // What the kit asks of the PC it runs on: the port bus to the FM chip, the time, and
  // the event log.
  class Services {
   public:
    virtual Nanoseconds Now() const = 0;
    virtual void PortOut(uint16_t port, uint8_t value) = 0;
    virtual Trace* GetTrace() = 0;

   protected:
    ~Services() = default;
  };

  MusicKit(Services& services, Console& console, Pit& timer) : services_(services), console_(console), timer_(timer) {}

  // The kit's one-line credit, without a line end.
  static constexpr char kCreditLine[] = "HSC music kit - our own HSC-Tracker song player for the AdLib OPL2";
  // True only if the command line's last argument, `length` characters at `argument`, is
  // exactly "/#": the kit's own switch, which asks for its credit line.
  static bool WantsCreditLine(const char* argument, size_t length);

  // The kit's own start-up: its credit line and a line end when the last argument is "/#".
  void Startup(const std::vector<std::string>& args);

  void Play(const uint8_t* song, size_t size, uint8_t options);
  void Fade();
  void Stop();
  void Status(MusicStatusBytes& block);

  bool Installed() const { return installed_; }
  const HscPlayer& Player() const { return player_; }

 private:
  void OnTick();
  void WriteRegister(uint8_t reg, uint8_t value) override;
  void Trace(const char* call);

  Services& services_;
  Console& console_;
  Pit& timer_;
  HscPlayer player_;
  Pit::TickHandler previous_;
  bool installed_ = false;
};

}  // namespace pc
