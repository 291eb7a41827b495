// SDL's key events as the PC's keys (see pc_keys.h): SDL names keys by their USB usage.
#pragma once

#include <SDL.h>

#include <optional>

#include "host/keys/pc_keys.h"

namespace host {

std::optional<PcKey> PcKeyFor(const SDL_Keysym& key);

}  // namespace host
