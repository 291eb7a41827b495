// bbsintro: the intro on a model of its PC, in a window or headless.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/board/board_file.h"
#include "host/board/board_link.h"
#include "host/run/com_file.h"
#include "host/run/headless_host.h"
#include "host/run/exit_status.h"
#include "host/run/options.h"
#include "host/run/song_file.h"

#ifdef BBSINTRO_HAVE_SDL
#include "host/window/window_host.h"
#endif

namespace {

// Text asked for on standard output: a write that fails (a full disk) is an error, not
// a success.
int Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "bbsintro: cannot write to standard output: %s\n", std::strerror(errno));
    return host::exit_status::kBadUsage;
  }
  return host::exit_status::kOk;
}

bool ReadBoard(const std::string& path, host::Board& board) {
  std::string error;
  if (host::LoadBoardFile(path, board, error)) return true;
  std::fprintf(stderr, "bbsintro: %s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  host::ParseResult parsed = host::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "bbsintro: %s (see bbsintro --help)\n", parsed.error.c_str());
    return host::exit_status::kBadUsage;
  }
  host::Options& options = parsed.options;
  if (options.help) return Print(host::HelpText());
  if (options.version) return Print(host::VersionText());
  if (!options.check_board_path.empty()) {
    host::Board board;
    if (!ReadBoard(options.check_board_path, board)) return host::exit_status::kBadUsage;
    return Print(host::BoardSummary(board) + host::ComFitSummary(board));
  }
  if (!options.board_link_path.empty()) {
    host::Board board;
    if (!ReadBoard(options.board_link_path, board)) return host::exit_status::kBadUsage;
    return Print(host::BoardLinkFragment(board) + "\n");
  }
  // Read and checked whole before anything runs or is written.
  if (!options.board_path.empty()) {
    auto board = std::make_shared<host::Board>();
    if (!ReadBoard(options.board_path, *board)) return host::exit_status::kBadUsage;
    options.board = std::move(board);
  }
  // Files made without a run: each that is asked for, then the program ends.
  if (!options.write_com_path.empty() || !options.vgm_song_path.empty()) {
    std::string error;
    if (!options.write_com_path.empty()) error = host::WriteComFile(options);
    if (error.empty() && !options.vgm_song_path.empty()) error = host::WriteSongFile(options);
    if (!error.empty()) {
      std::fprintf(stderr, "bbsintro: %s\n", error.c_str());
      return host::exit_status::kBadUsage;
    }
    return host::exit_status::kOk;
  }
  for (const std::string& warning : options.warnings) std::fprintf(stderr, "bbsintro: warning: %s\n", warning.c_str());
  if (options.headless) return host::RunHeadless(options);
#ifdef BBSINTRO_HAVE_SDL
  return host::RunWindow(options);
#else
  std::fprintf(stderr, "bbsintro: this build has no window; run it with --headless\n");
  return host::exit_status::kNoDisplay;
#endif
}
