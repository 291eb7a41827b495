#include "pc/music_kit.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {
constexpr uint16_t kAddressPort = 0x388;
constexpr uint16_t kDataPort = 0x389;
}  // namespace

void MusicKit::Trace(const char* call) {
  if (pc::Trace* trace = machine_.GetTrace()) trace->Kit(machine_.Now(), call);
}

void MusicKit::Startup(const std::vector<std::string>& args) {
  if (!WantsCreditLine(args)) return;
  const std::string_view line = MusicKitCreditLine();
  machine_.Con().Write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  machine_.Con().WriteLn();
}

// The modelled chip takes every write at once, so no status reads are spent waiting.
void MusicKit::WriteRegister(uint8_t reg, uint8_t value) {
  machine_.PortOut(kAddressPort, reg);
  machine_.PortOut(kDataPort, value);
}

void MusicKit::OnTick() {
  const Nanoseconds start = machine_.Now();
  player_.Tick(*this);
  longest_tick_ = std::max(longest_tick_, machine_.Now() - start);
}

void MusicKit::Play(const uint8_t* song, size_t size, uint8_t options) {
  Trace("play");
  (void)options;  // option 0: the kit plays from the tick by itself, nothing else is offered
  if (installed_) machine_.Timer().Install(std::move(previous_));
  player_.Play(song, size, *this);
  // The previous handler is kept for the restore but not chained to.
  previous_ = machine_.Timer().Install([this] { OnTick(); });
  installed_ = true;
}

void MusicKit::Fade() {
  Trace("fade");
  player_.Fade();
}

void MusicKit::Stop() {
  Trace("stop");
  if (installed_) {
    machine_.Timer().Install(std::move(previous_));
    previous_ = nullptr;
    installed_ = false;
  }
  if (player_.Playing()) player_.Stop(*this);
}

void MusicKit::Status(std::array<uint8_t, 40>& block) {
  Trace("status");
  const auto& status = player_.Status();
  std::copy(status.begin(), status.end(), block.begin());
}

}  // namespace pc
