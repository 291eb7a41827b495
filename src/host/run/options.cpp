/*
 * Turns the command line into Options and prints the help, both from one table, kOptions, whose
 * rows carry an option's names, scope, help text and the function that stores its value.
 * ParseOptions walks the arguments and hands each option to ApplyOption, which splits off an
 * inline value, finds the row, fetches the value and calls the row's function. Errors travel up as
 * strings, empty meaning success, and the first one ends the walk. Checks that involve several
 * options wait until all arguments are read.
 */
#include "host/run/options.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "host/capture/recording_kind.h"

namespace host {

// Reads plain decimal digits with at most one point, in integers, so no rounding of a
// floating-point number creeps in: "2.5" gives whole 2 and fraction 500,000,000, together
// 2,500,000,000 ns. Signs, spaces and exponents are refused; ".5" and "5." are accepted.
std::optional<pc::Nanoseconds> ParseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t whole = 0;
  int64_t fraction = 0;
  int64_t scale = pc::kNanosecondsPerSecond;
  size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Tested after each digit, so whole cannot overflow however long the text is. The largest
    // value let through, 1,000,000,000 s, is 10^18 ns and still fits in 64 bits.
    if (whole > 1'000'000'000) return std::nullopt;
  }
  const size_t digits = i;
  size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++fraction_digits) {
      // Digits after the ninth decimal are still checked and counted but add nothing: 0.1234567899
      // becomes 123,456,789 ns, cut and not rounded.
      if (scale > 1) {
        scale /= 10;
        fraction += (text[i] - '0') * scale;
      }
    }
  }
  // Anything left over, such as the "s" of "6s", is an error, and so is a lone "." with no digit
  // on either side.
  if (i != text.size() || digits + fraction_digits == 0) return std::nullopt;
  return whole * pc::kNanosecondsPerSecond + fraction;
}

namespace {

// A value as an error message shows it: cut after 40 bytes (where a character starts),
// control characters as \xNN, never sent to the terminal as they are.
std::string Shown(const std::string& text) {
  constexpr size_t kShown = 40;
  // The loop below steps back over UTF-8 continuation bytes (10xxxxxx), so a character is never
  // split: a three-byte one starting at byte 39 moves the cut from 40 to 39.
  size_t end = std::min(text.size(), kShown);
  while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string shown;
  for (size_t i = 0; i < end; ++i) {
    // Unsigned, because with a signed char the bytes from 0x80 up would be negative, pass the test
    // for below 0x20 and be escaped. As it is, UTF-8 text stays readable and a newline shows as
    // \x0a.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      constexpr const char* kHex = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0x0F];
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (end < text.size()) shown += "...";
  return shown;
}

std::string Quoted(const std::string& text) { return "'" + Shown(text) + "'"; }

// Digits alone are taken, so "-1" and "+1" fail whatever the bounds are. The limit of 18
// characters keeps value below 10^18, inside int64_t, without an overflow test in the loop;
// leading zeros count towards it.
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

// Stores into out only on success; on a bad text out keeps its earlier value and the message names
// the option.
std::string Seconds(const char* name, const std::string& text, pc::Nanoseconds& out) {
  const auto t = ParseSeconds(text);
  if (!t) return std::string(name) + " takes a time in seconds, such as 6 or 0.1, not " + Quoted(text);
  out = *t;
  return {};
}

// The bounds must fit in an int, as 1..16 and 0..100 do, or the cast below would change the value.
// A failed parse leaves out alone.
std::string Integer(const char* name, const std::string& text, int64_t lo, int64_t hi, int& out) {
  const auto value = ParseInteger(text, lo, hi);
  if (!value) {
    return std::string(name) + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
           ", not " + Quoted(text);
  }
  out = static_cast<int>(*value);
  return {};
}

// Cannot fail; it returns the empty string so that a row can end in it as in Seconds or Integer.
// An empty path does not get here, since TakeValue refuses it first.
std::string Path(std::string& out, const std::string& text) {
  out = text;
  return {};
}

// Rows keep their order in the help within each scope, and an earlier row wins a tie in
// NearestOption. A null value name marks a switch. Each name must begin with "--", because
// NearestOption drops the first two characters without looking at them.
const std::vector<OptionSpec> kOptions = {
    // The window.
    {"--scale", nullptr, "N", OptionScope::kWindow,
     "window of N x 320 x 240 (default: the largest of 960 x 720 or\n1280 x 960 that fits the desktop)",
     [](Options& o, const std::string& v) { return Integer("--scale", v, 1, 16, o.scale); }},
    {"--fullscreen", nullptr, nullptr, OptionScope::kWindow, "start in fullscreen (default: windowed)",
     [](Options& o, const std::string&) {
       o.fullscreen = true;
       return std::string();
     }},
    {"--mute", nullptr, nullptr, OptionScope::kWindow, "no sound (default: sound on)",
     [](Options& o, const std::string&) {
       o.mute = true;
       return std::string();
     }},
    {"--volume", nullptr, "N", OptionScope::kWindow, "sound volume 0..100 (default: 100)",
     [](Options& o, const std::string& v) { return Integer("--volume", v, 0, 100, o.volume); }},
    {"--verbose", nullptr, nullptr, OptionScope::kWindow,
     "print on standard error how long the first frame took to reach\nthe screen, from the program's start "
     "(default: off)",
     [](Options& o, const std::string&) {
       o.verbose = true;
       return std::string();
     }},
    // Headless.
    {"--headless", nullptr, nullptr, OptionScope::kHeadless,
     "no window and no sound device; virtual time runs as fast as\nthe CPU allows (default: off)",
     [](Options& o, const std::string&) {
       o.headless = true;
       return std::string();
     }},
    {"--trace", nullptr, "FILE", OptionScope::kHeadless, "write the event trace (default: none)",
     [](Options& o, const std::string& v) { return Path(o.trace_path, v); }},
    {"--frames", nullptr, "DIR", OptionScope::kHeadless,
     "write every frame as DIR/frame_NNNNNN.png, first removing the\nframe_NNNNNN.png files an earlier run left "
     "there, and only\nthose (default: none)",
     [](Options& o, const std::string& v) { return Path(o.frames_dir, v); }},
    {"--screen-dump", nullptr, "FILE", OptionScope::kHeadless, "write the final text screen as JSON (default: none)",
     [](Options& o, const std::string& v) { return Path(o.screen_dump_path, v); }},
    {"--wav", nullptr, "FILE", OptionScope::kHeadless,
     "write the sound as a 16-bit mono WAV at 49,716 Hz, RF64 past\n4 GiB (default: none)",
     [](Options& o, const std::string& v) { return Path(o.wav_path, v); }},
    // Both.
    {"--record", nullptr, "FILE.mp4", OptionScope::kBoth,
     "record video and sound with ffmpeg, as the window shows them\nor headless as fast as it runs; a name ending "
     "in .webp makes an\nanimated picture without sound, 640 x 480; other names are\nrefused (default: off)",
     [](Options& o, const std::string& v) {
       // Refused while parsing, so a wrong ending is reported before a run could start.
       if (RecordingKindOf(v) == RecordingKind::kUnknown) {
         return "--record makes an MP4 (a name ending in .mp4) or an animated WebP (.webp), not " + Quoted(v);
       }
       return Path(o.record_path, v);
     }},
    {"--record-from", nullptr, "T", OptionScope::kBoth, "start the recording at T seconds (default: 0)",
     [](Options& o, const std::string& v) { return Seconds("--record-from", v, o.record_from); }},
    {"--vgm", nullptr, "FILE", OptionScope::kBoth,
     "write the FM chip's register writes as a VGM 1.51 log (YM3812),\ntimed in 44,100 Hz samples, as the run "
     "played them: its fade\nand its end, no loop (default: none)",
     [](Options& o, const std::string& v) { return Path(o.vgm_path, v); }},
    {"--vgm-song", nullptr, "FILE", OptionScope::kBoth,
     "write the song alone as a VGM to FILE and exit without running\nthe intro: two passes of the song, the "
     "second one the loop, no\nfade, as players and collections of chip music expect\n(default: none)",
     [](Options& o, const std::string& v) { return Path(o.vgm_song_path, v); }},
    {"--dro", nullptr, "FILE", OptionScope::kBoth,
     "write the same writes as a DRO 2.0 raw OPL2 log, timed in\nmilliseconds (default: none)",
     [](Options& o, const std::string& v) { return Path(o.dro_path, v); }},
    {"--write-com", nullptr, "FILE", OptionScope::kBoth,
     "write the intro as a DOS program (BBSINTRO.COM: a 386 with a\n387 or a 486DX, VGA, an AdLib card) to FILE "
     "and exit without\nrunning it; with --seed N the program takes N as its seed\ninstead of the time of day "
     "(default: none)",
     [](Options& o, const std::string& v) { return Path(o.write_com_path, v); }},
    {"--board", nullptr, "FILE", OptionScope::kBoth,
     "advertise the board FILE describes (TOML: the scroll text, up\nto eight lines with their rows, a song) instead "
     "of the\ncompiled-in one, here and in --write-com's program (default:\nthe compiled-in board)",
     [](Options& o, const std::string& v) { return Path(o.board_path, v); }},
    {"--check-board", nullptr, "FILE", OptionScope::kBoth,
     "check the board file FILE, print what it holds and exit: 0 when\nit can be played, 2 with the line and key "
     "that is wrong",
     [](Options& o, const std::string& v) { return Path(o.check_board_path, v); }},
    {"--board-link", nullptr, "FILE", OptionScope::kBoth,
     "check the board file FILE, print the web page's address part\nthat carries it (#board=...) and exit",
     [](Options& o, const std::string& v) { return Path(o.board_link_path, v); }},
    {"--quiet", nullptr, nullptr, OptionScope::kBoth,
     "no progress line and no text screen on the terminal (default:\nboth shown, on a terminal only)",
     [](Options& o, const std::string&) {
       o.quiet = true;
       return std::string();
     }},
    {"--seed", nullptr, "N", OptionScope::kBoth, "seed of the random generator (default: the time of day)",
     [](Options& o, const std::string& v) {
       // Not Integer, whose result is an int: the upper bound 4294967295 does not fit in one, so
       // the value stays in 64 bits until it is known to fit uint32_t.
       const auto seed = ParseInteger(v, 0, std::numeric_limits<uint32_t>::max());
       if (!seed) return "--seed takes a whole number from 0 to 4294967295, not " + Quoted(v);
       o.seed = static_cast<uint32_t>(*seed);
       return std::string();
     }},
    {"--key-at", nullptr, "T", OptionScope::kBoth,
     "a key press (space bar) at T seconds after power-on; may be\ngiven several times (default: none)",
     [](Options& o, const std::string& v) {
       pc::Nanoseconds t = 0;
       std::string error = Seconds("--key-at", v, t);
       // Each use of the option adds one time, in the order given; the list is not sorted here.
       if (error.empty()) o.key_at.push_back(t);
       return error;
     }},
    {"--break-at", nullptr, "T", OptionScope::kBoth,
     "a break request at T seconds: the program ends, music stopped\nfirst, exit status 130 (default: none)",
     [](Options& o, const std::string& v) {
       pc::Nanoseconds t = 0;
       std::string error = Seconds("--break-at", v, t);
       if (error.empty()) o.break_at.push_back(t);
       return error;
     }},
    {"--ctrl-break-at", nullptr, "T", OptionScope::kBoth,
     "Ctrl+Break pressed on the PC at T seconds: the intro ends as on\na key, and the console ends the program at the exit screen's\nfirst text, music stopped first, exit status 0 (default: none)",
     [](Options& o, const std::string& v) {
       pc::Nanoseconds t = 0;
       std::string error = Seconds("--ctrl-break-at", v, t);
       if (error.empty()) o.ctrl_break_at.push_back(t);
       return error;
     }},
    {"--until", nullptr, "T", OptionScope::kBoth,
     "end the run at T seconds, music stopped first, exit status\n124 (default: none; a headless run without a key, "
     "break or\nend time stops at 600 s)",
     [](Options& o, const std::string& v) {
       pc::Nanoseconds t = 0;
       std::string error = Seconds("--until", v, t);
       // A repeated --until replaces the earlier time, unlike --key-at and --break-at, which
       // collect theirs.
       if (error.empty()) o.until = t;
       return error;
     }},
    {"--start-mode", nullptr, "M", OptionScope::kBoth,
     "the display mode at power-on: text25, text50 or mode13\n(default: text25)",
     [](Options& o, const std::string& v) {
       // The names must match exactly, in lower case; on any other text start_mode is left as it
       // was.
       if (v == "text25") o.start_mode = pc::StartMode::kText25;
       else if (v == "text50") o.start_mode = pc::StartMode::kText50;
       else if (v == "mode13") o.start_mode = pc::StartMode::kMode13h;
       else return "--start-mode takes text25, text50 or mode13, not " + Quoted(v);
       return std::string();
     }},
    {"--help", "-h", nullptr, OptionScope::kBoth, "this text, then exit",
     [](Options& o, const std::string&) {
       o.help = true;
       return std::string();
     }},
    {"--version", nullptr, nullptr, OptionScope::kBoth, "the program's version and licence, then exit",
     [](Options& o, const std::string&) {
       o.version = true;
       return std::string();
     }},
};

// Takes the exact name or alias, with no shortened forms; null when there is none. The pointer
// leads into kOptions, which is const, so it stays valid for the rest of the run.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptions) {
    if (name == spec.name || (spec.alias != nullptr && name == spec.alias)) return &spec;
  }
  return nullptr;
}

// The number of single-character insertions, deletions and replacements that turn a into b: "sed"
// to "seed" is 1. Only one row of the usual table is kept; before the first round row[j] is j, the
// cost of building j characters from nothing, which is also the right answer for an empty a.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal carries the previous round's row[j - 1], which the inner loop has already
    // overwritten by the time it is needed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The three choices are dropping a character of a, adding one of b, or pairing the two,
      // which is free when they are equal. Here row[j] is still the previous round's value and
      // row[j - 1] already this round's.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// The table is filled during static initialisation, so a static initialiser in another source file
// must not rely on it being there.
const std::vector<OptionSpec>& OptionTable() { return kOptions; }

// Compares without the leading dashes, so "-volume" and "--volume" are equally near to "--volume".
// "--volme" is one step from it and gets it as the suggestion; a name near to nothing gives an
// empty string.
std::string NearestOption(const std::string& name) {
  std::string bare = name;
  while (!bare.empty() && bare.front() == '-') bare.erase(bare.begin());
  std::string best;
  size_t best_distance = std::numeric_limits<size_t>::max();
  for (const OptionSpec& spec : kOptions) {
    const std::string candidate = std::string(spec.name).substr(2);
    // A beginning of one option ("--head") is nearest to it, however short.
    const size_t distance =
        !bare.empty() && candidate.rfind(bare, 0) == 0 ? 0 : EditDistance(bare, candidate);
    // Strictly less, so the first row wins a tie: "--s" begins several names at distance 0 and
    // yields "--scale". An argument of dashes alone leaves bare empty, which is kept out of the
    // prefix rule because it begins every name; its distance is then the name's length, at least
    // 3, and over the limit.
    if (distance < best_distance) {
      best_distance = distance;
      best = spec.name;
    }
  }
  // Near means a slip of a key or two, not another word.
  const size_t near = std::max<size_t>(2, bare.size() / 3);
  // The limit is 2 for names of up to eight characters and grows from there: nine allow 3, twelve
  // allow 4.
  return best_distance <= near ? best : std::string();
}

namespace {

// The program's own arguments: DOS-style ones ("/#"), a lone "-", everything after "--".
bool IsProgramArgument(const std::string& arg, bool options_ended) {
  // The size test also sends an empty argument to the program, and it keeps arg[0] from being
  // looked at when there is none. Anything else with a leading dash counts as an option, so "-5"
  // must follow "--" to reach the program.
  return options_ended || arg.size() < 2 || arg[0] != '-';
}

// An option as given: "--name=value" carries its value; "-h" and "--name" do not.
struct GivenOption {
  std::string name;
  // Empty and absent differ: "--seed=" holds an empty string, while "--seed" holds nothing and
  // lets TakeValue look at the next argument.
  std::optional<std::string> inline_value;
};

// Splits at the first "=", so a value may contain more of them: "--trace=a=b" gives "--trace" and
// "a=b". Single-dash arguments are not split, so "-h=1" is looked up whole and not found.
GivenOption SplitInlineValue(const std::string& arg) {
  if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
    return {arg.substr(0, eq), arg.substr(eq + 1)};
  }
  return {arg, std::nullopt};
}

std::string UnknownOption(const std::string& name) {
  std::string error = "unknown option " + Shown(name);
  if (const std::string nearest = NearestOption(name); !nearest.empty()) error += "; did you mean " + nearest + "?";
  return error;
}

// The option's value into `value`: its inline one, or else the next argument, which it
// then takes (`i` moves on). An error for a switch given a value, or an option without one.
std::string TakeValue(const OptionSpec& spec, const GivenOption& given, const std::vector<std::string>& args,
                      size_t& i, std::string& value) {
  // A switch leaves the next argument alone, which ParseOptions then reads in its own right.
  if (spec.value_name == nullptr) {
    if (given.inline_value) return given.name + " takes no value, not " + Quoted(*given.inline_value);
    return {};
  }
  if (given.inline_value) {
    value = *given.inline_value;
  } else if (i + 1 < args.size()) {
    // The next argument is taken whatever it starts with: in "--trace --mute", "--mute" becomes
    // the file name. i is left on the value, and the increment in ParseOptions's loop then moves
    // past it.
    value = args[++i];
  }
  // One test covers both an option that ends the command line and an empty value, inline or
  // separate.
  if (value.empty()) return given.name + " needs a value (" + spec.value_name + ")";
  return {};
}

// Applies the option at args[i] (and its value, which may be the next argument); the
// window's own options are noted in `window_only`, each once. An error, or empty.
std::string ApplyOption(const std::vector<std::string>& args, size_t& i, Options& o,
                        std::vector<std::string>& window_only) {
  // The order matters: the row must be known before the value, since only the row tells whether
  // the next argument belongs to this option. A failure on the way returns before the later steps,
  // so an option that was refused is not noted in window_only.
  const GivenOption given = SplitInlineValue(args[i]);
  const OptionSpec* spec = FindOption(given.name);
  if (spec == nullptr) return UnknownOption(given.name);
  std::string value;
  if (std::string error = TakeValue(*spec, given, args, i, value); !error.empty()) return error;
  if (std::string error = spec->apply(o, value); !error.empty()) return error;
  if (spec->scope == OptionScope::kWindow &&
      std::find(window_only.begin(), window_only.end(), spec->name) == window_only.end()) {
    // The table's name is noted, not the argument, so "--scale=2" appears in the warning as
    // "--scale".
    window_only.emplace_back(spec->name);
  }
  return {};
}

// "--scale, --mute and --volume work only in the window; ignored with --headless".
std::string WindowOnlyWarning(const std::vector<std::string>& window_only) {
  // Needs at least one name, which ParseOptions checks. Commas part the names except before the
  // last, which gets " and "; a single name takes "works".
  std::string list;
  for (size_t k = 0; k < window_only.size(); ++k) {
    if (k > 0) list += k + 1 == window_only.size() ? " and " : ", ";
    list += window_only[k];
  }
  return list + (window_only.size() == 1 ? " works" : " work") + " only in the window; ignored with --headless";
}

// Seconds as the command line gives them: "1", "2.5".
std::string SecondsText(pc::Nanoseconds t) {
  std::string text = std::to_string(t / pc::kNanosecondsPerSecond);
  if (const pc::Nanoseconds part = t % pc::kNanosecondsPerSecond; part != 0) {
    // Adding a whole second keeps the zeros in front: for 0.05 s, part is 50,000,000, the sum
    // prints as 1050000000, and without its first digit and its trailing zeros that leaves "05".
    // As part is not 0, a digit other than 0 is there for find_last_not_of to find.
    std::string digits = std::to_string(pc::kNanosecondsPerSecond + part).substr(1);
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text;
}

// A recording that could hold nothing, known before the run: it starts where the run
// has already ended (--until, or the first --break-at).
std::string RecordingAfterTheEnd(const Options& o) {
  // Without a recording, --record-from has no effect and cannot be wrong.
  if (o.record_path.empty()) return {};
  std::optional<pc::Nanoseconds> end = o.until;
  const char* by = "--until";
  for (pc::Nanoseconds t : o.break_at) {
    // Finds the earliest end whatever the order of the --break-at times. On a tie the message
    // names --until, because only an earlier break replaces it. Times from --key-at and
    // --ctrl-break-at are not looked at.
    if (!end || t < *end) {
      end = t;
      by = "--break-at";
    }
  }
  // Starting exactly at the end is refused too: --record-from 6 with --until 6 would hold nothing,
  // while 5.9 passes.
  if (!end || o.record_from < *end) return {};
  return "--record-from " + SecondsText(o.record_from) + " is not before the run's end (" + by + " " +
         SecondsText(*end) + "): nothing would be recorded";
}

}  // namespace

// The caller must look at error before using the options: after a failure they hold only what was
// applied up to that argument.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  std::vector<std::string> window_only;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Tested ahead of "--", so only the first "--" is dropped; a second one comes after the end of
    // the options and is passed on to the program.
    if (IsProgramArgument(arg, options_ended)) {
      o.program_args.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else {
      // i goes in by reference, as the option may use up the next argument as well.
      result.error = ApplyOption(args, i, o, window_only);
      if (!result.error.empty()) return result;
    }
  }
  // Only possible after the loop, since --record, --record-from, --until and --break-at may come
  // in any order.
  result.error = RecordingAfterTheEnd(o);
  // Also left until now because --headless may follow the window's options. It is a warning, not
  // an error: their values stay stored in the options.
  if (o.headless && !window_only.empty()) o.warnings.push_back(WindowOnlyWarning(window_only));
  return result;
}

namespace {

// Where the help texts start. The widest left part, such as "--screen-dump FILE" with its indent
// and closing space, takes 21 characters; a row wider than the column would push its first help
// line to the right.
constexpr size_t kHelpColumn = 22;

// Adds the rows of one scope, in table order.
void AppendRows(std::string& text, OptionScope scope) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.scope != scope) continue;
    std::string left = "  ";
    if (spec.alias != nullptr) left += std::string(spec.alias) + ", ";
    left += spec.name;
    if (spec.value_name != nullptr) left += std::string(" ") + spec.value_name;
    // Added before the padding, so that a left part as wide as the column or wider still has a
    // space before its help.
    left += ' ';
    text += left;
    if (left.size() < kHelpColumn) text.append(kHelpColumn - left.size(), ' ');
    for (const char* c = spec.help; *c != '\0'; ++c) {
      text += *c;
      // The indent of continuation lines comes from here, so help strings in the table carry bare
      // newlines and none at their end, where the row's own newline follows.
      if (*c == '\n') text.append(kHelpColumn, ' ');
    }
    text += '\n';
  }
}

}  // namespace

// The fixed text frames three calls of AppendRows, one for each scope the table uses; a row with a
// new scope would be parsed but not shown until a call for it is added. Key and exit status
// descriptions are plain text here and have to be kept in step by hand with the behaviour and with
// exit_status.h.
std::string HelpText() {
  std::string text =
      "usage: bbsintro [options] [arguments for the program]\n"
      "\n"
      "Plays the bulletin-board intro on a model of a VGA + FM sound card PC: the starfield,\n"
      "scroller and level bars until a key is pressed, then the typed exit screen.\n"
      "\n"
      "Window (the default):\n";
  AppendRows(text, OptionScope::kWindow);
  text +=
      "  Hotkeys: Alt+Enter or F11 fullscreen on/off; Ctrl+F5 screenshot, a PNG named with\n"
      "  the date and time, into the current folder. Every other key goes to the PC, and\n"
      "  any key ends the intro. Closing the window ends the program (exit status 0), as do\n"
      "  Ctrl-C (130), SIGTERM (143) and SIGHUP (129).\n"
      "\n"
      "Headless:\n";
  AppendRows(text, OptionScope::kHeadless);
  text +=
      "  Ctrl-C (130), SIGTERM (143) and SIGHUP (129) end the run as a break, every file\n"
      "  complete. On a terminal, a run that takes more than a second shows its progress\n"
      "  on one line of standard error (virtual time, frames, speed, what it writes),\n"
      "  erased at the end.\n"
      "\n"
      "Both:\n";
  AppendRows(text, OptionScope::kBoth);
  text +=
      "\n"
      "When the program ends by itself, its last text screen is printed in its colours on\n"
      "standard output if that is a terminal (not with --quiet).\n"
      "Arguments that do not start with - go to the program, and so does everything after\n"
      "--; the last one \"/#\" makes the music kit print its credit line.\n"
      "Exit status: the program's (0), or 1 without a display, 2 for a bad command line or\n"
      "an output that cannot be written (the run stops at the first write error, a closed\n"
      "pipe included), 3 when the window's display goes away during the run (which ends\n"
      "as a break, every file complete), 124 / 129 / 130 / 143 as above.\n";
  return text;
}

std::string VersionText() {
  // Starting from a std::string makes each + a string concatenation; two bare literals could not
  // be added.
  return std::string("bbsintro ") + BBSINTRO_VERSION +
         "\n"
         "Copyright (C) 2026 the bbsintro developers\n"
         "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace host
