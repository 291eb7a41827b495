#include "host/run/options.h"

#include <cctype>
#include <limits>

namespace host {

std::optional<pc::Nanoseconds> ParseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t whole = 0;
  int64_t fraction = 0;
  int64_t scale = pc::kNanosecondsPerSecond;
  size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > 1'000'000'000) return std::nullopt;
  }
  const size_t digits = i;
  size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++fraction_digits) {
      if (scale > 1) {
        scale /= 10;
        fraction += (text[i] - '0') * scale;
      }
    }
  }
  if (i != text.size() || digits + fraction_digits == 0) return std::nullopt;
  return whole * pc::kNanosecondsPerSecond + fraction;
}

namespace {

std::optional<int64_t> ParseInteger(const std::string& text, int64_t lo, int64_t hi) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      o.program_args.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inline_value;
    if (const size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    auto value = [&](std::string& out) -> bool {
      if (inline_value) {
        out = *inline_value;
      } else if (i + 1 < args.size()) {
        out = args[++i];
      } else {
        result.error = name + " needs a value";
        return false;
      }
      if (out.empty()) {
        result.error = name + " needs a value";
        return false;
      }
      return true;
    };
    auto seconds = [&](pc::Nanoseconds& out) -> bool {
      std::string text;
      if (!value(text)) return false;
      const auto t = ParseSeconds(text);
      if (!t) {
        result.error = name + " takes a time in seconds, such as 6 or 0.1, not '" + text + "'";
        return false;
      }
      out = *t;
      return true;
    };
    std::string text;
    pc::Nanoseconds t = 0;
    if (name == "--headless") {
      o.headless = true;
    } else if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--seed") {
      if (!value(text)) return result;
      const auto seed = ParseInteger(text, 0, std::numeric_limits<uint32_t>::max());
      if (!seed) {
        result.error = "--seed takes a whole number from 0 to 4294967295, not '" + text + "'";
        return result;
      }
      o.seed = static_cast<uint32_t>(*seed);
    } else if (name == "--key-at") {
      if (!seconds(t)) return result;
      o.key_at.push_back(t);
    } else if (name == "--break-at") {
      if (!seconds(t)) return result;
      o.break_at.push_back(t);
    } else if (name == "--until") {
      if (!seconds(t)) return result;
      o.until = t;
    } else if (name == "--trace") {
      if (!value(o.trace_path)) return result;
    } else if (name == "--frames") {
      if (!value(o.frames_dir)) return result;
    } else if (name == "--screen-dump") {
      if (!value(o.screen_dump_path)) return result;
    } else if (name == "--wav") {
      if (!value(o.wav_path)) return result;
    } else if (name == "--record") {
      if (!value(o.record_path)) return result;
    } else if (name == "--start-mode") {
      if (!value(text)) return result;
      if (text == "text25") o.start_mode = pc::StartMode::kText25;
      else if (text == "text50") o.start_mode = pc::StartMode::kText50;
      else if (text == "mode13") o.start_mode = pc::StartMode::kMode13h;
      else {
        result.error = "--start-mode takes text25, text50 or mode13, not '" + text + "'";
        return result;
      }
    } else if (name == "--scale") {
      if (!value(text)) return result;
      const auto scale = ParseInteger(text, 1, 16);
      if (!scale) {
        result.error = "--scale takes a whole number from 1 to 16, not '" + text + "'";
        return result;
      }
      o.scale = static_cast<int>(*scale);
    } else if (name == "--fullscreen") {
      o.fullscreen = true;
    } else if (name == "--mute") {
      o.mute = true;
    } else if (name == "--volume") {
      if (!value(text)) return result;
      const auto volume = ParseInteger(text, 0, 100);
      if (!volume) {
        result.error = "--volume takes a whole number from 0 to 100, not '" + text + "'";
        return result;
      }
      o.volume = static_cast<int>(*volume);
    } else {
      o.warnings.push_back("unknown option " + arg + " (passed on to the program, which ignores it)");
      o.program_args.push_back(arg);
    }
  }
  return result;
}

std::string HelpText() {
  return R"(usage: bbsintro [options] [arguments for the program]

Plays the bulletin-board intro on a model of a VGA + FM sound card PC: the starfield,
scroller and level bars until a key is pressed, then the typed exit screen.

Window (the default):
  --scale N           window of N x 320 x 240 (default: the largest of 960 x 720 or
                      1280 x 960 that fits the desktop)
  --fullscreen        start in fullscreen (default: windowed)
  --mute              no sound (default: sound on)
  --volume N          sound volume 0..100 (default: 100)
  --record FILE.mp4   also record video and sound with ffmpeg (default: off)
  Hotkeys: Alt+Enter or F11 fullscreen on/off; Ctrl+F5 screenshot, a PNG named with
  the date and time, into the current folder. Every other key goes to the PC, and
  any key ends the intro. Closing the window ends the program (exit status 0), as do
  Ctrl-C (130) and SIGTERM (143). When the program ends by itself, its last text
  screen is printed on the terminal.

Headless:
  --headless          no window and no sound device; virtual time runs as fast as
                      the CPU allows (default: off)
  --trace FILE        write the event trace (default: none)
  --frames DIR        write every frame as DIR/frame_NNNNNN.png (default: none)
  --screen-dump FILE  write the final text screen as JSON (default: none)
  --wav FILE          write the sound as a 16-bit mono WAV at 49,716 Hz (default: none)
  --record FILE.mp4   write video and sound with ffmpeg (default: none)

Both:
  --seed N            seed of the random generator (default: the time of day)
  --key-at T          a key press (space bar) at T seconds after power-on; may be
                      given several times (default: none)
  --break-at T        a break request at T seconds: the program ends, music stopped
                      first, exit status 130 (default: none)
  --until T           end the run at T seconds, music stopped first, exit status
                      124 (default: none; a headless run without a key, break or
                      end time stops at 600 s)
  --start-mode M      the display mode at power-on: text25, text50 or mode13
                      (default: text25)
  --help              this text
  --version           the program's version

Arguments that do not start with -- go to the program; the last one "/#" makes the
music kit print its credit line. Unknown --options are passed on with a warning.
Exit status: the program's (0), or 1 without a display, 2 for a bad command line or
output that cannot be written, 124 / 130 / 143 as above.
)";
}

}  // namespace host
