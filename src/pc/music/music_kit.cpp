#include "pc/music/music_kit.h"

#include <algorithm>

#include "pc/opl2/opl2.h"

namespace pc {

void MusicKit::Trace(const char* call) {
  if (pc::Trace* trace = services_.GetTrace()) trace->Kit(services_.Now(), call);
}

bool MusicKit::WantsCreditLine(const char* argument, size_t length) {
  return length == 2 && argument[0] == '/' && argument[1] == '#';
}

void MusicKit::Startup(const std::vector<std::string>& args) {
  if (args.empty() || !WantsCreditLine(args.back().data(), args.back().size())) return;
  console_.Write(reinterpret_cast<const uint8_t*>(kCreditLine), sizeof kCreditLine - 1);
  console_.WriteLn();
}

// The modelled chip takes every write at once, so no status reads are spent waiting.
void MusicKit::WriteRegister(uint8_t reg, uint8_t value) {
  services_.PortOut(Opl2::kAddressPort, reg);
  services_.PortOut(Opl2::kDataPort, value);
}

void MusicKit::OnTick() { player_.Tick(*this); }

void MusicKit::Play(const uint8_t* song, size_t size, uint8_t options) {
  Trace("play");
  (void)options;  // option 0: the kit plays from the tick by itself, nothing else is offered
  if (installed_) timer_.Install(std::move(previous_));
  player_.Play(song, size, *this);
  // The previous handler is kept for the restore but not chained to.
  previous_ = timer_.Install([this] { OnTick(); });
  installed_ = true;
}

void MusicKit::Fade() {
  Trace("fade");
  player_.Fade();
}

void MusicKit::Stop() {
  Trace("stop");
  if (installed_) {
    timer_.Install(std::move(previous_));
    previous_ = nullptr;
    installed_ = false;
  }
  if (player_.Playing()) player_.Stop(*this);
}

void MusicKit::Status(MusicStatusBytes& block) {
  Trace("status");
  const auto& status = player_.Status();
  std::copy(status.begin(), status.end(), block.begin());
}

}  // namespace pc
