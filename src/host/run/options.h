// The command line of bbsintro: options for the hosts, everything else for the program.
// One table (OptionTable) drives both the parsing and --help.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"

namespace host {

struct Board;

struct Options {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::optional<uint32_t> seed;
  std::vector<pc::Nanoseconds> key_at;
  std::vector<pc::Nanoseconds> break_at;
  std::vector<pc::Nanoseconds> ctrl_break_at;
  std::optional<pc::Nanoseconds> until;
  std::string trace_path;
  std::string frames_dir;
  std::string screen_dump_path;
  std::string wav_path;
  std::string record_path;
  pc::Nanoseconds record_from = 0;
  std::string vgm_path;
  std::string vgm_song_path;  // write the song as a looping VGM instead of running
  std::string dro_path;
  std::string write_com_path;  // write the DOS program there instead of running
  std::string board_path;       // --board: the board file, read before the run
  std::string check_board_path; // --check-board: only check that board file
  std::string board_link_path;  // --board-link: print the page's fragment for that board file
  std::shared_ptr<const Board> board;  // the board read from board_path; null: the compiled-in one
  bool quiet = false;  // no progress line, no text screen on the terminal
  pc::StartMode start_mode = pc::StartMode::kText25;
  // Window host.
  int scale = 0;  // 0: the largest default size that fits the desktop
  bool fullscreen = false;
  bool mute = false;
  int volume = 100;
  bool verbose = false;  // the start-up time on standard error
  // Passed on to the program, in order.
  std::vector<std::string> program_args;
  std::vector<std::string> warnings;
};

// Where an option takes effect, and so where --help lists it.
enum class OptionScope { kWindow, kHeadless, kBoth };

struct OptionSpec {
  const char* name;        // "--seed"
  const char* alias;       // "-h", or nullptr
  const char* value_name;  // "N", or nullptr for a flag
  OptionScope scope;
  const char* help;        // lines after the first are indented under it
  // Takes the value (empty for a flag) into the options; returns an error, or empty.
  std::string (*apply)(Options& options, const std::string& value);
};

const std::vector<OptionSpec>& OptionTable();

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
// Seconds as a decimal number ("6", "0.1", "12.5") to nanoseconds; nullopt if malformed.
std::optional<pc::Nanoseconds> ParseSeconds(const std::string& text);
// The option of the table nearest to a mistyped one, or empty when none is near.
std::string NearestOption(const std::string& name);
std::string HelpText();
std::string VersionText();

}  // namespace host
