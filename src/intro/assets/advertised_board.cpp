#include "intro/assets/advertised_board.h"

#include "intro/assets/song_image.h"
#include "intro/effects/sine_scroller.h"

// Addresses only: both are constant, so neither needs start-up code.
constexpr AdvertisedBoard kBuiltInBoard = {&ScrollText, ExitLines.data(), static_cast<uint8_t>(ExitLines.size()),
                                           SongImage.data(), static_cast<uint16_t>(SongImage.size())};
AdvertisedBoard Board = kBuiltInBoard;
