// Reads the fuzz input as a page address's fragment, as a visitor's link brings it. The
// reader must never read outside its input, and a board it takes must pack back to the
// very bytes the link carried: nothing of a link is lost or made up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/board/board.h"
#include "host/board/board_link.h"
#include "host/text/base64url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Half the inputs are raw compact forms, so that the fuzzer reaches the unpacker at once.
  const bool raw = size > 0 && (data[0] & 1) != 0;
  const std::string fragment =
      raw ? "#board=" + host::EncodeBase64Url(data + 1, size - 1)
          : std::string(reinterpret_cast<const char*>(data), size);
  host::Board board;
  bool has_board = false;
  std::string error;
  if (!host::BoardFromFragment(fragment, has_board, board, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (!has_board) return 0;
  std::vector<uint8_t> carried;
  std::string why;
  if (!host::DecodeBase64Url(std::string_view(fragment).substr(fragment.find('=') + 1), carried, why)) std::abort();
  if (host::PackBoard(board) != carried) std::abort();
  return 0;
}
